#include "platform/vcl/ComCtrls.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QLocale>
#include <QProgressBar>
#include <QSignalBlocker>

#include "platform/vcl/linux/QtBridge.h"

namespace {

// Narrow buttons: the designed widths (81 for a date, 56 for a time) were made
// for a drop-down button of about 16 pixels, and the text must still fit.
class PickerStyle : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* w) const override {
        const QRect r = opt->rect;
        if (cc == CC_ComboBox) {
            constexpr int bw = 15;
            if (sc == SC_ComboBoxArrow)
                return QRect(r.right() - bw, r.top() + 1, bw, r.height() - 2);
            if (sc == SC_ComboBoxEditField)
                return QRect(r.left() + 2, r.top() + 2, r.width() - bw - 4, r.height() - 4);
        } else if (cc == CC_SpinBox) {
            constexpr int bw = 13;
            const int half = r.height() / 2;
            if (sc == SC_SpinBoxUp) return QRect(r.right() - bw, r.top() + 1, bw, half - 1);
            if (sc == SC_SpinBoxDown)
                return QRect(r.right() - bw, r.top() + half, bw, r.height() - half - 1);
            if (sc == SC_SpinBoxEditField)
                return QRect(r.left() + 2, r.top() + 2, r.width() - bw - 4, r.height() - 4);
        }
        return QProxyStyle::subControlRect(cc, opt, sc, w);
    }
};

QStyle* SharedPickerStyle() {
    // One for all pickers, freed with the application.
    static QPointer<PickerStyle> style;
    if (!style) {
        style = new PickerStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

// The picker's keyboard as the window was designed for: the picker is one tab
// stop (Qt's editor would walk its sections on Tab), Left and Right move
// between the parts, Up and Down change the selected part (Qt's own stepping),
// Alt+Down drops the calendar down.
class PickerEdit : public QDateTimeEdit {
protected:
    // Tab and Shift+Tab leave the picker for the next control of the form's
    // tab chain, never for the next section.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

    void keyPressEvent(QKeyEvent* event) override {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const int key = event->key();
        if ((key == Qt::Key_Left || key == Qt::Key_Right) &&
            !(mods & (Qt::AltModifier | Qt::MetaModifier))) {
            // Whole parts only, never a text cursor between digits; past the
            // last part the first one comes round again (and the other way).
            const bool forward = (key == Qt::Key_Right) != isRightToLeft();
            SelectPart(currentSectionIndex() + (forward ? 1 : -1));
            event->accept();
            return;
        }
        if (key == Qt::Key_Down && mods == Qt::AltModifier && calendarPopup()) {
            DropDownCalendar();
            event->accept();
            return;
        }
        QDateTimeEdit::keyPressEvent(event);
    }

private:
    void SelectPart(int index) {
        const int count = sectionCount();
        if (count <= 0) return;
        index = (index % count + count) % count;
        setCurrentSectionIndex(index);
        setSelectedSection(sectionAt(index));
    }

    // Qt opens the calendar only from a press on the drop-down arrow and has no
    // call for it: give the editor that press.
    void DropDownCalendar() {
        QStyleOptionComboBox option;
        option.initFrom(this);
        option.editable = true;
        option.frame = true;
        option.subControls = QStyle::SC_All;
        const QPointF at =
            style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this)
                .center();
        QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        mousePressEvent(&press);
    }
};

QDateTimeEdit* Editor(const TControl* c) {
    return static_cast<QDateTimeEdit*>(c->Handle());
}

// The user's locale; with none set (the C locale) the window is Russian, so
// are its dates.
QLocale PickerLocale() {
    QLocale l = QLocale::system();
    if (l.language() == QLocale::C) l = QLocale(QLocale::Russian, QLocale::Russia);
    return l;
}

// The locale's short date form with the year in full, as the pickers show it.
QString ShortDateFormat(const QLocale& locale) {
    QString f = locale.dateFormat(QLocale::ShortFormat);
    if (!f.contains(QLatin1String("yyyy"))) f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}

QDate ToQDate(TDateTime value) {
    const TDateParts d = DecodeDate(value);
    return QDate(d.Year, d.Month, d.Day);
}

QTime ToQTime(TDateTime value) {
    const TTimeParts t = DecodeTime(value);
    return QTime(t.Hour, t.Minute, t.Second, t.MSec);
}

} // namespace

TDateTimePicker::TDateTimePicker(TComponent* owner)
    : TWinControl(owner, new PickerEdit), value_(::Date()) {
    auto* e = Editor(this);
    // No daylight-saving holes: the picker edits a wall-clock value.
    e->setTimeSpec(Qt::UTC);
    e->setStyle(SharedPickerStyle());
    e->setLocale(PickerLocale());
    e->setMinimumDate(QDate(1753, 1, 1));
    // Up and Down turn a part round within its own range (December to January,
    // 0 hours to 23) and leave the other parts alone; without wrapping Qt stops
    // a part at its end and the key does nothing.
    e->setWrapping(true);
    QObject::connect(e, &QDateTimeEdit::dateTimeChanged, e, [this] { EditorChanged(); });
    SetKind(dtkDate);
    SetBounds(0, 0, 186, 21);
}

TDateTimePicker::~TDateTimePicker() = default;

void TDateTimePicker::SetKind(TDateTimeKind kind) {
    kind_ = kind;
    auto* e = Editor(this);
    if (!e) return;
    const QSignalBlocker quiet(e);
    if (kind == dtkDate) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(format_.empty() ? ShortDateFormat(e->locale())
                                            : vcl::ToQString(format_));
    } else {
        e->setCalendarPopup(false);
        e->setDisplayFormat(format_.empty() ? e->locale().timeFormat(QLocale::ShortFormat)
                                            : vcl::ToQString(format_));
    }
    ShowValue();
}

void TDateTimePicker::ShowValue() {
    auto* e = Editor(this);
    if (!e) return;
    const QSignalBlocker quiet(e);
    e->setDateTime(QDateTime(ToQDate(value_), ToQTime(value_), Qt::UTC));
}

void TDateTimePicker::EditorChanged() {
    auto* e = Editor(this);
    const QDateTime shown = e->dateTime();
    // The part the picker shows is replaced; the hidden part stays as it was.
    if (kind_ == dtkDate) {
        const QDate d = shown.date();
        value_ = CombineDateTime(EncodeDate(d.year(), d.month(), d.day()), value_);
    } else {
        const QTime t = shown.time();
        value_ = CombineDateTime(value_, EncodeTime(t.hour(), t.minute(), t.second(), t.msec()));
    }
    DispatchEvent(OnChange, this);
}

UnicodeString TDateTimePicker::GetText() const {
    return Handle() ? vcl::FromQString(Editor(this)->text()) : UnicodeString();
}

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner, new QProgressBar) {
    auto* p = static_cast<QProgressBar*>(Handle());
    p->setRange(0, 100);
    p->setValue(0);
    p->setTextVisible(false);
    p->setFocusPolicy(Qt::NoFocus);
    SetTabStop(false);
    SetBounds(0, 0, 150, 17);
}

int TProgressBar::Min() const {
    return static_cast<QProgressBar*>(Handle())->minimum();
}
int TProgressBar::Max() const {
    return static_cast<QProgressBar*>(Handle())->maximum();
}
void TProgressBar::SetMin(int value) {
    static_cast<QProgressBar*>(Handle())->setMinimum(value);
}
void TProgressBar::SetMax(int value) {
    static_cast<QProgressBar*>(Handle())->setMaximum(value);
}
int TProgressBar::Position() const {
    return static_cast<QProgressBar*>(Handle())->value();
}

void TProgressBar::SetPosition(int value) {
    auto* p = static_cast<QProgressBar*>(Handle());
    p->setValue(std::clamp(value, p->minimum(), p->maximum()));
}
