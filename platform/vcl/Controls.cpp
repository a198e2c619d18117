#include "platform/vcl/Controls.h"

#include <algorithm>

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/vcl/ControlHost.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/QtBridge.h"

namespace vcl {

bool ControlHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched != control_->Handle()) return false;
    switch (event->type()) {
    case QEvent::Resize:
        if (auto* w = dynamic_cast<TWinControl*>(control_)) w->AlignControls();
        break;
    case QEvent::Enter:
        control_->MouseEnter();
        break;
    case QEvent::Leave:
        control_->MouseLeave();
        break;
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (control_->ClicksOnMouseUp() && m->button() == Qt::LeftButton &&
            control_->Handle()->rect().contains(m->position().toPoint()))
            control_->Click();
        break;
    }
    case QEvent::FontChange:
        control_->FontChanged();
        break;
    default:
        break;
    }
    return false;
}

} // namespace vcl

void DispatchEvent(const TNotifyEvent& event, TObject* sender) {
    if (!event) return;
    try {
        event(sender);
    } catch (...) {
        vcl::HandleEventException(sender);
    }
}

TControl::TControl(TComponent* owner, QWidget* widget)
    : TComponent(owner), widget_(widget), host_(std::make_unique<vcl::ControlHost>(this)) {
    widget_->installEventFilter(host_.get());
    // Qt frees a widget with its parent widget; the control must not touch it after.
    QObject::connect(widget_, &QObject::destroyed, host_.get(), [this] { widget_ = nullptr; });
    font_.OnChange = [this] {
        if (!applyingParentFont_) {
            parentFont_ = false;
            if (widget_) vcl::ApplyFont(widget_, font_);
        }
        if (auto* w = dynamic_cast<TWinControl*>(this))
            for (TControl* c : w->controls_)
                if (c->parentFont_) c->InheritFont(font_);
        FontChanged();
    };
}

TControl::~TControl() {
    if (parent_) {
        auto& controls = parent_->controls_;
        controls.erase(std::remove(controls.begin(), controls.end(), this), controls.end());
        auto& tabs = parent_->tabList_;
        tabs.erase(std::remove(tabs.begin(), tabs.end(), this), tabs.end());
        parent_ = nullptr;
    }
    QWidget* w = widget_;
    host_.reset(); // no more events or notifications for this control
    widget_ = nullptr;
    delete w;
}

TForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c->parent_)
        c = c->parent_;
    return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) {
        auto& controls = parent_->controls_;
        controls.erase(std::remove(controls.begin(), controls.end(), this), controls.end());
        auto& tabs = parent_->tabList_;
        tabs.erase(std::remove(tabs.begin(), tabs.end(), this), tabs.end());
    }
    parent_ = parent;
    if (!widget_) return;
    const QRect g = widget_->geometry();
    widget_->setParent(parent ? parent->widget_ : nullptr);
    if (!parent) return;
    parent->controls_.push_back(this);
    if (auto* w = dynamic_cast<TWinControl*>(this)) parent->tabList_.push_back(w);
    if (parentFont_) InheritFont(parent->font_);
    SetWidgetGeometry(g.x(), g.y(), g.width(), g.height());
    UpdateAnchorRules();
    if (visible_) widget_->show();
    const TControl* root = this;
    while (root->parent_)
        root = root->parent_;
    if (auto* r = dynamic_cast<const TWinControl*>(root))
        const_cast<TWinControl*>(r)->UpdateTabChain();
}

int TControl::Left() const {
    return widget_ ? widget_->x() : rule_.left;
}
int TControl::Top() const {
    return widget_ ? widget_->y() : rule_.top;
}
int TControl::Width() const {
    return widget_ ? widget_->width() : rule_.width;
}
int TControl::Height() const {
    return widget_ ? widget_->height() : rule_.height;
}

int TControl::ConstrainWidth(int w) const {
    if (constraints_.MaxWidth > 0) w = std::min(w, constraints_.MaxWidth);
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
    if (!widget_) return;
    PlaceWidget(left, top, width, height);
    // A hidden widget hears of its new size only when shown: re-place the
    // children now so what the program reads back is already right.
    if (auto* w = dynamic_cast<TWinControl*>(this)) w->AlignControls();
}

void TControl::PlaceWidget(int left, int top, int width, int height) {
    widget_->setGeometry(left, top, width, height);
}

void TControl::UpdateAnchorRules() {
    rule_.left = Left();
    rule_.top = Top();
    rule_.width = Width();
    rule_.height = Height();
    rule_.parentWidth = parent_ ? parent_->ClientWidth() : 0;
    rule_.parentHeight = parent_ ? parent_->ClientHeight() : 0;
}

void TControl::ParentResized() {
    if (!parent_ || !widget_) return;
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
    if (l != Left() || t != Top() || w != Width() || h != Height()) SetWidgetGeometry(l, t, w, h);
}

void TControl::SetAnchors(TAnchors anchors) {
    anchors_ = anchors;
    UpdateAnchorRules();
}

void TControl::SetConstraints(const TSizeConstraints& constraints) {
    constraints_ = constraints;
    SetBounds(Left(), Top(), Width(), Height());
}

void TControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (widget_) widget_->setEnabled(enabled);
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    if (widget_) widget_->setVisible(visible);
}

void TControl::SetParentFont(bool parentFont) {
    if (parentFont == parentFont_) return;
    parentFont_ = parentFont;
    if (!parentFont) return;
    if (widget_) {
        widget_->setFont(QFont()); // an empty font: inherit every part again
        widget_->setPalette(QPalette());
    }
    if (parent_) InheritFont(parent_->font_);
}

void TControl::InheritFont(const TFont& parentFont) {
    applyingParentFont_ = true;
    font_.Assign(parentFont);
    applyingParentFont_ = false;
}

void TControl::SetColor(TColor color) {
    color_ = color;
    if (widget_) vcl::ApplyBackground(widget_, color);
}

void TControl::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    if (!widget_) return;
    switch (cursor) {
    case crHandPoint:
        widget_->setCursor(Qt::PointingHandCursor);
        break;
    case crHourGlass:
        widget_->setCursor(Qt::WaitCursor);
        break;
    default:
        widget_->unsetCursor();
        break;
    }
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

TWinControl::TWinControl(TComponent* owner, QWidget* widget) : TControl(owner, widget) {}

TWinControl::~TWinControl() {
    // Owned controls go while this is still a whole parent; children owned by
    // someone else lose their parent (Qt frees their widgets with ours).
    DestroyComponents();
    for (TControl* c : controls_)
        c->parent_ = nullptr;
    controls_.clear();
    tabList_.clear();
}

int TWinControl::TabOrder() const {
    if (!Parent()) return -1;
    const auto& tabs = Parent()->tabList_;
    return static_cast<int>(std::find(tabs.begin(), tabs.end(), this) - tabs.begin());
}

void TWinControl::SetTabOrder(int order) {
    TWinControl* parent = Parent();
    if (!parent) return;
    auto& tabs = parent->tabList_;
    tabs.erase(std::remove(tabs.begin(), tabs.end(), this), tabs.end());
    order = std::clamp(order, 0, static_cast<int>(tabs.size()));
    tabs.insert(tabs.begin() + order, this);
    const TControl* root = this;
    while (root->Parent())
        root = root->Parent();
    if (auto* r = dynamic_cast<const TWinControl*>(root))
        const_cast<TWinControl*>(r)->UpdateTabChain();
}

void TWinControl::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    if (!Handle()) return;
    QWidget* w = Handle();
    if (tabStop)
        w->setFocusPolicy(static_cast<Qt::FocusPolicy>(w->focusPolicy() | Qt::TabFocus));
    else
        w->setFocusPolicy(static_cast<Qt::FocusPolicy>(w->focusPolicy() & ~Qt::TabFocus));
}

int TWinControl::ClientWidth() const {
    return Handle() ? Handle()->width() : 0;
}
int TWinControl::ClientHeight() const {
    return Handle() ? Handle()->height() : 0;
}

void TWinControl::SetFocus() {
    if (Handle()) Handle()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const {
    return Handle() && Handle()->hasFocus();
}

void TWinControl::AlignControls() {
    // A copy: a resized child may not change the list, but be safe if it does.
    const std::vector<TControl*> controls = controls_;
    for (TControl* c : controls)
        c->ParentResized();
}

void TWinControl::CollectTabChain(std::vector<QWidget*>& chain) const {
    for (const TWinControl* w : tabList_) {
        QWidget* h = w->Handle();
        if (h && (h->focusPolicy() & Qt::TabFocus)) chain.push_back(h);
        w->CollectTabChain(chain);
    }
}

void TWinControl::UpdateTabChain() {
    std::vector<QWidget*> chain;
    CollectTabChain(chain);
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}
