#include "platform/win/MessageBox.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QString>
#include <QThread>

namespace {

// Every button has the action role, so the box keeps them in the order given
// (the desktop's order), not the order of this desktop's button-box layout.
struct ButtonSpec {
    int id;
    const char* text;
    QMessageBox::ButtonRole role;
};

// The buttons of each box type, in their order on screen. The texts are the
// Russian ones a user of this system sees in every other message box.
std::vector<ButtonSpec> buttonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, "ОК", QMessageBox::ActionRole},
                {IDCANCEL, "Отмена", QMessageBox::ActionRole}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, "Прервать", QMessageBox::ActionRole},
                {IDRETRY, "Повторить", QMessageBox::ActionRole},
                {IDIGNORE, "Пропустить", QMessageBox::ActionRole}};
    case MB_YESNOCANCEL:
        return {{IDYES, "Да", QMessageBox::ActionRole},
                {IDNO, "Нет", QMessageBox::ActionRole},
                {IDCANCEL, "Отмена", QMessageBox::ActionRole}};
    case MB_YESNO:
        return {{IDYES, "Да", QMessageBox::ActionRole}, {IDNO, "Нет", QMessageBox::ActionRole}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, "Повторить", QMessageBox::ActionRole},
                {IDCANCEL, "Отмена", QMessageBox::ActionRole}};
    default:
        return {{IDOK, "ОК", QMessageBox::ActionRole}};
    }
}

QMessageBox::Icon iconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

std::size_t defaultIndexOf(UINT type, std::size_t count) {
    std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < count ? index : 0;
}

// The answer when the box cannot be closed with Escape or the title bar's
// close button: a box with Cancel answers Cancel, a single OK answers OK.
int escapeIdOf(const std::vector<ButtonSpec>& buttons) {
    for (const ButtonSpec& b : buttons)
        if (b.id == IDCANCEL) return IDCANCEL;
    if (buttons.size() == 1) return buttons.front().id;
    return 0;
}

// Runs on the main thread. The box has no owner window (it is centred on the
// screen): a parent could be closed and deleted while the box is up, and would
// take the box with it.
int showBox(const std::string& text, const std::string& caption, UINT type) {
    QMessageBox box(iconOf(type), QString::fromUtf8(caption.c_str()),
                    QString::fromUtf8(text.c_str()), QMessageBox::NoButton, nullptr);
    // Application- and task-modal boxes both block the whole program's windows.
    box.setWindowModality(Qt::ApplicationModal);
    if ((type & MB_MODEMASK) == MB_SYSTEMMODAL) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const std::vector<ButtonSpec> specs = buttonsOf(type);
    std::vector<QPushButton*> buttons;
    for (const ButtonSpec& s : specs)
        buttons.push_back(box.addButton(QString::fromUtf8(s.text), s.role));
    box.setDefaultButton(buttons[defaultIndexOf(type, specs.size())]);
    const int escapeId = escapeIdOf(specs);
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (specs[i].id == escapeId) box.setEscapeButton(buttons[i]);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (buttons[i] == clicked) return specs[i].id;
    return escapeId != 0 ? escapeId : specs[defaultIndexOf(type, specs.size())].id;
}

// Workers' boxes waiting for the main thread. The request and the answer pass
// under this mutex, not only through Qt's event queue: Qt orders the threads
// with its own locks, which the thread sanitizer cannot see (Qt is not built
// with it), and a worker waits for its own box's answer, whichever event of
// the main thread shows it.
struct PendingBox {
    MessageBoxRequest request;
    int result = IDCANCEL;
    bool answered = false;
};
std::mutex pendingMutex;
std::condition_variable pendingAnswered;
std::deque<PendingBox*> pendingBoxes;

// Runs on the main thread, once for each box a worker queued.
void showPendingBox() {
    PendingBox* box = nullptr;
    MessageBoxRequest request;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        if (pendingBoxes.empty()) return;
        box = pendingBoxes.front();
        pendingBoxes.pop_front();
        request = box->request;
    }
    const int id = showBox(request.text, request.caption, request.type);
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        box->result = id;
        box->answered = true;
    }
    pendingAnswered.notify_all();
}

} // namespace

int MessageBoxA(HWND /*owner*/, LPCSTR text, LPCSTR caption, UINT type) {
    MessageBoxRequest request{text ? text : "", caption ? caption : "Ошибка", type};
    if (MessageBoxAnswerer a = CurrentMessageBoxAnswerer()) return a(request);

    // Without a GUI application nobody can answer: say it on the error stream
    // and take the default button rather than hang or crash.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        const std::vector<ButtonSpec> specs = buttonsOf(type);
        return specs[defaultIndexOf(type, specs.size())].id;
    }
    if (QThread::currentThread() == app->thread())
        return showBox(request.text, request.caption, request.type);

    // A worker's box is shown by the main thread; the worker waits for the answer.
    PendingBox box{std::move(request)};
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        pendingBoxes.push_back(&box);
    }
    if (!QMetaObject::invokeMethod(
            app, [] { showPendingBox(); }, Qt::QueuedConnection)) {
        // Not posted: nobody will show it. (Should another worker's event have
        // taken it meanwhile, it is answered as usual below.)
        std::lock_guard<std::mutex> lock(pendingMutex);
        const auto it = std::find(pendingBoxes.begin(), pendingBoxes.end(), &box);
        if (it != pendingBoxes.end()) {
            pendingBoxes.erase(it);
            return IDCANCEL;
        }
    }
    std::unique_lock<std::mutex> lock(pendingMutex);
    pendingAnswered.wait(lock, [&box] { return box.answered; });
    return box.result;
}
