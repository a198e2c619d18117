// The entry table is the contract with the host: every entry must sit in the
// vtable slot of its number (after IUnknown's three and IDispatch's four). On
// Windows IUnknown and IDispatch are the system's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/Trassant_tlb.h"
#include "tests/support/VtableSlot.h"

namespace {

using Trassant_tlb::ITrassantAutomation;

// The position of a member in the function table, counting from 1 (so
// QueryInterface is 1, Invoke 7, and entry n is n + 7).
template <class F> long Slot(F pmf) {
    const long slot = testsupport::VtableSlot(pmf);
    return slot < 0 ? -1 : slot + 1;
}

struct Case {
    const char* name;
    long slot;
    int entry;
};
#define AT(member, entry) Case{#member, Slot(&ITrassantAutomation::member), entry}
// The system's IUnknown also has a template QueryInterface: name the entry by its type.
constexpr HRESULT (STDMETHODCALLTYPE IUnknown::*kQueryInterface)(REFIID, void**) =
    &IUnknown::QueryInterface;

TEST(EntryTable, NamedEntriesSitAtTheirNumberPlusSeven) {
    const Case cases[] = {
        // placed explicitly in the host's table
        AT(get_CurrentVersion, 1), AT(ShowApplication, 25),
        AT(StartComputing, 58), AT(ExportTrackToFile, 130), AT(WaitForInitializing, 180),
        AT(ExportCarsToFile, 222),
        // every member the module calls
        AT(get_GroupsNum, 2), AT(get_GroupIndex, 3), AT(set_GroupIndex, 4),
        AT(get_GroupCarsNum, 5), AT(get_CarIndex, 6), AT(set_CarIndex, 7), AT(get_GroupName, 8),
        AT(get_GroupAddress, 9), AT(get_GroupContacts, 10), AT(get_CarDevice, 11),
        AT(get_CarModel, 12), AT(get_CarNumber, 13), AT(get_CarAlias, 14), AT(get_CarTelNum, 15),
        AT(get_CarCheckPointsFile, 24), AT(get_GroupFileName, 55), AT(SetGroupIndexByFileName, 57),
        AT(get_ComputingBusy, 59), AT(get_ComputingPercents, 60), AT(get_TripsNum, 62),
        AT(get_TripIndex, 63), AT(set_TripIndex, 64), AT(get_CarRoute, 148),
        AT(get_CarDrivers, 149), AT(SetCarIndexByDevice, 181),
        // the platform's own slots before them
        Case{"QueryInterface", Slot(kQueryInterface), -6}, AT(Release, -4), AT(Invoke, 0),
    };
    for (const Case& c : cases) EXPECT_EQ(c.slot, c.entry + 7) << c.name;
}
#undef AT

TEST(EntryTable, EveryReadWritePropertyWritesRightAfterItsRead) {
    int pairs = 0;
    std::string misplaced;
#define TRASSANT_PROP_RW(number, name, type)                                                      \
    ++pairs;                                                                                      \
    if (Slot(&ITrassantAutomation::set_##name) != Slot(&ITrassantAutomation::get_##name) + 1 ||  \
        Slot(&ITrassantAutomation::get_##name) != number + 7)                                     \
        misplaced += #name " ";
#include "host/Trassant_tlb.def"
    EXPECT_EQ(pairs, 19);
    EXPECT_EQ(misplaced, "");
}

TEST(EntryTable, EveryEntryNumberIsItsSlot) {
    std::string misplaced;
#define TRASSANT_PROP_RO(number, name, type)                                                      \
    if (Slot(&ITrassantAutomation::get_##name) != number + 7) misplaced += "get_" #name " ";
#define TRASSANT_METHOD(number, name, arity, params)                                              \
    if (Slot(&ITrassantAutomation::name) != number + 7) misplaced += #name " ";
#include "host/Trassant_tlb.def"
    EXPECT_EQ(misplaced, "");
}

} // namespace
