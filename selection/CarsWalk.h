// The walk of the host's fleet: the calls that read the groups and their
// vehicles in the order every caller makes them (the window's list fill, the
// export command), and the vehicle items' texts and order.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/Strings.h"
#include "selection/CarsParams.h"

namespace Trassant_tlb {
class TTrassantAutomation;
}

// The text of a vehicle item: the model, the model and " - " and the number, or
// (no model) the device number with at least five digits.
UnicodeString CarItemText(const UnicodeString& model, std::int32_t device,
                          const UnicodeString& number);

// Ascending by UTF-16 code units, by exchanges (text and record move together),
// so equal texts end up as this procedure leaves them.
template <class Record>
void SortCarEntries(std::vector<std::pair<UnicodeString, Record>>& entries) {
    for (std::size_t k = 0; k + 1 < entries.size(); ++k)
        for (std::size_t m = k + 1; m < entries.size(); ++m)
            if (entries[k].first > entries[m].first) std::swap(entries[k], entries[m]);
}

// One vehicle as the walk reads it: its item text and its record.
using TCarEntry = std::pair<UnicodeString, std::unique_ptr<TCarsParams>>;

// What the walk of the host's fleet hands on, each as soon as it is read, so a
// host error part-way leaves the receiver with exactly what was read before it.
class TCarsWalkReceiver {
public:
    virtual ~TCarsWalkReceiver() = default;
    // The number of groups, before the first group is made current.
    virtual void GroupsCounted(std::int32_t groups) = 0;
    // The current group's GroupFileName, then its GroupName.
    virtual void GroupFileName(const UnicodeString& fileName) = 0;
    virtual void GroupName(const UnicodeString& name) = 0;
    // Every vehicle of the group, sorted by SortCarEntries; the receiver may
    // take the records, and whatever it leaves is freed with the vector.
    virtual void GroupCars(std::vector<TCarEntry>& sorted) = 0;
};

// The walk of the list fill: GroupsNum, then for each group GroupIndex,
// GroupFileName, GroupName, GroupCarsNum and for each vehicle CarIndex and its
// reads. Every caller that needs the fleet as the window shows it walks it
// here, so the host sees the same calls in the same order from each of them.
// A failed read that the client's report turns into an exception leaves here.
void WalkCars(Trassant_tlb::TTrassantAutomation& host, TCarsWalkReceiver& receiver);
