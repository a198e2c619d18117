/*
 * Implements the Qt side of the control classes. Each TControl wraps the QWidget handed to its
 * constructor. While that widget lives, geometry and state are read from it and written to it;
 * once Qt has destroyed it, window_ is null and the getters fall back to the stored rule_ values.
 * A ControlHost, installed as the widget's event filter, turns resize, enter, leave,
 * button-release and font-change events into calls on the control. Font edits run through
 * font_.OnChange, which applies the font to the widget and passes it to children that still
 * inherit. Any tab-stop change rebuilds the tab chain from the root form.
 */
#include "platform/vcl/Controls.h"

#include <algorithm>

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/vcl/Backend.h"
#include "platform/vcl/linux/ControlHost.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/linux/QtBridge.h"

namespace vcl {

// Returns false in every case, so Qt still delivers each event to the widget and the filter only
// observes. Events of any other object it may be installed on are ignored by the check below.
bool ControlHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched != control_->Handle()) return false;
    switch (event->type()) {
    case QEvent::Resize:
        // Only windowed controls have children to realign; for a plain TControl the dynamic_cast
        // yields null and the resize is ignored.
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
        // A click needs all three: the control asks for clicks on release, the left button was
        // released, and the pointer is still inside the widget's rect. A press followed by a drag
        // off the widget and a release outside gives no click.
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

void SetNativeParent(QWidget* window, QWidget* parent) {
    // Qt hides a widget that changes its parent.
    window->setParent(parent);
}

void FitToDisplay(TControl*) {
    // Qt lays out every widget in the display's own units: nothing to remake.
}

// Only showing is done here; a false value leaves the widget exactly as it is rather than hiding
// it.
void ShowPlaced(QWidget* window, bool visible) {
    if (visible) window->show();
}

void ShowAccessibleName(TControl* control) {
    // Qt tells assistive technology of the change itself.
    if (QWidget* w = control->Handle()) w->setAccessibleName(ToQString(control->AccessibleName()));
}

} // namespace vcl

TControl::TControl(TComponent* owner, QWidget* widget)
    : TComponent(owner), window_(widget), host_(std::make_unique<vcl::ControlHost>(this)) {
    // host_ is both the filter and the context of the connection below, so resetting host_ in the
    // destructor stops the events and the destroyed callback together.
    window_->installEventFilter(host_.get());
    // Qt frees a widget with its parent widget; the control must not touch it after.
    QObject::connect(window_, &QObject::destroyed, host_.get(), [this] { window_ = nullptr; });
    // A change made while applyingParentFont_ is set came from the parent and keeps inheritance
    // on; any other change means the control now has its own font. Either way the new font is
    // passed to each child that still inherits, and then FontChanged runs.
    font_.OnChange = [this] {
        if (!applyingParentFont_) {
            parentFont_ = false;
            if (window_) vcl::ApplyFont(window_, font_);
        }
        if (auto* w = dynamic_cast<TWinControl*>(this))
            for (TControl* c : w->controls_)
                if (c->parentFont_) c->InheritFont(font_);
        FontChanged();
    };
}

TControl::~TControl() {
    // Leaves the parent first, while the control is still whole. host_ is reset before the delete,
    // so events sent while the widget is being destroyed never reach this half-destroyed control.
    // If Qt already freed the widget, w is null and the delete does nothing.
    LeaveParent();
    QWidget* w = window_;
    host_.reset(); // no more events or notifications for this control
    window_ = nullptr;
    delete w;
}

// Each geometry getter reads the live widget; after the widget is gone it returns the matching
// rule_ value.
int TControl::Left() const {
    return window_ ? window_->x() : rule_.left;
}
int TControl::Top() const {
    return window_ ? window_->y() : rule_.top;
}
int TControl::Width() const {
    return window_ ? window_->width() : rule_.width;
}
int TControl::Height() const {
    return window_ ? window_->height() : rule_.height;
}

void TControl::PlaceWidget(int left, int top, int width, int height) {
    // window_ is used without a check, so this may only run while the widget lives.
    window_->setGeometry(left, top, width, height);
}

void TControl::SetEnabled(bool enabled) {
    // The flag is stored even when there is no widget, so the getters still report it.
    enabled_ = enabled;
    if (window_) window_->setEnabled(enabled);
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    if (window_) window_->setVisible(visible);
}

void TControl::SetParentFont(bool parentFont) {
    // Turning inheritance off only clears the flag and keeps the current font. Turning it on
    // resets the widget's font and palette so that Qt inherits them from the parent widget, then
    // applies the parent's TFont through InheritFont.
    if (parentFont == parentFont_) return;
    parentFont_ = parentFont;
    if (!parentFont) return;
    if (window_) {
        window_->setFont(QFont()); // an empty font: inherit every part again
        window_->setPalette(QPalette());
    }
    if (parent_) InheritFont(parent_->font_);
}

void TControl::SetColor(TColor color) {
    color_ = color;
    if (window_) vcl::ApplyBackground(window_, color);
}

void TControl::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    if (!window_) return;
    // Only crHandPoint and crHourGlass have a Qt shape. Any other cursor unsets the widget's own
    // cursor, so the widget shows its parent's.
    switch (cursor) {
    case crHandPoint:
        window_->setCursor(Qt::PointingHandCursor);
        break;
    case crHourGlass:
        window_->setCursor(Qt::WaitCursor);
        break;
    default:
        window_->unsetCursor();
        break;
    }
}

TWinControl::TWinControl(TComponent* owner, QWidget* widget) : TControl(owner, widget) {}

void TWinControl::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    if (!Handle()) return;
    QWidget* w = Handle();
    // Only the TabFocus bit is flipped, and the other focus bits are kept. For example, a widget
    // with Qt::StrongFocus that loses its tab stop still takes focus on click.
    if (tabStop)
        w->setFocusPolicy(static_cast<Qt::FocusPolicy>(w->focusPolicy() | Qt::TabFocus));
    else
        w->setFocusPolicy(static_cast<Qt::FocusPolicy>(w->focusPolicy() & ~Qt::TabFocus));
    // Qt's chain holds only the stops it was made with.
    if (TWinControl* root = RootParent()) root->UpdateTabChain();
}

int TWinControl::ClientWidth() const {
    // The client area is the whole widget. The size is 0 when there is no widget.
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

void TWinControl::UpdateTabChain() {
    // Keeps, in the order CollectTabChain gives, only the controls that have a widget with
    // TabFocus. It then links each neighbouring pair: for A, B, C it calls setTabOrder(A, B) and
    // then setTabOrder(B, C). With fewer than two stops, nothing is linked.
    std::vector<TWinControl*> controls;
    CollectTabChain(controls);
    std::vector<QWidget*> chain;
    for (TWinControl* w : controls)
        if (QWidget* h = w->Handle(); h && (h->focusPolicy() & Qt::TabFocus)) chain.push_back(h);
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}
