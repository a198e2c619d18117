// TForm, TApplication and the global Application.
#pragma once

#include "platform/rtl/Exception.h"
#include "platform/vcl/Controls.h"

namespace vcl {
// The backend's own parts of a modal run and of the application.
struct ModalLoop;
struct ApplicationHost;
} // namespace vcl

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7;

enum TPosition { poDesigned, poScreenCenter };
enum TFormBorderStyle { bsSizeable, bsDialog };

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // The caption is the window's title.
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& text) override;

    // Left, Top, Width and Height are the outer (frame) rectangle; the client
    // area is what the controls are placed in.
    int Width() const override;
    int Height() const override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int width);
    void SetClientHeight(int height);
    void SetBounds(int left, int top, int width, int height) override;
    // Minimum and maximum outer sizes.
    void SetConstraints(const TSizeConstraints& constraints) override;

    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TIcon& Icon() { return icon_; }

    void Show();
    void Hide();
    void SetVisible(bool visible) override;
    // A modal form answers mrCancel; otherwise the window closes (the main
    // form's closing ends the application).
    void Close();
    // Shows the form modally and returns its ModalResult once it is set.
    // Throws EInvalidOperation for a form that is already shown.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result);

    TNotifyEvent OnShow;
    // The window is closing (by the user or Close()); runs before a main
    // form's closing ends the message loop.
    TNotifyEvent OnClose;

    // The platform's side of the window's events.
    void DoShow();
    void DoClose();
    bool KeyReturn();
    bool KeyEscape();

    // The frame around the client area at the design's metrics: outer size
    // minus client size. Used where the window system gives none (offscreen, no
    // window manager), so minimum outer sizes keep their meaning everywhere.
    static constexpr int FrameWidth = 8, FrameHeight = 33;

protected:
    void PlaceWidget(int left, int top, int width, int height) override;

private:
    int FrameExtraWidth() const;
    int FrameExtraHeight() const;
    void ApplyMinimumSize();
    // The backend's part of Close() for a form that is not modal: the window
    // closes as the user closes it.
    void CloseWindow();
    // The backend's part of ShowModal(): shows the form, runs until it has a
    // ModalResult (or is closed), hides it and gives the result.
    TModalResult RunModal();

    TPosition position_ = poDesigned;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TIcon icon_;
    TModalResult modalResult_ = mrNone;
    vcl::ModalLoop* modalLoop_ = nullptr;
    bool positioned_ = false;
};

// The application object: the message loop, the main form, and the standard
// error display. It owns the forms created through it until the program ends.
class TApplication : public TComponent {
public:
    // Makes the window system's application when there is none yet. The
    // thread that makes it is the main thread.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    void Initialize();
    bool MainFormOnTaskBar() const { return mainFormOnTaskBar_; }
    void SetMainFormOnTaskBar(bool value) { mainFormOnTaskBar_ = value; }

    // Creates a form owned by the application; the first one is the main form.
    template <class T> void CreateForm(T*& reference) {
        reference = nullptr;
        T* form = new T(this);
        reference = form;
        if (!mainForm_) mainForm_ = form;
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and runs the message loop until it closes.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    void ProcessMessages();

    // Inside a catch block: shows the exception being handled.
    void HandleException(TObject* sender);
    // Message box: the error's text, the error icon, OK, the title as caption.
    void ShowException(const Exception* e);

    UnicodeString ExeName() const;
    // The executable's file name without its extension, unless set.
    UnicodeString Title() const;
    void SetTitle(const UnicodeString& title) { title_ = title; }
    TIcon& Icon() { return icon_; }

private:
    std::unique_ptr<vcl::ApplicationHost> host_;
    TForm* mainForm_ = nullptr;
    bool mainFormOnTaskBar_ = false;
    bool terminated_ = false;
    UnicodeString title_;
    TIcon icon_;
};

extern TApplication* Application;

// Whether a window can be shown: the X server of DISPLAY answers, when the
// toolkit will take it; for any other platform (QT_QPA_PLATFORM, a Wayland
// session) the toolkit opens its display in a child process. Asked before
// the application object is made, since the toolkit ends a process whose
// display cannot be opened, with its own English words and a core dump.
bool DisplayAvailable();

// The screen: the cursor the whole program shows. crHourGlass over every window
// while the program is busy on its main thread; crDefault gives each control
// its own cursor back.
class TScreen {
public:
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

private:
    TCursor cursor_ = crDefault;
};

extern TScreen* Screen;
