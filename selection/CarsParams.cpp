/*
 * Builds one vehicle's record from the texts the host gave when the list was filled, each handed
 * over by value.
 */
#include "selection/CarsParams.h"

#include <utility>

// Each parameter is moved into its field rather than copied a second time; the fields are set in
// the order the class declares them.
TCarsParams::TCarsParams(std::int32_t device, UnicodeString model, UnicodeString number,
                         UnicodeString route, UnicodeString drivers, UnicodeString alias,
                         UnicodeString telNum, UnicodeString checkPointsFile,
                         UnicodeString groupName, UnicodeString groupAddress,
                         UnicodeString groupContacts, UnicodeString groupFileName)
    : Device(device), Model(std::move(model)), Number(std::move(number)), Route(std::move(route)),
      Drivers(std::move(drivers)), Alias(std::move(alias)), TelNum(std::move(telNum)),
      CheckPointsFile(std::move(checkPointsFile)), GroupName(std::move(groupName)),
      GroupAddress(std::move(groupAddress)), GroupContacts(std::move(groupContacts)),
      GroupFileName(std::move(groupFileName)) {}
