/*
 * Keeps the record of exported days for one export: it names the record's file from a hash of the
 * key, reads the record back strictly, writes it whole, and plans which days a catch-up run
 * exports. TDaysDone holds an unbroken run of days up to DoneThrough plus scattered later days,
 * and Add keeps that form by folding DoneAfter into DoneThrough whenever a gap closes.
 * ReadDaysRecord checks the header, every line, the key fields and the final "end" before it takes
 * anything, and SetDamagedRecordAside moves a bad record out of the way. TFileLock wraps
 * nightly::TrySystemLock, and Lock retries TryLock every 50 ms until its timeout.
 */
#include "nightly/NightlyState.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "nightly/NightlyDays.h"
#include "nightly/NightlyFiles.h"
#include "nightly/TextLines.h"
#include "platform/win/Files.h"

namespace {

// The record's first line: what the file is and its layout's version. A file
// of another version is not guessed at.
const char* const kRecordHead = "trassant-export: выгруженные дни, версия 1";

// FNV-1a: a file name for any key, stable across builds and systems.
std::string KeyHash(const TDaysRecordKey& key) {
    // h starts at the 64-bit FNV offset basis. Each byte is XORed in and then multiplied by the
    // FNV prime, and unsigned arithmetic wraps modulo 2^64.
    std::uint64_t h = 14695981039346656037ull;
    // The '\n' separators keep neighbouring fields apart, so Folder "ab" with Selection "c" hashes
    // a different text than Folder "a" with Selection "bc".
    const std::string text =
        key.Folder + '\n' + key.Selection + '\n' + key.Format + '\n' + (key.Trips ? "1" : "0");
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // 16 hex digits plus the NUL. %016llx zero-pads, so every name is exactly 16 characters.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
    return name;
}

// Single-line values: a folder or group name with a line break in it would
// otherwise end its line early.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

} // namespace

std::string NightlyStateFolder() {
    const std::string base = nightly::UserStateBase();
    // An empty base stays empty rather than becoming a bare "/trassant-export" style path, so
    // callers can tell that there is no state folder.
    return base.empty() ? base : base + nightly::kStateSubfolder;
}

std::string DaysRecordPath(const std::string& stateFolder, const TDaysRecordKey& key) {
    return stateFolder + PathDelim + "days-" + KeyHash(key) + ".txt";
}

bool TDaysDone::IsDone(TDateTime day) const {
    // DateOf drops the time of day, so all comparisons are by whole days. DoneThrough 0.0 means no
    // run is known, so no day counts as done through it.
    const double d = DateOf(day);
    return (DoneThrough != 0.0 && d <= DoneThrough) || DoneAfter.count(d) != 0;
}

void TDaysDone::Add(TDateTime day) {
    const double d = DateOf(day);
    // A day already done leaves the record unchanged, so duplicates are harmless.
    if (IsDone(d)) return;
    // For example, with DoneThrough = 10, Add(11) makes it 11, and Add(13) puts 13 in DoneAfter. A
    // later Add(12) sets DoneThrough to 12, and the loop below then pulls 13 in. When DoneThrough
    // is 0, the first day added starts the run.
    if (DoneThrough == 0.0 || d == IncDay(DoneThrough, 1))
        DoneThrough = d;
    else
        DoneAfter.insert(d);
    // Days done earlier past a gap join when the gap is filled.
    for (auto next = DoneAfter.find(IncDay(DoneThrough, 1)); next != DoneAfter.end();
         next = DoneAfter.find(IncDay(DoneThrough, 1))) {
        DoneThrough = *next;
        DoneAfter.erase(next);
    }
    // Keeps every DoneAfter day past DoneThrough. For example, with DoneThrough 0 and DoneAfter
    // {5}, Add(7) sets DoneThrough to 7 and 5 is dropped here.
    while (!DoneAfter.empty() && *DoneAfter.begin() <= DoneThrough)
        DoneAfter.erase(DoneAfter.begin());
}

TDaysRecordRead ReadDaysRecord(const std::string& path, const TDaysRecordKey& key) {
    TDaysRecordRead read;
    std::string content;
    if (!nightly::ReadWholeFile(path, content)) {
        // A missing file is not damage: the result stays Missing with an empty Done. errno is read
        // straight after the failed read, before anything else can change it.
        if (errno == ENOENT) return read;
        read.State = TDaysRecordRead::Damaged;
        read.Error = "запись выгруженных дней не читается: " + SystemErrorText(errno);
        return read;
    }
    // Every early return from here on reports Damaged; only the full pass below sets Ok.
    read.State = TDaysRecordRead::Damaged;
    const std::vector<std::string> lines = TextLines(content);
    if (lines.empty() || lines[0] != kRecordHead) {
        // rfind(prefix, 0) is a starts-with test. A head that starts with the record's prefix but
        // differs is another version; anything else is damage.
        read.Error = lines.empty() || lines[0].rfind("trassant-export: выгруженные дни", 0) != 0
                         ? "запись выгруженных дней повреждена"
                         : "запись выгруженных дней другой версии программы";
        return read;
    }
    // The whole record is read before any of it is taken: a line that does
    // not belong makes it damaged rather than half believed.
    bool ended = false, folder = false, selection = false, format = false, trips = false;
    TDaysDone done;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t eq = line.find('=');
        // Without '=', substr(0, npos) gives the whole line and value is empty.
        const std::string name = line.substr(0, eq), value = eq == line.npos ? "" : line.substr(eq + 1);
        std::optional<TDateTime> day;
        if (line == "end") {
            ended = true;
        } else if (ended && !line.empty()) {
            ended = false;
            break;
        } else if (line.empty()) {
            continue;
        } else if (eq == line.npos) {
            // This is only reached before any "end", so the check below reports the record as
            // incomplete.
            break;
        } else if (name == "folder") {
            // Each key field must equal the key. A field that is absent or different leaves its
            // flag false, and the record then counts as another export's. A repeated line's last
            // value wins.
            folder = value == OneLine(key.Folder);
        } else if (name == "selection") {
            selection = value == OneLine(key.Selection);
        } else if (name == "format") {
            format = value == key.Format;
        } else if (name == "trips") {
            trips = value == (key.Trips ? "1" : "0");
        } else if (name == "done-through" && (day = ParseDayText(value))) {
            done.DoneThrough = *day;
        } else if (name == "done" && (day = ParseDayText(value))) {
            done.DoneAfter.insert(*day);
        } else {
            read.Error = "запись выгруженных дней повреждена: строка «" + line + "»";
            return read;
        }
    }
    // "end" last: a record cut short (which the whole write should never
    // leave, but a copy or a disk may) is not taken for a shorter one.
    if (!ended) {
        read.Error = "запись выгруженных дней повреждена: она неполная";
        return read;
    }
    // All four key lines must match; this is checked only after the record proved complete.
    if (!folder || !selection || !format || !trips) {
        read.Error = "запись выгруженных дней принадлежит другой выгрузке";
        return read;
    }
    read.State = TDaysRecordRead::Ok;
    read.Done = done;
    return read;
}

std::string WriteDaysRecord(const std::string& path, const TDaysRecordKey& key,
                            const TDaysDone& done) {
    const std::string nl = nightly::kLineEnd;
    // Folder and selection pass through OneLine here, exactly as ReadDaysRecord compares them, so
    // a name with a line break still matches on read.
    std::string text = std::string(kRecordHead) + nl + "folder=" + OneLine(key.Folder) + nl +
                       "selection=" + OneLine(key.Selection) + nl + "format=" + key.Format + nl +
                       "trips=" + (key.Trips ? "1" : "0") + nl;
    // DoneThrough 0 is left out, and a record without the line reads back as 0.
    if (done.DoneThrough != 0.0) text += "done-through=" + DayText(done.DoneThrough) + nl;
    for (double d : done.DoneAfter)
        text += "done=" + DayText(d) + nl;
    // "end" comes last: ReadDaysRecord takes a record only when it ends with this line.
    text += "end" + nl;
    const std::string folder = ExtractFileDir(path);
    // The state folder may not exist yet on the first run.
    if (!folder.empty() && !ForceDirectories(folder))
        return "не создана папка " + folder + ": " + SystemErrorText(errno);
    // WriteWholeFile leaves errno set on failure, which SystemErrorText turns into the reason.
    if (!nightly::WriteWholeFile(path, text))
        return "не записан файл " + path + ": " + SystemErrorText(errno);
    return {};
}

std::string SetDamagedRecordAside(const std::string& path, std::string& error) {
    // The timestamp names the aside copy. Later tries add "-2", "-3" and so on while the name is
    // taken.
    std::string aside = path + ".damaged-" + ToUtf8(FormatDateTime(u"yyyymmdd-hhnnss", Now()));
    // Two damaged records within a second (a test, a loop) keep both.
    for (int n = 2; FileExists(aside) && n < 100; ++n)
        aside = path + ".damaged-" + ToUtf8(FormatDateTime(u"yyyymmdd-hhnnss", Now())) + "-" +
                std::to_string(n);
    if (!RenameFile(path, aside)) {
        error = "запись " + path + " не отложена: " + SystemErrorText(errno);
        return {};
    }
    return aside;
}

TCatchUpPlan PlanCatchUp(const TDaysDone& done, bool known, TDateTime today, int maxDays) {
    TCatchUpPlan plan;
    const TDateTime yesterday = IncDay(DateOf(today), -1);
    // With no record known, or no unbroken run in it, only yesterday is planned, and not even
    // yesterday if DoneAfter already has it.
    if (!known || done.DoneThrough == 0.0) {
        if (!done.IsDone(yesterday)) plan.Days.push_back(yesterday);
        return plan;
    }
    // For example, today = 20 and maxDays = 7 give oldest = 13. With DoneThrough = 10, days 11 and
    // 12 go to Skipped and 13 to 19 go to Days, except those already done.
    const TDateTime oldest = IncDay(DateOf(today), -maxDays);
    // The loop runs from the day after DoneThrough to yesterday, oldest first; it is empty when
    // DoneThrough is yesterday or later.
    for (TDateTime d = IncDay(done.DoneThrough, 1); d <= yesterday; d = IncDay(d, 1)) {
        if (done.IsDone(d)) continue;
        (d < oldest ? plan.Skipped : plan.Days).push_back(d);
    }
    return plan;
}

namespace {
// The platform lock lives inside the TFileLock, so destroying the TFileLock releases it.
struct TLockHeld final : TFileLock {
    explicit TLockHeld(std::unique_ptr<nightly::TSystemLock> held) : lock(std::move(held)) {}
    std::unique_ptr<nightly::TSystemLock> lock;
};
} // namespace

std::unique_ptr<TFileLock> TFileLock::TryLock(const std::string& path, bool& busy,
                                              std::string& error) {
    // The lock file's folder is made first, as for the record.
    const std::string folder = ExtractFileDir(path);
    if (!folder.empty() && !ForceDirectories(folder)) {
        busy = false;
        error = "не создана папка " + folder + ": " + SystemErrorText(errno);
        return nullptr;
    }
    auto held = nightly::TrySystemLock(path, busy);
    if (!held) {
        // A busy lock is a normal outcome and gets no error text; only a failure to make the file
        // does.
        if (!busy) error = "не создан файл блокировки " + path + ": " + SystemErrorText(errno);
        return nullptr;
    }
    return std::make_unique<TLockHeld>(std::move(held));
}

std::unique_ptr<TFileLock> TFileLock::Lock(const std::string& path, int timeoutMs,
                                           std::string& error) {
    // The loop tries, then sleeps 50 ms. timeoutMs 0 gives one try. timeoutMs 120 gives tries at
    // 0, 50, 100 and 150 ms, then fails.
    for (int waited = 0;; waited += 50) {
        bool busy = false;
        auto lock = TryLock(path, busy, error);
        // A failure that is not "busy" returns at once with TryLock's error.
        if (lock || !busy) return lock;
        if (waited >= timeoutMs) {
            error = "файл " + path + " занят другим процессом";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
