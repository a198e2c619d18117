/*
 * Drives and inspects the forms under test through Qt. Input comes from QTest's synthesized mouse
 * and key events sent to each control's widget; item clicks go to the list's viewport. Waits use
 * QTest's window waits, and pictures and pixel checks come from widgets grabbing themselves. The
 * check list box helpers reach the underlying QListWidget through the control's handle and find
 * items by their visual rectangles. Message boxes are answered from a polling timer armed before
 * the code that shows the box, so the caller must let the event loop run after AnswerNextBoxWhere
 * returns.
 */
#include "tests/support/vcl/Testing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#include "platform/vcl/linux/QtBridge.h"
#include "platform/win/MessageBox.h"

namespace vcltest {

namespace {

// Relies on the check list box's handle being a QListWidget; static_cast does no runtime check of
// that.
QListWidget* ListOf(TCheckListBox* list) {
    return static_cast<QListWidget*>(list->Handle());
}

// Gives a point in viewport coordinates for clicking an item. For the text it is the row's centre,
// or one pixel in from the left when the row is at most 4 pixels wide. For the check box it is the
// left edge plus the focus frame margin plus one, plus half the indicator width: a row at left 0
// with margin 1 and indicator width 16 gives x = 0 + 2 + 8 = 10.
QPoint ItemPoint(TCheckListBox* list, int index, bool checkBox) {
    QListWidget* l = ListOf(list);
    const QRect r = l->visualItemRect(l->item(index));
    if (!checkBox)
        return QPoint(r.right() - 4 > r.left() ? r.center().x() : r.left() + 1, r.center().y());
    const int margin = l->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, l) + 1;
    const int w = l->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, l);
    return QPoint(r.left() + margin + w / 2, r.center().y());
}

struct KeyStroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// A value outside the switch falls through to Key_unknown with no modifiers.
KeyStroke QtKey(Key key) {
    switch (key) {
    case Key::Up:
        return {Qt::Key_Up, {}};
    case Key::Down:
        return {Qt::Key_Down, {}};
    case Key::Left:
        return {Qt::Key_Left, {}};
    case Key::Right:
        return {Qt::Key_Right, {}};
    case Key::Home:
        return {Qt::Key_Home, {}};
    case Key::End:
        return {Qt::Key_End, {}};
    case Key::PageDown:
        return {Qt::Key_PageDown, {}};
    case Key::Space:
        return {Qt::Key_Space, {}};
    case Key::Return:
        return {Qt::Key_Return, {}};
    case Key::Escape:
        return {Qt::Key_Escape, {}};
    case Key::Tab:
        return {Qt::Key_Tab, {}};
    case Key::ShiftTab: // an X server reports Shift+Tab as Backtab with Shift held
        return {Qt::Key_Backtab, Qt::ShiftModifier};
    case Key::AltDown:
        return {Qt::Key_Down, Qt::AltModifier};
    }
    return {Qt::Key_unknown, {}};
}

// QTest sends the press and release to the given widget itself, whether or not it has focus.
void Press(QWidget* widget, Key key) {
    const KeyStroke k = QtKey(key);
    QTest::keyClick(widget, k.key, k.modifiers);
}

} // namespace

void ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// True once the window is exposed within 5 seconds, false on timeout.
bool ShowAndWait(TForm* form) {
    form->Show();
    return QTest::qWaitForWindowExposed(form->Handle(), 5000);
}

// Right and Middle map to their Qt buttons and everything else to the left button; the click goes
// to the viewport, the coordinate space the item rectangles are measured in.
void ClickItem(TCheckListBox* list, int index, Button button) {
    const Qt::MouseButton b = button == Button::Right    ? Qt::RightButton
                              : button == Button::Middle ? Qt::MiddleButton
                                                         : Qt::LeftButton;
    QTest::mouseClick(ListOf(list)->viewport(), b, {}, ItemPoint(list, index, false));
}

void ClickItemCheckBox(TCheckListBox* list, int index) {
    QTest::mouseClick(ListOf(list)->viewport(), Qt::LeftButton, {}, ItemPoint(list, index, true));
}

// A plain click comes first, so the list gets a first click before the double click, as with a
// user's double click.
void DoubleClickItem(TCheckListBox* list, int index) {
    const QPoint p = ItemPoint(list, index, false);
    QWidget* v = ListOf(list)->viewport();
    QTest::mouseClick(v, Qt::LeftButton, {}, p);
    QTest::mouseDClick(v, Qt::LeftButton, {}, p);
}

// Clicks the centre of the widget's own rectangle, in its local coordinates.
void ClickControl(TControl* control) {
    QTest::mouseClick(control->Handle(), Qt::LeftButton, {}, control->Handle()->rect().center());
}

void PressKey(TWinControl* control, Key key) {
    Press(control->Handle(), key);
}

bool WaitUntilActive(TForm* form) {
    return QTest::qWaitForWindowActive(form->Handle(), 5000);
}

// Sends to whichever widget has the application's focus; returns false when no widget has focus.
bool PressKeyOnFocus(Key key) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    Press(focus, key);
    return true;
}

// Sends an Enter or Leave event straight to the widget without moving the pointer, so only the
// widget's own enter and leave handling runs.
void HoverControl(TControl* control, bool inside) {
    QEvent e(inside ? QEvent::Enter : QEvent::Leave);
    QCoreApplication::sendEvent(control->Handle(), &e);
}

bool PopupShown() {
    return QApplication::activePopupWidget() != nullptr;
}

// Resizes the widget directly, then handles the resulting pending events once.
void ResizeClient(TForm* form, int width, int height) {
    form->Handle()->resize(width, height);
    ProcessEvents();
}

// Resizes through the QWindow rather than the widget; the second pass handles events posted while
// the first one was handling the resize.
void ResizeFromOutside(TForm* form, int clientWidth, int clientHeight) {
    form->Handle()->windowHandle()->resize(clientWidth, clientHeight);
    ProcessEvents();
    ProcessEvents();
}

// Creates the file's folder first; the picture comes from grab(), which renders the widget itself,
// and false means the PNG could not be written.
bool SaveWindowPicture(TForm* form, const std::string& fileName) {
    const QString name = QString::fromStdString(fileName);
    QDir().mkpath(QFileInfo(name).absolutePath());
    return form->Handle()->grab().save(name, "PNG");
}

// True only when this font has a glyph for every character of the sample string, since inFont
// checks the given font alone.
bool DrawsCyrillic(TControl* control) {
    const QFontMetrics fm(control->Handle()->font());
    for (QChar c : QStringLiteral("ТрассантЖщЫ"))
        if (!fm.inFont(c)) return false;
    return true;
}

// The family the font actually resolved to, which can differ from the one requested.
std::string FontFamily(TControl* control) {
    return QFontInfo(control->Handle()->font()).family().toStdString();
}

// Samples the grabbed viewport 3 pixels left of the item's right edge at its vertical centre, away
// from the check box at the left, and drops alpha: 0xFFF0F0F0 gives 0xF0F0F0.
unsigned ItemBackground(TCheckListBox* list, int index) {
    QListWidget* l = ListOf(list);
    const QRect r = l->visualItemRect(l->item(index));
    const QImage picture = l->viewport()->grab().toImage();
    return picture.pixel(r.right() - 3, r.center().y()) & 0xFFFFFFu;
}

namespace {
// The style's own drawing of items, at the sizes the list's delegate gives.
class StyleDrawnItems : public QStyledItemDelegate {
public:
    explicit StyleDrawnItems(QAbstractItemDelegate* sizes) : sizes_(sizes) {}
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        return sizes_->sizeHint(o, i);
    }

private:
    // Not owned; the list's delegate must outlive this object, which holds in
    // PixelsDrawnUnlikeStyle because the list keeps its delegate.
    QAbstractItemDelegate* sizes_;
};
} // namespace

// Counts viewport pixels where the list's own item painting differs from the style's default
// drawing of the same items. It grabs once with the list's delegate, swaps in the styled one,
// grabs again, then restores the original. Images of different sizes count every pixel as unlike.
int PixelsDrawnUnlikeStyle(TCheckListBox* list) {
    QListWidget* l = ListOf(list);
    const QImage own = l->viewport()->grab().toImage();
    QAbstractItemDelegate* delegate = l->itemDelegate();
    StyleDrawnItems style(delegate);
    // The stack delegate is installed only for the second grab and removed before it goes out of
    // scope.
    l->setItemDelegate(&style);
    const QImage styled = l->viewport()->grab().toImage();
    l->setItemDelegate(delegate);
    if (own.size() != styled.size()) return own.width() * own.height();
    // A pixel counts when any channel differs by more than 64: a smoothed edge at 120 against 90
    // passes, while red 255 against 128 differs by 127 and counts.
    int unlike = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) {
            const QRgb a = own.pixel(x, y), b = styled.pixel(x, y);
            // Glyph edges may be smoothed a shade apart; a colour is not.
            if (std::abs(qRed(a) - qRed(b)) > 64 || std::abs(qGreen(a) - qGreen(b)) > 64 ||
                std::abs(qBlue(a) - qBlue(b)) > 64)
                ++unlike;
        }
    return unlike;
}

// The width the view would give the item, from the delegate's size hint for its model index in
// column 0.
int ItemWidth(TCheckListBox* list, int index) {
    QListWidget* l = ListOf(list);
    return l->sizeHintForIndex(l->model()->index(index, 0)).width();
}

// Shows the form, asks the window system to activate it, then waits up to 5 seconds; false if
// exposure or activation does not happen in time.
bool ShowAndActivate(TForm* form) {
    if (!ShowAndWait(form)) return false;
    form->Handle()->activateWindow();
    return WaitUntilActive(form);
}

namespace {

// The answer each of the layer's button texts gives (platform/win's boxes).
int IdOfButton(const std::string& text) {
    static const std::pair<const char*, int> ids[] = {
        {"ОК", IDOK},           {"Отмена", IDCANCEL},     {"Прервать", IDABORT},
        {"Повторить", IDRETRY}, {"Пропустить", IDIGNORE}, {"Да", IDYES},
        {"Нет", IDNO}};
    // The first exact match wins; any other text, including an empty one, gives 0.
    for (const auto& [t, id] : ids)
        if (text == t) return id;
    return 0;
}

} // namespace

// Arms a 10 ms polling timer and returns at once. Each tick looks for the active modal widget as a
// QMessageBox, and polling stops when one appears or timeoutMs passes without one. A found box is
// recorded in seen, whileShown runs while the box is still open, and then the last button that
// press accepts is clicked, or the box is rejected if press accepts none. seen must stay valid
// until then.
void AnswerNextBoxWhere(std::function<bool(const std::string&, int)> press, ShownBox* seen,
                        int timeoutMs, std::function<void()> whileShown) {
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    // Captures by value, so timer, clock, seen and the callbacks stay with the lambda after this
    // function returns.
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && clock->elapsed() < timeoutMs) return;
        timer->stop();
        // deleteLater rather than delete, because the timer is the sender of the slot that is
        // still running.
        timer->deleteLater();
        delete clock;
        // On timeout without a box, seen is left untouched.
        if (!box) return;
        seen->shown = true;
        seen->title = box->windowTitle().toStdString();
        seen->text = box->text().toStdString();
        switch (box->icon()) {
        case QMessageBox::Critical:
            seen->icon = "error";
            break;
        case QMessageBox::Question:
            seen->icon = "question";
            break;
        case QMessageBox::Warning:
            seen->icon = "warning";
            break;
        case QMessageBox::Information:
            seen->icon = "information";
            break;
        default:
            seen->icon = "none";
            break;
        }
        // Every button is offered to press; when press accepts more than one, the last in
        // buttons() order wins.
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            const std::string text = b->text().toStdString();
            seen->buttons.push_back(text);
            seen->buttonIds.push_back(IdOfButton(text));
            if (press(text, IdOfButton(text))) target = b;
        }
        // Set only when the box has a default button; otherwise defaultButton and defaultId keep
        // their earlier values.
        if (box->defaultButton()) {
            seen->defaultButton = box->defaultButton()->text().toStdString();
            seen->defaultId = IdOfButton(seen->defaultButton);
        }
        seen->hasOwner = box->parentWidget() != nullptr;
        if (whileShown) whileShown();
        if (target)
            target->click();
        else
            box->reject();
    });
    timer->start();
}

// Returns the whole file as bytes, or an empty string when it cannot be opened; QFile also opens
// Qt resource paths that begin with ":/".
std::string PictureBytes(const UnicodeString& name) {
    QFile file(QString::fromStdString(ToUtf8(name)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// True here, where the answering code identifies buttons by the texts in IdOfButton's table.
bool BoxTextsAreTheLayers() {
    return true;
}

// The colour as the bridge resolves it for this widget, reduced to 0xRRGGBB.
unsigned SystemColor(TControl* control, TColor color) {
    return vcl::ToQColor(color, control->Handle()).rgb() & 0xFFFFFFu;
}

// A zero-delay single shot runs the call once control returns to the event loop and it handles
// timers.
void WhenLoopRuns(std::function<void()> call) {
    QTimer::singleShot(0, std::move(call));
}

} // namespace vcltest
