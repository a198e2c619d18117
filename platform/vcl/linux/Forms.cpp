#include "platform/vcl/Forms.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include "platform/vcl/Backend.h"
#include "platform/vcl/linux/QtBridge.h"
#include "platform/vcl/StdCtrls.h"

namespace {
TScreen screen;
}
TScreen* Screen = &screen;

void TScreen::SetCursor(TCursor cursor) {
    if (cursor == cursor_) return;
    // One override at a time: the platform's screen cursor is a single value.
    if (cursor_ != crDefault) QGuiApplication::restoreOverrideCursor();
    cursor_ = cursor;
    if (cursor == crHourGlass)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else if (cursor == crHandPoint)
        QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
}

namespace {

class FormWidget : public QWidget {
public:
    TForm* form = nullptr;

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        if (form && !e->spontaneous()) form->DoShow();
    }
    void closeEvent(QCloseEvent* e) override {
        e->accept();
        if (form) form->DoClose();
    }
    // Window managers keep a window at its minimum size; without one (a bare X
    // server) the window can still be made smaller from outside, and is then
    // put back to its minimum rather than drawn with its controls overlapping.
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (isWindow() && e->size() != e->size().expandedTo(minimumSize()))
            QMetaObject::invokeMethod(
                this, [this] { resize(size().expandedTo(minimumSize())); }, Qt::QueuedConnection);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Keys no control took: Enter presses the default button, Esc the cancel button.
        if (form && e->modifiers() == Qt::NoModifier) {
            if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && form->KeyReturn())
                return;
            if (e->key() == Qt::Key_Escape && form->KeyEscape()) return;
        }
        QWidget::keyPressEvent(e);
    }
};

} // namespace

namespace vcl {

// A modal run is a nested Qt event loop.
struct ModalLoop {
    QEventLoop loop;
};

struct ApplicationHost {
    // Made by the application object when the program had none.
    std::unique_ptr<QApplication> ownApp;
};

} // namespace vcl

TForm::TForm(TComponent* owner) : TWinControl(owner, new FormWidget) {
    static_cast<FormWidget*>(Handle())->form = this;
    TControl::SetVisible(false);
    // A form has its own font (the controls take it from the form).
    Font().Assign(Font());
    icon_.OnChange = [this] {
        if (Handle()) Handle()->setWindowIcon(vcl::ToQIcon(icon_));
    };
    Handle()->resize(320 - FrameWidth, 240 - FrameHeight);
}

TForm::~TForm() {
    if (Handle()) static_cast<FormWidget*>(Handle())->form = nullptr;
    if (modalLoop_) modalLoop_->loop.quit();
}

UnicodeString TForm::GetText() const {
    return Handle() ? vcl::FromQString(Handle()->windowTitle()) : UnicodeString();
}

void TForm::SetText(const UnicodeString& text) {
    if (Handle()) Handle()->setWindowTitle(vcl::ToQString(text));
}

int TForm::FrameExtraWidth() const {
    return FrameWidth;
}
int TForm::FrameExtraHeight() const {
    return FrameHeight;
}

int TForm::Width() const {
    return ClientWidth() + FrameExtraWidth();
}
int TForm::Height() const {
    return ClientHeight() + FrameExtraHeight();
}
int TForm::ClientWidth() const {
    return Handle() ? Handle()->width() : 0;
}
int TForm::ClientHeight() const {
    return Handle() ? Handle()->height() : 0;
}

void TForm::PlaceWidget(int left, int top, int width, int height) {
    QWidget* w = Handle();
    w->move(left, top);
    w->resize(std::max(0, width - FrameExtraWidth()), std::max(0, height - FrameExtraHeight()));
}

void TForm::SetConstraints(const TSizeConstraints& constraints) {
    TControl::SetConstraints(constraints);
    ApplyMinimumSize();
}

void TForm::ApplyMinimumSize() {
    QWidget* w = Handle();
    if (!w) return;
    const TSizeConstraints& c = Constraints();
    w->setMinimumSize(std::max(0, c.MinWidth - FrameExtraWidth()),
                      std::max(0, c.MinHeight - FrameExtraHeight()));
    w->setMaximumSize(c.MaxWidth > 0 ? c.MaxWidth - FrameExtraWidth() : QWIDGETSIZE_MAX,
                      c.MaxHeight > 0 ? c.MaxHeight - FrameExtraHeight() : QWIDGETSIZE_MAX);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    borderStyle_ = style;
    if (!Handle()) return;
    if (style == bsDialog)
        Handle()->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    else
        Handle()->setWindowFlags(Qt::Window);
}

void TForm::Show() {
    QWidget* w = Handle();
    if (!w) return;
    if (borderStyle_ == bsDialog) w->setFixedSize(w->size());
    if (position_ == poScreenCenter && !positioned_) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect r = screen->availableGeometry();
            w->move(r.x() + (r.width() - Width()) / 2, r.y() + (r.height() - Height()) / 2);
        }
        positioned_ = true;
    }
    TControl::SetVisible(true);
    w->raise();
    w->activateWindow();
}

void TForm::CloseWindow() {
    if (Handle()) Handle()->close();
}

TModalResult TForm::RunModal() {
    QWidget* w = Handle();
    w->setWindowModality(Qt::ApplicationModal);
    vcl::ModalLoop loop;
    modalLoop_ = &loop;
    Show();
    if (modalResult_ == mrNone) loop.loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    if (Handle()) {
        Hide();
        Handle()->setWindowModality(Qt::NonModal);
    }
    return modalResult_;
}

void TForm::SetModalResult(TModalResult result) {
    modalResult_ = result;
    if (result != mrNone && modalLoop_) modalLoop_->loop.quit();
}

void TForm::DoClose() {
    DispatchEvent(OnClose, this);
    TControl::SetVisible(false);
    if (modalLoop_) {
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        modalLoop_->loop.quit();
    } else if (Application && Application->MainForm() == this) {
        Application->Terminate();
    }
}

namespace {

// The toolkit opens its display in a child process, which ends either way: the
// answer for a platform whose display the program cannot ask for itself.
bool ToolkitOpensItsDisplay() {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    // Unable to ask: the toolkit's own attempt is all there is.
    if (child < 0) return true;
    if (child == 0) {
        // The toolkit's warnings about the display it could not open are for
        // the application that does open one; the caller says it in its words.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
            if (type == QtFatalMsg) ::_exit(1);
        });
        int argc = 1;
        char name[] = "trassant-export";
        char* argv[] = {name, nullptr};
        QGuiApplication probe(argc, argv);
        // Nothing of this process is cleaned up: its parent goes on with the same state.
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return true;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the toolkit will take the X server: named as the platform, or
// nothing named and no Wayland session (where the toolkit would try Wayland
// first).
bool ToolkitTakesX() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty()) return platform == "xcb";
    return qgetenv("XDG_SESSION_TYPE") != "wayland";
}

} // namespace

bool DisplayAvailable() {
    // The X server of DISPLAY is asked directly, which takes a millisecond;
    // starting the toolkit a second time to find out would take as long as
    // the window's own start. Any other platform is left to the toolkit.
    if (!ToolkitTakesX()) return ToolkitOpensItsDisplay();
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    const bool opened = xcb_connection_has_error(x) == 0;
    xcb_disconnect(x);
    return opened;
}

TApplication::TApplication(int& argc, char** argv)
    : TComponent(nullptr), host_(std::make_unique<vcl::ApplicationHost>()) {
    if (!QCoreApplication::instance()) host_->ownApp = std::make_unique<QApplication>(argc, argv);
    // Only the main form's closing ends the program, not the last box closing.
    QApplication::setQuitOnLastWindowClosed(false);
    icon_.OnChange = [this] { QApplication::setWindowIcon(vcl::ToQIcon(icon_)); };
    Application = this;
}

TApplication::~TApplication() {
    DestroyComponents();
    if (Application == this) Application = nullptr;
    host_.reset();
}

void TApplication::Run() {
    if (!mainForm_) return;
    mainForm_->Show();
    if (terminated_) return;
    QApplication::exec();
}

void TApplication::Terminate() {
    terminated_ = true;
    QCoreApplication::quit();
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

UnicodeString TApplication::ExeName() const {
    return vcl::FromQString(QCoreApplication::applicationFilePath());
}

namespace vcl {

void ProcessPendingExceptInput() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::ExcludeUserInputEvents);
}

} // namespace vcl
