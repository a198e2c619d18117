// What every backend's controls share: events, anchors and constraints, the
// parent's lists of controls and tab stops.
#include "platform/vcl/Controls.h"

#include <algorithm>

#include "platform/vcl/Backend.h"
#include "platform/vcl/Forms.h"

// Runs the handler only if one is set. Any exception it throws is caught here and handed to
// HandleEventException with the sender.
void DispatchEvent(const TNotifyEvent& event, TObject* sender) {
    if (!event) return;
    try {
        event(sender);
    } catch (...) {
        vcl::HandleEventException(sender);
    }
}

// Climbs to the topmost parent. The result is null when that top control is not a form, such as a
// control not yet placed on one.
TForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c->parent_)
        c = c->parent_;
    return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

TWinControl* TControl::RootParent() const {
    const TControl* c = this;
    while (c->parent_)
        c = c->parent_;
    return dynamic_cast<TWinControl*>(const_cast<TControl*>(c));
}

// The order of steps matters. The bounds are read before leaving the old parent. The native window
// moves before the control joins the new parent's lists. The anchor rule is recorded only after
// the geometry and the fit to the display, so it is measured against the new parent's client size.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    // The bounds as the program knows them, read while the control still
    // belongs to its old parent (the old display's scale).
    const int l = Left(), t = Top(), w = Width(), h = Height();
    LeaveParent();
    // With no window yet, the control only records the parent; it is not added to the parent's
    // lists here.
    if (!window_) {
        parent_ = parent;
        return;
    }
    vcl::SetNativeParent(window_, parent ? parent->window_ : nullptr);
    // Moving to no parent leaves the window hidden, as SetNativeParent does, and skips all
    // placement.
    if (!parent) return;
    JoinParent(parent);
    if (parentFont_) InheritFont(parent->font_);
    SetWidgetGeometry(l, t, w, h);
    vcl::FitToDisplay(this);
    UpdateAnchorRules();
    vcl::ShowPlaced(window_, visible_);
    if (TWinControl* root = RootParent()) root->UpdateTabChain();
}

void TControl::LeaveParent() {
    if (!parent_) return;
    auto& controls = parent_->controls_;
    // Removes every occurrence of this control from both lists; a control missing from a list
    // leaves that list as it is.
    controls.erase(std::remove(controls.begin(), controls.end(), this), controls.end());
    auto& tabs = parent_->tabList_;
    tabs.erase(std::remove(tabs.begin(), tabs.end(), this), tabs.end());
    parent_ = nullptr;
}

void TControl::JoinParent(TWinControl* parent) {
    parent_ = parent;
    if (!parent) return;
    parent->controls_.push_back(this);
    if (auto* w = dynamic_cast<TWinControl*>(this)) parent->tabList_.push_back(w);
}

int TControl::ConstrainWidth(int w) const {
    if (constraints_.MaxWidth > 0) w = std::min(w, constraints_.MaxWidth);
    // A max of 0 or less means no maximum, and the min and 0 win over the max: MaxWidth 100,
    // MinWidth 150 and w 200 give 150.
    return std::max({w, constraints_.MinWidth, 0});
}

int TControl::ConstrainHeight(int h) const {
    if (constraints_.MaxHeight > 0) h = std::min(h, constraints_.MaxHeight);
    return std::max({h, constraints_.MinHeight, 0});
}

void TControl::SetBounds(int left, int top, int width, int height) {
    SetWidgetGeometry(left, top, ConstrainWidth(width), ConstrainHeight(height));
    UpdateAnchorRules();
}

void TControl::SetWidgetGeometry(int left, int top, int width, int height) {
    if (!window_) return;
    PlaceWidget(left, top, width, height);
    // A hidden window hears of its new size only when shown (Qt): re-place the
    // children now so what the program reads back is already right.
    if (auto* w = dynamic_cast<TWinControl*>(this)) w->AlignControls();
}

void TControl::UpdateAnchorRules() {
    rule_.left = Left();
    rule_.top = Top();
    rule_.width = Width();
    rule_.height = Height();
    rule_.parentWidth = parent_ ? parent_->ClientWidth() : 0;
    rule_.parentHeight = parent_ ? parent_->ClientHeight() : 0;
}

// Works from the bounds and parent size saved by UpdateAnchorRules, not from the current ones, so
// repeated resizes do not add up. With both left and right anchors, a parent 40 wider makes the
// control 40 wider; with neither anchor, the control moves by half of that, 20.
void TControl::ParentResized(bool always) {
    if (!parent_ || !window_) return;
    const int dw = parent_->ClientWidth() - rule_.parentWidth;
    const int dh = parent_->ClientHeight() - rule_.parentHeight;
    int l = rule_.left, t = rule_.top, w = rule_.width, h = rule_.height;
    if ((anchors_ & akLeft) && (anchors_ & akRight))
        w += dw;
    else if (anchors_ & akRight)
        l += dw;
    else if (!(anchors_ & akLeft))
        l += dw / 2;
    if ((anchors_ & akTop) && (anchors_ & akBottom))
        h += dh;
    else if (anchors_ & akBottom)
        t += dh;
    else if (!(anchors_ & akTop))
        t += dh / 2;
    w = ConstrainWidth(w);
    h = ConstrainHeight(h);
    // Unless always is set, nothing is placed when the result equals the current bounds.
    if (always || l != Left() || t != Top() || w != Width() || h != Height())
        SetWidgetGeometry(l, t, w, h);
}

void TControl::SetAnchors(TAnchors anchors) {
    anchors_ = anchors;
    UpdateAnchorRules();
}

void TControl::SetConstraints(const TSizeConstraints& constraints) {
    constraints_ = constraints;
    // Applies the current bounds again so the new limits take effect at once.
    SetBounds(Left(), Top(), Width(), Height());
}

void TControl::InheritFont(const TFont& parentFont) {
    applyingParentFont_ = true;
    font_.Assign(parentFont);
    applyingParentFont_ = false;
}

void TControl::SetAccessibleName(const UnicodeString& name) {
    if (name == accessibleName_) return;
    accessibleName_ = name;
    vcl::ShowAccessibleName(this);
}

void TControl::Click() {
    DispatchEvent(OnClick, this);
}
void TControl::MouseEnter() {
    DispatchEvent(OnMouseEnter, this);
}
void TControl::MouseLeave() {
    DispatchEvent(OnMouseLeave, this);
}

// DestroyComponents runs before the children lose their parent_. Clearing parent_ afterwards
// leaves no surviving child pointing at this control.
TWinControl::~TWinControl() {
    // Owned controls go while this is still a whole parent; children owned by
    // someone else lose their parent (their windows go with ours).
    DestroyComponents();
    for (TControl* c : controls_)
        c->parent_ = nullptr;
    controls_.clear();
    tabList_.clear();
}

int TWinControl::TabOrder() const {
    if (!Parent()) return -1;
    const auto& tabs = Parent()->tabList_;
    // A control missing from its parent's tab list gets the list's size, one past the last index.
    return static_cast<int>(std::find(tabs.begin(), tabs.end(), this) - tabs.begin());
}

void TWinControl::SetTabOrder(int order) {
    TWinControl* parent = Parent();
    if (!parent) return;
    auto& tabs = parent->tabList_;
    tabs.erase(std::remove(tabs.begin(), tabs.end(), this), tabs.end());
    // The order is clamped after this control has been removed. On a list of four that includes
    // this control, order 10 becomes 3, the last place.
    order = std::clamp(order, 0, static_cast<int>(tabs.size()));
    tabs.insert(tabs.begin() + order, this);
    if (TWinControl* root = RootParent()) root->UpdateTabChain();
}

void TWinControl::AlignControls() {
    // A copy: a resized child may not change the list, but be safe if it does.
    const std::vector<TControl*> controls = controls_;
    for (TControl* c : controls)
        c->ParentResized();
}

// Depth-first: each control is followed by its own chain before its next sibling, so a container's
// children come right after it.
void TWinControl::CollectTabChain(std::vector<TWinControl*>& chain) const {
    for (TWinControl* w : tabList_) {
        chain.push_back(w);
        w->CollectTabChain(chain);
    }
}
