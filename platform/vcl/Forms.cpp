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
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

#include "platform/vcl/ControlHost.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/MessageBox.h"

TApplication* Application = nullptr;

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

TButton* FindButton(const TWinControl* parent, const std::function<bool(const TButton*)>& match) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Enabled() || !c->Visible()) continue;
        if (auto* b = dynamic_cast<TButton*>(c); b && match(b)) return b;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TButton* b = FindButton(w, match)) return b;
    }
    return nullptr;
}

} // namespace

namespace vcl {

void HandleEventException(TObject* sender) {
    if (Application) {
        Application->HandleException(sender);
        return;
    }
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "unknown error\n");
    }
}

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
    if (modalLoop_) modalLoop_->quit();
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

void TForm::SetClientWidth(int width) {
    SetBounds(Left(), Top(), width + FrameExtraWidth(), Height());
}

void TForm::SetClientHeight(int height) {
    SetBounds(Left(), Top(), Width(), height + FrameExtraHeight());
}

void TForm::SetBounds(int left, int top, int width, int height) {
    SetWidgetGeometry(left, top, ConstrainWidth(width), ConstrainHeight(height));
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

void TForm::Hide() {
    TControl::SetVisible(false);
}

void TForm::SetVisible(bool visible) {
    if (visible)
        Show();
    else
        Hide();
}

void TForm::Close() {
    if (modalLoop_) {
        SetModalResult(mrCancel);
        return;
    }
    if (Handle()) Handle()->close();
}

TModalResult TForm::ShowModal() {
    if (Visible() || modalLoop_)
        throw EInvalidOperation(std::string_view("Нельзя показать модально уже открытое окно"));
    QWidget* w = Handle();
    modalResult_ = mrNone;
    w->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    modalLoop_ = &loop;
    Show();
    if (modalResult_ == mrNone) loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    if (Handle()) {
        Hide();
        Handle()->setWindowModality(Qt::NonModal);
    }
    return modalResult_;
}

void TForm::SetModalResult(TModalResult result) {
    modalResult_ = result;
    if (result != mrNone && modalLoop_) modalLoop_->quit();
}

void TForm::DoShow() {
    DispatchEvent(OnShow, this);
}

void TForm::DoClose() {
    DispatchEvent(OnClose, this);
    TControl::SetVisible(false);
    if (modalLoop_) {
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        modalLoop_->quit();
    } else if (Application && Application->MainForm() == this) {
        Application->Terminate();
    }
}

bool TForm::KeyReturn() {
    if (TButton* b = FindButton(this, [](const TButton* x) { return x->Default(); })) {
        b->Click();
        return true;
    }
    return false;
}

bool TForm::KeyEscape() {
    if (TButton* b = FindButton(this, [](const TButton* x) { return x->Cancel(); })) {
        b->Click();
        return true;
    }
    return false;
}

bool DisplayAvailable() {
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

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr) {
    if (!QCoreApplication::instance()) ownApp_ = new QApplication(argc, argv);
    // Only the main form's closing ends the program, not the last box closing.
    QApplication::setQuitOnLastWindowClosed(false);
    icon_.OnChange = [this] { QApplication::setWindowIcon(vcl::ToQIcon(icon_)); };
    Application = this;
}

TApplication::~TApplication() {
    DestroyComponents();
    if (Application == this) Application = nullptr;
    delete ownApp_;
}

void TApplication::Initialize() {
    terminated_ = false;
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

void TApplication::HandleException(TObject*) {
    if (!std::current_exception()) return;
    try {
        throw;
    } catch (const Exception& e) {
        ShowException(&e);
    } catch (const std::exception& e) {
        const Exception wrapped{std::string_view(e.what())};
        ShowException(&wrapped);
    } catch (...) {
        const Exception wrapped{UnicodeString()};
        ShowException(&wrapped);
    }
}

void TApplication::ShowException(const Exception* e) {
    const std::string text = e ? ToUtf8(e->Message()) : std::string();
    MessageBoxA(nullptr, text.c_str(), ToUtf8(Title()).c_str(), MB_OK | MB_ICONSTOP);
}

UnicodeString TApplication::ExeName() const {
    return vcl::FromQString(QCoreApplication::applicationFilePath());
}

UnicodeString TApplication::Title() const {
    if (!title_.empty()) return title_;
    return vcl::FromQString(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}
