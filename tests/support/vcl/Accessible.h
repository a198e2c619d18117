// A control as assistive technology (a screen reader) reads it through the
// system: Qt's accessibility interfaces on Linux (what its AT-SPI bridge
// publishes), AccessibleObjectFromWindow on Windows. The roles are the
// system's, said in one set of words for both.
#pragma once

#include <string>
#include <vector>

class TControl;

namespace vcltest {

struct AccessibleNode {
    // "list", "list item", "check box", "push button", "radio button",
    // "combo box", "progress bar", "label", "link", "grouping", or the
    // system's own word for another.
    std::string role;
    std::string name, description, defaultAction;
    // A part that is ticked and unticked (a check box, a checkable list item).
    bool checkable = false;
    bool checked = false, focused = false, selected = false;
    // A list's rows, in order.
    std::vector<AccessibleNode> children;
};

// What the system tells of the control, and of a list's rows. A control the
// system tells nothing of reads with an empty role.
AccessibleNode ReadAccessible(TControl* control);

} // namespace vcltest
