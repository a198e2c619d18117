// Qt's accessibility interfaces, the tree its AT-SPI bridge publishes.
#include "tests/support/vcl/Accessible.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QWidget>

#include "platform/vcl/Controls.h"

namespace vcltest {

namespace {

std::string RoleWord(QAccessible::Role role) {
    switch (role) {
    case QAccessible::List: return "list";
    case QAccessible::ListItem: return "list item";
    case QAccessible::CheckBox: return "check box";
    case QAccessible::Button: return "push button";
    case QAccessible::RadioButton: return "radio button";
    case QAccessible::ComboBox: return "combo box";
    case QAccessible::ProgressBar: return "progress bar";
    case QAccessible::StaticText: return "label";
    case QAccessible::Link: return "link";
    case QAccessible::Grouping: return "grouping";
    case QAccessible::SpinBox: return "spin box";
    default: return "role " + std::to_string(static_cast<int>(role));
    }
}

AccessibleNode Read(QAccessibleInterface* a, bool withChildren) {
    AccessibleNode node;
    if (!a || !a->isValid()) return node;
    node.role = RoleWord(a->role());
    node.name = a->text(QAccessible::Name).toStdString();
    // Qt on Linux gives a combo box its value for a name and leaves the name
    // to what labels it (its group box, a label whose buddy it is): a screen
    // reader there names it by that relation.
    if (a->role() == QAccessible::ComboBox)
        for (const auto& [label, relation] : a->relations(QAccessible::Label)) {
            node.name = label->text(QAccessible::Name).toStdString();
            break;
        }
    node.description = a->text(QAccessible::Description).toStdString();
    const QAccessible::State s = a->state();
    node.checkable = s.checkable;
    node.checked = s.checked;
    node.focused = s.focused;
    node.selected = s.selected;
    if (QAccessibleActionInterface* actions = a->actionInterface())
        node.defaultAction = actions->actionNames().value(0).toStdString();
    if (withChildren)
        for (int i = 0; i < a->childCount(); ++i)
            node.children.push_back(Read(a->child(i), false));
    return node;
}

} // namespace

AccessibleNode ReadAccessible(TControl* control) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control->Handle());
    AccessibleNode node = Read(a, false);
    if (a && a->role() == QAccessible::List) node = Read(a, true);
    return node;
}

} // namespace vcltest
