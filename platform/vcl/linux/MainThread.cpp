// The main thread's calls on Linux: the thread of Qt's application object,
// whose event loop runs what other threads post to it.
#include <deque>
#include <functional>
#include <mutex>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "platform/vcl/Backend.h"

namespace vcl {

bool HasMainThread() {
    return QCoreApplication::instance() != nullptr;
}

bool OnMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

// Calls for the main thread wait here, handed over under our own lock: the
// thread sanitizer cannot see Qt's queue lock, and would take the main
// thread's use of a call another thread made for a race.
std::mutex postedMutex;
std::deque<std::function<void()>> posted;

void RunPosted() {
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(postedMutex);
            if (posted.empty()) return;
            call = std::move(posted.front());
            posted.pop_front();
        }
        call();
    }
}

} // namespace

void PostToMainThread(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    {
        std::lock_guard<std::mutex> lock(postedMutex);
        posted.push_back(std::move(call));
    }
    // Each post wakes the loop once; a wake finds the calls of later posts
    // too, in order, and later wakes then find none.
    QMetaObject::invokeMethod(app, [] { RunPosted(); }, Qt::QueuedConnection);
}

} // namespace vcl
