#include "platform/win/Shell.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

std::mutex openerMutex;
std::string opener;

QString Opener() {
    std::lock_guard<std::mutex> lock(openerMutex);
    return opener.empty() ? QStringLiteral("xdg-open") : QString::fromStdString(opener);
}

HINSTANCE Result(std::intptr_t code) {
    return reinterpret_cast<HINSTANCE>(code);
}

} // namespace

void SetShellOpener(std::string program) {
    std::lock_guard<std::mutex> lock(openerMutex);
    opener = std::move(program);
}

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR directory, INT) {
    if (operation != nullptr && *operation != '\0' && std::strcmp(operation, "open") != 0)
        return Result(SE_ERR_NOASSOC);
    if (file == nullptr || *file == '\0') return Result(SE_ERR_FNF);
    QString target = QString::fromUtf8(file);
    // The opener would read a leading dash as one of its options; as a path it
    // means the same file when named from the current folder.
    if (target.startsWith(QLatin1Char('-'))) target.prepend(QStringLiteral("./"));
    // startDetached runs the program directly (no shell sees the text), reports
    // a program that cannot be started, and leaves nothing for us to wait for.
    const QString workDir = directory && *directory ? QString::fromUtf8(directory) : QString();
    if (!QProcess::startDetached(Opener(), QStringList{target}, workDir)) return Result(SE_ERR_FNF);
    return Result(42);
}
