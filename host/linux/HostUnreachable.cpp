/*
 * Builds the message shown when the host cannot be reached on Linux: a reason picked by the
 * HRESULT, the system's text with the code in hex, and a hint of what to check. For most failures
 * the hint comes from finding the host's service file in the session bus's service folders,
 * reading its Exec= line through ServiceFileProgram, and testing whether that program exists and
 * can be run. When there is no session bus at all, the hint explains how to get one instead.
 */
#include "host/HostUnreachable.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/linux/TrassantTransport.h"
#include "platform/com/HResult.h"
#include "platform/com/OleErrors.h"

namespace {

// Formats as 0x and eight upper-case hex digits, e.g. E_FAIL as 0x80004005; the 16-byte buffer
// holds those 10 characters and the terminator.
std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// The folders the session bus reads service files from, as the freedesktop
// base directories name them, the user's own first.
std::vector<std::string> ServiceFolders() {
    // Example: with XDG_DATA_HOME and XDG_DATA_DIRS unset and HOME=/home/u, the result is
    // /home/u/.local/share/dbus-1/services, /usr/local/share/dbus-1/services and
    // /usr/share/dbus-1/services, in that order.
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty variable counts as unset; with both XDG_DATA_HOME and HOME empty or unset, no user
    // folder goes first.
    if (dataHome && *dataHome)
        folders.push_back(dataHome);
    else if (home && *home)
        folders.push_back(std::string(home) + "/.local/share");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream dirs(dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share");
    // Empty pieces, from "::" or a trailing ':', are skipped.
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty()) folders.push_back(dir);
    for (std::string& f : folders)
        f += "/dbus-1/services";
    return folders;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which
// ServiceFileProgram then treats as having no Exec= line.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What to check about the host's service file and the program it names.
std::string ServiceFileHint() {
    const std::string name = Trassant_tlb::TrassantBusName() + ".service";
    const std::vector<std::string> folders = ServiceFolders();
    // Only the first folder holding the file is looked at, so a user's file hides a system one.
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + name;
        if (::access(path.c_str(), F_OK) != 0) continue;
        const std::string program = ServiceFileProgram(ReadAll(path));
        // Three outcomes: no program on an Exec= line, a program that is missing or not executable
        // (access with X_OK), or a program that looks fine, in which case the user is told to run
        // it by hand to see its own error.
        if (program.empty())
            return "  - файл службы " + path +
                   ": в нём нет строки Exec= с программой trassant-host;\n"
                   "    установите программу заново (scripts/install-user.sh)\n";
        if (::access(program.c_str(), X_OK) != 0)
            return "  - файл службы " + path + " называет программу " + program +
                   ", а её нет или она не запускается;\n"
                   "    установите программу заново (scripts/install-user.sh)\n";
        return "  - файл службы " + path + " называет программу " + program +
               ";\n    запустите её сами, она скажет, почему не работает: " + program + "\n";
    }
    // No folder had the file: the hint names where the user's file would go (the first folder), or
    // just the file name when there are no folders at all.
    return "  - файл службы " + (folders.empty() ? name : folders.front() + "/" + name) +
           " не найден:\n    программа trassant-host не установлена для этого пользователя "
           "(scripts/install-user.sh\n    ставит её вместе с файлом службы)\n";
}

} // namespace

// Takes the first line that starts with Exec=; later Exec= lines are ignored. An empty result
// means there was no such line or the command was empty. Example: for Exec="/opt/a\sb/host"
// --flag, the \s becomes a blank, the quotes keep that blank inside the word and are dropped, and
// the result is /opt/a b/host.
std::string ServiceFileProgram(const std::string& serviceFile) {
    std::istringstream lines(serviceFile);
    std::string value;
    bool found = false;
    for (std::string line; !found && std::getline(lines, line);)
        if (line.rfind("Exec=", 0) == 0) {
            value = line.substr(5);
            found = true;
        }
    if (!found) return {};
    // The value's string escapes first (\\ \s \t \n \r), then the shell-like
    // quoting of the command: a double-quoted part keeps blanks, and in it a
    // backslash makes " ` $ \ plain characters.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end of the value is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        switch (const char c = value[++i]) {
        case 's':
            unescaped += ' ';
            break;
        case 't':
            unescaped += '\t';
            break;
        case 'n':
            unescaped += '\n';
            break;
        case 'r':
            unescaped += '\r';
            break;
        case '\\':
            unescaped += '\\';
            break;
        // Unknown escapes keep both the backslash and the character, so the quoting pass below
        // still sees, for example, a backslash before a double quote.
        default:
            unescaped += std::string{'\\', c};
        }
    }
    std::string program;
    bool quoted = false;
    // The first word ends at the first unquoted blank or tab after some text; leading blanks are
    // skipped. Quote marks are dropped and switch whether blanks belong to the word.
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (!program.empty()) break;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (quoted && c == '\\' && i + 1 < unescaped.size() &&
                   std::string("\"`$\\").find(unescaped[i + 1]) != std::string::npos) {
            // Inside quotes, a backslash before a double quote, backquote, dollar or backslash is
            // dropped and the next character is taken as it is; any other backslash stays.
            program += unescaped[++i];
        } else {
            program += c;
        }
    }
    return program;
}

// The reason is picked by HRESULT: no session bus, a class the bus does not know, a bus that
// failed to start the host, or else simply no answer.
std::string HostUnreachableText(HRESULT hr) {
    std::string why;
    if (hr == RPC_E_SERVER_UNAVAILABLE)
        why = "нет шины сеанса D-Bus, через которую она запускается и отвечает";
    else if (hr == REGDB_E_CLASSNOTREG)
        why = "шина сеанса D-Bus не знает, как её запустить";
    else if (hr == CO_E_SERVER_EXEC_FAILURE)
        why = "шина сеанса D-Bus не смогла её запустить";
    else
        why = "она не отвечает";
    // When the system has no text for the code, a fixed phrase is shown instead.
    std::string system = SysErrorMessage(hr);
    if (system.empty()) system = "нет описания";

    std::string text = "Программа Трассант недоступна: " + why + ".\n" +
                       "Сообщение системы (" + Hex(hr) + "): " + system + "\n" + "Проверьте:\n";
    // Without a session bus the service file does not matter, so the hint covers getting a bus:
    // DBUS_SESSION_BUS_ADDRESS, dbus-run-session for ssh or cron, and the package that gives a
    // systemd user timer one.
    if (hr == RPC_E_SERVER_UNAVAILABLE)
        return text + "  - запущена ли шина сеанса (переменная DBUS_SESSION_BUS_ADDRESS): вне "
                      "графического\n"
                      "    сеанса (ssh, cron) запускайте команду через неё: dbus-run-session -- "
                      "trassant-export --export ...;\n"
                      "    таймеру systemd --user она даётся пакетом dbus-user-session\n";
    return text + ServiceFileHint();
}
