// FormatMessageA over our message table, LocalFree, and the debugger test.
#include <csignal>
#include <cstring>
#include <string>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/com/HResult.h"
#include "platform/win/DebugBreak.h"
#include "platform/win/FormatMessage.h"

namespace {

constexpr DWORD kSystemAlloc =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// The text for a code as the failed-call report asks for it; "" when none.
std::string systemText(HRESULT hr, DWORD* lengthOut = nullptr) {
    LPSTR text = reinterpret_cast<LPSTR>(0x1); // must be overwritten
    const DWORD length = FormatMessageA(kSystemAlloc, nullptr, static_cast<DWORD>(hr),
                                        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                        reinterpret_cast<LPSTR>(&text), 0, nullptr);
    if (lengthOut) *lengthOut = length;
    std::string result = length ? std::string(text, length) : std::string();
    if (length == 0) {
        EXPECT_EQ(text, nullptr) << "no text must leave the pointer null";
    }
    EXPECT_EQ(LocalFree(text), nullptr);
    return result;
}

TEST(FormatMessageA, CommonAndComCodesHaveRussianTexts) {
    const HRESULT codes[] = {E_FAIL,
                             E_NOTIMPL,
                             E_INVALIDARG,
                             E_POINTER,
                             E_UNEXPECTED,
                             E_NOINTERFACE,
                             E_OUTOFMEMORY,
                             E_ACCESSDENIED,
                             CO_E_NOTINITIALIZED,
                             CO_E_SERVER_EXEC_FAILURE,
                             REGDB_E_CLASSNOTREG,
                             MK_E_UNAVAILABLE,
                             CONNECT_E_NOCONNECTION,
                             RPC_E_DISCONNECTED,
                             RPC_E_TIMEOUT,
                             RPC_E_SERVER_UNAVAILABLE,
                             RPC_E_CALL_FAILED,
                             RPC_E_SERVER_DIED};
    for (HRESULT hr : codes) {
        DWORD length = 0;
        const std::string text = systemText(hr, &length);
        ASSERT_FALSE(text.empty()) << std::hex << static_cast<DWORD>(hr);
        EXPECT_EQ(length, text.size());
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        // Cyrillic letters are two UTF-8 bytes starting with 0xD0 or 0xD1.
        EXPECT_TRUE(text.find('\xD0') != std::string::npos ||
                    text.find('\xD1') != std::string::npos)
            << text;
    }
    EXPECT_EQ(systemText(E_FAIL), "Неопознанная ошибка");
    EXPECT_EQ(systemText(REGDB_E_CLASSNOTREG), "Класс не зарегистрирован");
}

// The texts the failed-call reports, the component's errors and the end of an
// export run quote on Linux, exactly (their tests take them from FormatMessageA, as on Windows).
TEST(FormatMessageA, TextsTheReportsQuote) {
    const struct {
        HRESULT code;
        const char* text;
    } texts[] = {
        {E_FAIL, "Неопознанная ошибка"},
        {E_NOTIMPL, "Не реализовано"},
        {E_NOINTERFACE, "Интерфейс не поддерживается"},
        {E_UNEXPECTED, "Непредвиденная ошибка"},
        {E_INVALIDARG, "Параметр задан неверно."},
        {E_OUTOFMEMORY, "Недостаточно памяти для завершения операции."},
        {E_ACCESSDENIED, "Отказано в доступе."},
        {MakeHResult(0x80070070), "Недостаточно места на диске."},
        {RPC_E_DISCONNECTED, "Вызванный объект отключен от своих клиентов."},
        {RPC_E_SERVER_UNAVAILABLE, "Сервер RPC недоступен."},
        {RPC_E_TIMEOUT, "Истекло время ожидания ответа на вызов."},
        {CO_E_SERVER_EXEC_FAILURE, "Ошибка при выполнении приложения-сервера."},
    };
    for (const auto& t : texts)
        EXPECT_EQ(systemText(t.code), t.text) << std::hex << static_cast<DWORD>(t.code);
}

TEST(FormatMessageA, UnknownCodeAndSuccessHaveNoText) {
    EXPECT_EQ(systemText(MakeHResult(0x80041234)), "");
    EXPECT_EQ(systemText(S_OK), "");
}

TEST(FormatMessageA, CallerBufferGetsTextOnlyWhenItFits) {
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length = FormatMessageA(flags, nullptr, static_cast<DWORD>(E_FAIL), 0, buffer,
                                        sizeof buffer, nullptr);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::string(buffer), "Неопознанная ошибка");
    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(
        FormatMessageA(flags, nullptr, static_cast<DWORD>(E_FAIL), 0, small, sizeof small, nullptr),
        0u);
    EXPECT_EQ(small[0], 'x') << "a buffer too small must not be written";
}

// A forked child is untraced and sees no debugger; once it asks its parent to
// trace it, it sees one, stops at DebugBreak, and carries on when resumed.
TEST(DebugBreak, TracedChildStopsAndResumes) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (IsDebuggerPresent()) _exit(2);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(42);
        raise(SIGSTOP); // let the parent see that tracing has begun
        if (!IsDebuggerPresent()) _exit(3);
        DebugBreak();
        _exit(7);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 42) GTEST_SKIP() << "ptrace not allowed here";
    ASSERT_FALSE(WIFEXITED(status)) << "untraced child saw a debugger: " << WEXITSTATUS(status);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(WSTOPSIG(status), SIGSTOP);
    ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status))
        FAIL() << "child exited with " << WEXITSTATUS(status) << " before the break";
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(WSTOPSIG(status), SIGTRAP);
    // Resume without delivering the trap, as a debugger's "continue" does.
    ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

} // namespace
