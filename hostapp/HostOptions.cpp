/*
 * Turns the host's option words into HostOptions. SplitArgsText breaks the environment variable's
 * text into words, and ParseHostOptions walks the words in order, checking each value with the
 * count, day and HRESULT readers below. The readers return false rather than throw.
 * ParseHostOptions stops at the first bad word with a message in error, and fields set before that
 * stay set in out.
 */
#include "hostapp/HostOptions.h"

#include <cerrno>
#include <cstdlib>

#include "hostapp/TimeText.h"
#include "platform/rtl/Strings.h"

namespace hostapp {

bool SplitArgsText(const std::string& text, std::vector<std::string>& out, std::string& error) {
    std::string cur;
    bool inWord = false;
    char quote = 0;
    // One pass with no escapes: inside quotes every character is kept, blanks and the other quote
    // sign included, and a quote may open mid-word, so x'y z' gives the single word xy z.
    for (char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                cur += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            // A quote alone starts a word, so '' yields an empty word rather than nothing.
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) out.push_back(cur), cur.clear(), inWord = false;
        } else {
            cur += c;
            inWord = true;
        }
    }
    // Words split before the open quote stay in out even though false is returned.
    if (quote) {
        error = std::string("незакрытая кавычка в ") + kHostArgsVariable;
        return false;
    }
    if (inWord) out.push_back(cur);
    return true;
}

namespace {

// The sign test is needed because strtoll would accept -5; errno catches overflow and *end catches
// trailing text, so 12x fails.
bool ParseCount(const std::string& text, std::int64_t max, std::int64_t& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno || *end || v > max) return false;
    out = v;
    return true;
}

} // namespace

bool ParseDayText(const std::string& text, CivilDay* out) {
    // The date part of the module's period text, checked by the same reader.
    const std::u16string full = FromUtf8(text + " 12:00:00");
    // Exactly ten characters, so the fixed positions below are the dd, mm and yyyy fields;
    // ParseLocalText runs only when the length fits.
    if (text.size() != 10 || !ParseLocalText(full)) return false;
    // out is written only after both checks, so on false the caller's value is left as it was.
    if (out) {
        out->day = std::atoi(text.substr(0, 2).c_str());
        out->month = std::atoi(text.substr(3, 2).c_str());
        out->year = std::atoi(text.substr(6, 4).c_str());
    }
    return true;
}

bool ParseHResult(const std::string& text, HRESULT& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const unsigned long long v = std::strtoull(text.c_str() + 2, &end, 16);
        if (errno || *end || text.size() == 2 || v > 0xFFFFFFFFull) return false;
        out = static_cast<HRESULT>(static_cast<std::uint32_t>(v));
        return true;
    }
    // Decimal accepts both the signed and the unsigned reading of 32 bits, and the cast through
    // uint32 gives them the same bits: -2147467259 + 2^32 = 2147500037 = 0x80004005.
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno || *end || v < INT32_MIN || v > 0xFFFFFFFFll) return false;
    out = static_cast<HRESULT>(static_cast<std::uint32_t>(v));
    return true;
}

bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i], value;
        bool hasValue = false;
        // Only a --name=value word is split, at its first '=': --fail=E=0x1 gives name --fail and
        // value E=0x1.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // --help does not end the loop, so later words are still checked and a bad one still
        // fails.
        if (name == "--help" || name == "-h") {
            out.help = true;
            continue;
        }
        // Names are checked before a value is taken, so an unknown option never swallows the word
        // after it.
        if (name != "--db" && name != "--journal" && name != "--fail" && name != "--compute-ms" &&
            name != "--exit-after" && name != "--idle-exit" && name != "--today" &&
            name != "--hang-on") {
            error = "неизвестный параметр: " + args[i];
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = "не указано значение параметра " + name;
                return false;
            }
            value = args[++i];
        }
        std::int64_t n = 0;
        if (name == "--db") {
            out.dbPath = value;
        } else if (name == "--journal") {
            out.journal.journalPath = value;
        } else if (name == "--idle-exit") {
            // Up to a year: longer is never, and 0 says that already.
            if (!ParseCount(value, 366 * 86400, n)) {
                error = "неверное значение --idle-exit: " + value;
                return false;
            }
            // The limit, 366 * 86400 = 31622400, fits an int, so the cast keeps the value.
            out.idleExitSeconds = static_cast<int>(n);
        } else if (name == "--today") {
            if (!ParseDayText(value, nullptr)) {
                error = "неверная дата --today (ДД.ММ.ГГГГ): " + value;
                return false;
            }
            // Kept as text; StartHostCore reads it into a CivilDay.
            out.today = value;
        } else if (name == "--compute-ms") {
            if (!ParseCount(value, 3600000, n)) {
                error = "неверное значение --compute-ms: " + value;
                return false;
            }
            out.computeMs = static_cast<int>(n);
        } else if (name == "--exit-after") {
            if (!ParseCount(value, INT64_MAX, n) || n == 0) {
                error = "неверное значение --exit-after: " + value;
                return false;
            }
            out.journal.exitOnCall = static_cast<std::uint64_t>(n);
        } else if (name == "--hang-on") { // ENTRY[@N]
            FaultRule rule;
            rule.entry = value;
            // With @N, N must be at least 1 and the entry is cut before '@', so E@3 gives entry E
            // and nth 3; without it, nth keeps FaultRule's default.
            if (const auto at = value.find('@'); at != std::string::npos) {
                if (!ParseCount(value.substr(at + 1), INT64_MAX, n) || n == 0) {
                    error = "неверный номер вызова в --hang-on " + value;
                    return false;
                }
                rule.nth = static_cast<std::uint64_t>(n);
                rule.entry.resize(at);
            }
            if (!IsEntryName(rule.entry)) {
                error = "нет такого входа: " + rule.entry;
                return false;
            }
            // Fault and hang rules pile up over repeated options, while the single-value options
            // keep the last one given.
            out.journal.hangs.push_back(rule);
        } else { // --fail ENTRY=HRESULT[@N]
            FaultRule rule;
            // The entry ends at the first '=', and '@N' is looked for only in the HRESULT part:
            // E=0x80004005@3 gives entry E, code 0x80004005 and nth 3.
            const auto eq = value.find('=');
            if (eq == std::string::npos) {
                error = "--fail ожидает ВХОД=HRESULT[@N]: " + value;
                return false;
            }
            rule.entry = value.substr(0, eq);
            std::string hr = value.substr(eq + 1);
            if (const auto at = hr.find('@'); at != std::string::npos) {
                if (!ParseCount(hr.substr(at + 1), INT64_MAX, n) || n == 0) {
                    error = "неверный номер вызова в --fail " + value;
                    return false;
                }
                rule.nth = static_cast<std::uint64_t>(n);
                hr.resize(at);
            }
            if (!IsEntryName(rule.entry)) {
                error = "нет такого входа: " + rule.entry;
                return false;
            }
            if (!ParseHResult(hr, rule.hr)) {
                error = "неверный HRESULT в --fail " + value;
                return false;
            }
            out.journal.faults.push_back(rule);
        }
    }
    return true;
}

} // namespace hostapp
