// What every backend's forms and application share: the client size, showing,
// hiding and closing a form, the rules of a modal run, the default and cancel
// buttons, the standard error display's handling, the program's title.
#include "platform/vcl/Forms.h"

#include <cstdio>
#include <exception>
#include <functional>

#include "platform/vcl/Backend.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Files.h"
#include "platform/win/MessageBox.h"

// Null until an application object is set; HandleEventException checks it to choose between the
// application's message box and standard error.
TApplication* Application = nullptr;

namespace {

// Depth-first search in list order that returns the first enabled, visible button that matches. A
// disabled or hidden control is skipped with everything under it, so a button inside a hidden
// panel is never found.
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

// Must run inside a catch block, because the bare throw rethrows the exception being handled.
// Without an Application, the message goes to standard error.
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

void TForm::SetClientWidth(int width) {
    // The outer width is the client width plus the frame. For example, client 400 with a frame of
    // 8 gives 408.
    SetBounds(Left(), Top(), width + FrameExtraWidth(), Height());
}

void TForm::SetClientHeight(int height) {
    SetBounds(Left(), Top(), Width(), height + FrameExtraHeight());
}

void TForm::SetBounds(int left, int top, int width, int height) {
    SetWidgetGeometry(left, top, ConstrainWidth(width), ConstrainHeight(height));
}

void TForm::Hide() {
    // Calls the base directly: TForm::SetVisible(false) calls Hide, so going through it would
    // recurse.
    TControl::SetVisible(false);
}

void TForm::SetVisible(bool visible) {
    if (visible)
        Show();
    else
        Hide();
}

void TForm::Close() {
    // During a modal run, closing only answers mrCancel, and RunModal ends the run.
    if (modalLoop_) {
        SetModalResult(mrCancel);
        return;
    }
    CloseWindow();
}

TModalResult TForm::ShowModal() {
    if (Visible() || modalLoop_)
        throw EInvalidOperation(std::string_view("Нельзя показать модально уже открытое окно"));
    // Reset so that a result left from an earlier run does not end this run at once.
    modalResult_ = mrNone;
    return RunModal();
}

void TForm::DoShow() {
    DispatchEvent(OnShow, this);
}

bool TForm::KeyReturn() {
    // Enter clicks the first enabled, visible default button found depth-first. The return value
    // tells whether a button took the key.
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

void TApplication::Initialize() {
    terminated_ = false;
}

void TApplication::HandleException(TObject*) {
    // Returns when no exception is being handled, since a bare throw there would call
    // std::terminate.
    if (!std::current_exception()) return;
    try {
        throw;
    } catch (const Exception& e) {
        ShowException(&e);
    } catch (const std::exception& e) {
        // Standard exceptions are wrapped so that one display path serves them all; an unknown
        // exception shows an empty message.
        const Exception wrapped{std::string_view(e.what())};
        ShowException(&wrapped);
    } catch (...) {
        const Exception wrapped{UnicodeString()};
        ShowException(&wrapped);
    }
}

// The standard error display: the message in a box titled with the program's
// name, through the one message box of the layer.
void TApplication::ShowException(const Exception* e) {
    const std::string text = e ? ToUtf8(e->Message()) : std::string();
    MessageBoxA(nullptr, text.c_str(), ToUtf8(Title()).c_str(), MB_OK | MB_ICONSTOP);
}

UnicodeString TApplication::Title() const {
    if (!title_.empty()) return title_;
    // The file name without its folder and its extension ("trassant-export").
    const UnicodeString path = ExeName();
    // On Windows, both slashes end a folder. For example, "C:\\tools\\report.exe" gives
    // "report.exe" and then "report".
    std::size_t start = path.find_last_of(PathDelim == '\\' ? u"\\/" : u"/");
    start = start == UnicodeString::npos ? 0 : start + 1;
    UnicodeString name = path.substr(start);
    const std::size_t dot = name.find_last_of(u'.');
    // dot > 0 keeps a name like ".hidden" whole.
    if (dot != UnicodeString::npos && dot > 0) name.resize(dot);
    return name;
}
