#include "selection/CarsWalk.h"

#include <memory>
#include <string>

#include "host/Trassant_ocx.h"
#include "platform/com/Bstr.h"
#include "platform/rtl/DateTime.h"

using Trassant_tlb::TTrassantAutomation;

namespace {

// A host text up to its first NUL; the BSTR is freed here.
UnicodeString Text(BSTR b) {
    TBstr owned;
    *owned.out() = b;
    return TextFromBstrToNul(owned.get());
}

// The current vehicle of the current group: its text, then its record, with
// the host's reads in the order the host's other clients know.
TCarEntry ReadVehicle(TTrassantAutomation& host) {
    TCarEntry e;
    const UnicodeString model = Text(host.get_CarModel());
    if (model.empty())
        e.first = CarItemText(model, host.get_CarDevice(), UnicodeString());
    else
        e.first = CarItemText(model, 0, Text(host.get_CarNumber()));
    UnicodeString number = Text(host.get_CarNumber());
    UnicodeString route = Text(host.get_CarRoute());
    UnicodeString drivers = Text(host.get_CarDrivers());
    UnicodeString alias = Text(host.get_CarAlias());
    UnicodeString telNum = Text(host.get_CarTelNum());
    UnicodeString checkPoints = Text(host.get_CarCheckPointsFile());
    UnicodeString groupName = Text(host.get_GroupName());
    UnicodeString groupAddress = Text(host.get_GroupAddress());
    UnicodeString groupContacts = Text(host.get_GroupContacts());
    UnicodeString groupFileName = Text(host.get_GroupFileName());
    UnicodeString recordModel = Text(host.get_CarModel());
    const std::int32_t device = host.get_CarDevice();
    e.second = std::make_unique<TCarsParams>(
        device, std::move(recordModel), std::move(number), std::move(route), std::move(drivers),
        std::move(alias), std::move(telNum), std::move(checkPoints), std::move(groupName),
        std::move(groupAddress), std::move(groupContacts), std::move(groupFileName));
    return e;
}

} // namespace

UnicodeString CarItemText(const UnicodeString& model, std::int32_t device,
                          const UnicodeString& number) {
    if (model.empty()) return FormatFloat(u"00000", device);
    if (number.empty()) return model;
    return model + u" - " + number;
}

void WalkCars(TTrassantAutomation& host, TCarsWalkReceiver& receiver) {
    const std::int32_t groups = host.get_GroupsNum();
    receiver.GroupsCounted(groups);

    std::vector<TCarEntry> vehicles;
    for (std::int32_t i = 1; i <= groups; ++i) {
        host.set_GroupIndex(i);
        receiver.GroupFileName(Text(host.get_GroupFileName()));
        receiver.GroupName(Text(host.get_GroupName()));
        const std::int32_t cars = host.get_GroupCarsNum();
        // A read that fails ends the walk here: the records read so far go
        // with this vector, and the group's vehicles are not handed on.
        vehicles.clear();
        for (std::int32_t j = 1; j <= cars; ++j) {
            host.set_CarIndex(j);
            vehicles.push_back(ReadVehicle(host));
        }
        SortCarEntries(vehicles);
        receiver.GroupCars(vehicles);
        vehicles.clear();
    }
}
