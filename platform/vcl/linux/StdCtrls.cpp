/*
 * Implements the standard controls on Qt widgets: button, label, group box, check box, radio
 * button and drop-down list. Each constructor creates its widget, connects its Qt signals to Click
 * or OnChange, and sets a default size. Text getters and setters go straight to the widget;
 * getters return an empty string and setters do nothing once the widget is gone. Two QWidget
 * subclasses handle painting: one draws the etched group frame and one draws the shortened label
 * text. ComboItems presents the combo box's own items as TStrings, blocking signals so that
 * OnChange reports only the user's changes.
 */
#include "platform/vcl/StdCtrls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPainter>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>

#include "platform/vcl/Backend.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/linux/QtBridge.h"

namespace {

// A static_cast with no type check: the caller must name the class its constructor actually
// created. The result is null when the widget is gone.
template <class W> W* As(const TControl* c) {
    return static_cast<W*>(c->Handle());
}

QString Plain(const UnicodeString& text) {
    return vcl::ToQString(text);
}

// An etched frame with the caption on its top line, so the designed positions
// of the children (from the box's top left) fall inside the frame.
class GroupBoxWidget : public QGroupBox {
protected:
    // Two rectangles, offset by one pixel in the Mid and Light colours, give the etched line. The
    // frame's top sits half a font height down, so the caption's line crosses it. For a font 14
    // pixels high, the frame starts at y = 7. The caption's box starts at x = 8 and is 4 pixels
    // wider than the text, and it is filled with the window colour to blank out the line behind
    // the text.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFontMetrics fm(font());
        const int top = fm.height() / 2;
        const QRect r = rect();
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(QRect(r.left(), top, r.width() - 2, r.height() - top - 2));
        p.setPen(palette().color(QPalette::Light));
        p.drawRect(QRect(r.left() + 1, top + 1, r.width() - 2, r.height() - top - 2));
        if (title().isEmpty()) return;
        const QRect t(8, 0, fm.horizontalAdvance(title()) + 4, fm.height());
        p.fillRect(t, palette().window());
        // The caption colour follows the enabled state, so a disabled box draws a greyed title.
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
        p.drawText(t, Qt::AlignCenter, title());
    }
};

// A label that draws its text shortened with "…" at its end when the text is
// wider than the label; its text stays whole (what the program and assistive
// technology read).
class LabelWidget : public QLabel {
public:
    // Set only through TLabel::ShowCut.
    bool cut = false;

protected:
    // The shortened text is computed at each paint from the width of the contents rect, so a
    // resize shortens it again. text() itself never changes.
    void paintEvent(QPaintEvent* e) override {
        if (!cut) {
            QLabel::paintEvent(e);
            return;
        }
        QPainter p(this);
        const QRect r = contentsRect();
        const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, r.width());
        style()->drawItemText(&p, r, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                              foregroundRole());
    }
};

// The items of a drop-down list, kept in the Qt combo box itself.
class ComboItems : public TStrings {
public:
    // Holds no items itself; each call reads box() from the owner afresh, so Count is 0 once the
    // widget is gone.
    explicit ComboItems(TComboBox* owner) : owner_(owner) {}
    int Count() const override { return box() ? box()->count() : 0; }
    UnicodeString Strings(int index) const override {
        CheckIndex(index);
        return vcl::FromQString(box()->itemText(index));
    }
    void SetStrings(int index, const UnicodeString& text) override {
        CheckIndex(index);
        // The blocker stops currentIndexChanged, so changes made by the program never reach
        // OnChange.
        const QSignalBlocker quiet(box());
        box()->setItemText(index, vcl::ToQString(text));
    }
    std::intptr_t Objects(int index) const override {
        CheckIndex(index);
        // The stored pointer is kept in the item's data as a qlonglong and cast back to intptr_t.
        return static_cast<std::intptr_t>(box()->itemData(index).toLongLong());
    }
    void SetObjects(int index, std::intptr_t data) override {
        CheckIndex(index);
        box()->setItemData(index, QVariant::fromValue<qlonglong>(data));
    }
    void Insert(int index, const UnicodeString& text, std::intptr_t data) override {
        CheckIndex(index, true);
        const QSignalBlocker quiet(box());
        box()->insertItem(index, vcl::ToQString(text), QVariant::fromValue<qlonglong>(data));
    }
    void Delete(int index) override {
        CheckIndex(index);
        const QSignalBlocker quiet(box());
        box()->removeItem(index);
    }
    void Clear() override {
        // With no widget, Clear does nothing, whereas the index-taking calls go through CheckIndex
        // first.
        if (!box()) return;
        const QSignalBlocker quiet(box());
        box()->clear();
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(owner_->Handle()); }
    TComboBox* owner_;
};

} // namespace

namespace vcl {

TextExtent MeasureText(const TControl* control, const UnicodeString& text) {
    // Measures with the widget's current font: the width is the text's horizontal advance and the
    // height is the font's line height. Handle() is used unchecked, so the widget must be alive.
    const QFontMetrics fm(control->Handle()->font());
    return {fm.horizontalAdvance(ToQString(text)), fm.height()};
}

void RedrawControl(const TControl*) {
    // Every control is a widget of Qt's, which repaints itself after a change.
}

} // namespace vcl

TButton::TButton(TComponent* owner) : TWinControl(owner, new QPushButton) {
    auto* b = As<QPushButton>(this);
    // A focused button takes Enter itself, as on the desktop the forms come from.
    b->setAutoDefault(true);
    QObject::connect(b, &QAbstractButton::clicked, b, [this] { Click(); });
    SetBounds(0, 0, 75, 25);
}

UnicodeString TButton::GetText() const {
    return Handle() ? vcl::FromQString(As<QPushButton>(this)->text()) : UnicodeString();
}

void TButton::SetText(const UnicodeString& text) {
    if (Handle()) As<QPushButton>(this)->setText(Plain(text));
}

void TButton::SetDefault(bool value) {
    // The flag is kept even without a widget.
    default_ = value;
    if (Handle()) As<QPushButton>(this)->setDefault(value);
}

TLabel::TLabel(TComponent* owner) : TControl(owner, new LabelWidget) {
    auto* l = As<QLabel>(this);
    // Plain text format shows any markup in the caption exactly as typed.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setFocusPolicy(Qt::NoFocus);
    SetBounds(0, 0, 65, 13);
    // Bounds are set first, then adjusted to the text; SetText readjusts after every change.
    AdjustBounds();
}

UnicodeString TLabel::GetText() const {
    return Handle() ? vcl::FromQString(As<QLabel>(this)->text()) : UnicodeString();
}

void TLabel::SetText(const UnicodeString& text) {
    if (!Handle()) return;
    As<QLabel>(this)->setText(Plain(text));
    AdjustBounds();
}

void TLabel::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    if (!Handle()) return;
    const Qt::Alignment h = alignment == taRightJustify ? Qt::AlignRight
                            : alignment == taCenter     ? Qt::AlignHCenter
                                                        : Qt::AlignLeft;
    // Only the horizontal alignment changes; the text always keeps to the top.
    As<QLabel>(this)->setAlignment(h | Qt::AlignTop);
}

void TLabel::SetTransparent(bool value) {
    transparent_ = value;
    // A transparent label does not fill its background, so its parent shows through.
    if (Handle()) Handle()->setAutoFillBackground(!value);
}

void TLabel::ShowCut(bool cut) {
    // TLabel always creates a LabelWidget, which makes this cast valid. When cut, the tooltip
    // carries the whole text; otherwise it is cleared, and update() repaints with the new mode.
    auto* l = As<LabelWidget>(this);
    if (!l) return;
    l->cut = cut;
    l->setToolTip(cut ? l->text() : QString());
    l->update();
}

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner, new GroupBoxWidget) {
    Handle()->setFocusPolicy(Qt::NoFocus);
    SetBounds(0, 0, 185, 105);
}

UnicodeString TGroupBox::GetText() const {
    return Handle() ? vcl::FromQString(As<QGroupBox>(this)->title()) : UnicodeString();
}

void TGroupBox::SetText(const UnicodeString& text) {
    if (Handle()) As<QGroupBox>(this)->setTitle(Plain(text));
}

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner, new QCheckBox) {
    auto* b = As<QCheckBox>(this);
    QObject::connect(b, &QAbstractButton::clicked, b, [this] { Click(); });
    SetBounds(0, 0, 97, 17);
}

UnicodeString TCheckBox::GetText() const {
    return Handle() ? vcl::FromQString(As<QCheckBox>(this)->text()) : UnicodeString();
}

void TCheckBox::SetText(const UnicodeString& text) {
    if (Handle()) As<QCheckBox>(this)->setText(Plain(text));
}

bool TCheckBox::Checked() const {
    return Handle() && As<QCheckBox>(this)->isChecked();
}

void TCheckBox::SetChecked(bool checked) {
    if (Handle()) As<QCheckBox>(this)->setChecked(checked);
}

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner, new QRadioButton) {
    auto* b = As<QRadioButton>(this);
    // clicked fires only for the user's clicks, not for SetChecked.
    QObject::connect(b, &QAbstractButton::clicked, b, [this] { Click(); });
    // Only the checked button of a group is a tab stop, so Tab enters the
    // group once; the others lose it as they are unchecked.
    SetTabStop(false);
    // toggled fires for the program's changes too, so the tab stop follows the checked state
    // either way, and each change rebuilds the tab chain.
    QObject::connect(b, &QAbstractButton::toggled, b, [this](bool on) { SetTabStop(on); });
    SetBounds(0, 0, 113, 17);
}

UnicodeString TRadioButton::GetText() const {
    return Handle() ? vcl::FromQString(As<QRadioButton>(this)->text()) : UnicodeString();
}

void TRadioButton::SetText(const UnicodeString& text) {
    if (Handle()) As<QRadioButton>(this)->setText(Plain(text));
}

bool TRadioButton::Checked() const {
    return Handle() && As<QRadioButton>(this)->isChecked();
}

void TRadioButton::SetChecked(bool checked) {
    if (Handle()) As<QRadioButton>(this)->setChecked(checked);
}

TComboBox::TComboBox(TComponent* owner)
    : TWinControl(owner, new QComboBox), items_(std::make_unique<ComboItems>(this)) {
    auto* b = As<QComboBox>(this);
    b->setEditable(false);
    // The visible row count starts from dropDownCount_'s initial value.
    b->setMaxVisibleItems(dropDownCount_);
    // The program's own changes (items, ItemIndex) block the signal, so what
    // arrives here is the user's change, by mouse, keys or wheel.
    QObject::connect(b, &QComboBox::currentIndexChanged, b,
                     [this] { DispatchEvent(OnChange, this); });
    SetBounds(0, 0, 145, 21);
}

TComboBox::~TComboBox() = default;

int TComboBox::ItemIndex() const {
    return Handle() ? As<QComboBox>(this)->currentIndex() : -1;
}

void TComboBox::SetItemIndex(int index) {
    if (!Handle()) return;
    // Any index outside the items becomes -1, meaning no selection: 5 with three items gives -1.
    if (index < -1 || index >= items_->Count()) index = -1;
    const QSignalBlocker quiet(Handle());
    As<QComboBox>(this)->setCurrentIndex(index);
}

UnicodeString TComboBox::GetText() const {
    return Handle() ? vcl::FromQString(As<QComboBox>(this)->currentText()) : UnicodeString();
}

void TComboBox::SetText(const UnicodeString& text) {
    // Selects the first item whose text matches; any result outside the items clears the selection
    // through SetItemIndex.
    SetItemIndex(items_->IndexOf(text));
}

void TComboBox::SetDropDownCount(int count) {
    // The count is stored even when there is no widget.
    dropDownCount_ = count;
    if (Handle()) As<QComboBox>(this)->setMaxVisibleItems(count);
}
