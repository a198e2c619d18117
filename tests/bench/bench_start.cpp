// bench_start: how long a dispatcher waits from starting the module to its
// window shown with the vehicle list filled, against a bare window of the same
// toolkit (bench_bare_window: a list of twelve rows and a button, shown at
// once), on Linux and for the Windows build under Wine, with the host already
// running and with no host running. A measuring program run by hand.
//
// Each start is timed from the moment the bench starts the program to the
// later of two things it watches from outside: the program's top-level window
// mapped on the X server (an X server of the bench's own, Xvfb) and the host's
// journal holding the fill's last call (1 + 4 per group + 15 per vehicle of
// the demo fleet). The host is the build's trassant-host with its demo fleet,
// started by the bus (Linux) or by COM (Wine) as a user's first start does,
// or already serving. The starts of each kind alternate with the bare
// window's, so a change in the machine's load moves both; the figures are
// medians.
//
//   bench_start [--runs=7] [--only=linux|windows] [--windows-build=DIR] [--verbose]
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hostapp/FleetStore.h"
#include "tests/e2e/HostProcess.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string Flag(int argc, char** argv, const std::string& name, const std::string& fallback) {
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            return argv[i] + prefix.size();
    return fallback;
}

bool HasFlag(int argc, char** argv, const std::string& name) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] == "--" + name) return true;
    return false;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// ---- Processes ------------------------------------------------------------------

// The bench's environment with `extra` ("NAME=value") put over it.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || x.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Started with its output thrown away (the toolkits' warnings would mix with
// the figures); 0 when it could not be.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const std::vector<std::string> env = EnvironmentWith(extraEnv);
    std::vector<const char*> envp;
    for (const std::string& e : env)
        envp.push_back(e.c_str());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()),
                      const_cast<char**>(envp.data())) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits up to `seconds` for a child; its exit status, or -1 when it is still running.
int WaitChild(pid_t pid, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (Clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int RunToEnd(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
             double seconds = 300) {
    const pid_t pid = Spawn(args, extraEnv);
    if (!pid) return -1;
    const int status = WaitChild(pid, seconds);
    if (status < 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return status;
}

// SIGTERM, as the session's end would; SIGKILL when that is not enough.
void End(pid_t pid) {
    ::kill(pid, SIGTERM);
    if (WaitChild(pid, 10) < 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// ---- The X server and what it maps ---------------------------------------------

class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",     "-displayfd", fd.c_str(), "-screen", "0",
                              "1280x1024x24", "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) !=
            0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        char c;
        std::string number;
        while (pid_ && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_) End(pid_);
    }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

// Top-level windows as the X server maps them. Without a window manager every
// top-level window is a child of the root, so the root's substructure events
// show each one mapped; a window under 150 pixels a side (a tooltip, an input
// method's) is not the one we wait for.
class MapWatch {
public:
    explicit MapWatch(const std::string& display) {
        c_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c_)) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
        ok_ = true;
    }
    ~MapWatch() { xcb_disconnect(c_); }
    bool Ok() const { return ok_; }
    int Fd() const { return xcb_get_file_descriptor(c_); }

    void Arm() {
        Read();
        mapped_.reset();
    }
    // Reads what the server sent; true once a window has been mapped since Arm.
    bool Read() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            const auto now = Clock::now();
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && !mapped_) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (Large(map->window)) mapped_ = now;
            }
            std::free(e);
        }
        return mapped_.has_value();
    }
    Clock::time_point MappedAt() const { return *mapped_; }

private:
    bool Large(xcb_window_t w) {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
        const bool large = g && g->width >= 150 && g->height >= 150;
        std::free(g);
        return large;
    }

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    bool ok_ = false;
    std::optional<Clock::time_point> mapped_;
};

// The host's call journal: a line per call, written as each call is answered.
class JournalWatch {
public:
    explicit JournalWatch(const std::string& path) : path_(path) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const std::string folder = path.substr(0, path.rfind('/'));
        ::inotify_add_watch(fd_, folder.c_str(), IN_MODIFY | IN_CREATE);
    }
    ~JournalWatch() { ::close(fd_); }
    int Fd() const { return fd_; }
    void Drain() {
        char buffer[4096];
        while (::read(fd_, buffer, sizeof buffer) > 0) {
        }
    }
    // Lines in the file now; a new file (a new host's) starts again from 0.
    long Lines() {
        std::FILE* f = std::fopen(path_.c_str(), "rb");
        if (!f) return 0;
        struct stat st {};
        if (::fstat(::fileno(f), &st) == 0 && (st.st_ino != inode_ || st.st_size < offset_)) {
            inode_ = st.st_ino;
            offset_ = 0;
            lines_ = 0;
        }
        std::fseek(f, offset_, SEEK_SET);
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
            lines_ += std::count(buffer, buffer + n, '\n');
            offset_ += static_cast<long>(n);
        }
        std::fclose(f);
        return lines_;
    }

private:
    std::string path_;
    int fd_ = -1;
    ino_t inode_ = 0;
    long offset_ = 0;
    long lines_ = 0;
};

// ---- One start -----------------------------------------------------------------

struct Start {
    double total = 0; // the later of the two, from the program's start
    double mapped = 0;
    double filled = 0; // 0 for the bare window
};

// Starts the program and waits for its window and, with fillCalls > 0, for
// that many new lines in the journal; the program is ended afterwards.
std::optional<Start> TimeStart(const std::vector<std::string>& args,
                               const std::vector<std::string>& env, MapWatch& x,
                               JournalWatch* journal, long fillCalls, double limitSeconds = 60) {
    x.Arm();
    const long before = journal ? journal->Lines() : 0;
    if (journal) journal->Drain();
    const auto t0 = Clock::now();
    const pid_t pid = Spawn(args, env);
    if (!pid) return std::nullopt;
    std::optional<Clock::time_point> filled;
    bool mapped = false;
    while (!(mapped && (fillCalls <= 0 || filled))) {
        pollfd fds[2] = {{x.Fd(), POLLIN, 0}, {journal ? journal->Fd() : -1, POLLIN, 0}};
        ::poll(fds, journal ? 2 : 1, 20);
        mapped = x.Read();
        if (journal && fillCalls > 0 && !filled) {
            journal->Drain();
            if (journal->Lines() - before >= fillCalls) filled = Clock::now();
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "bench_start: %s ended before its window was shown\n",
                         args.back().c_str());
            return std::nullopt;
        }
        if (Clock::now() - t0 > std::chrono::duration<double>(limitSeconds)) {
            std::fprintf(stderr, "bench_start: %s: no %s within %.0f s\n", args.back().c_str(),
                         mapped ? "end of the fill" : "window", limitSeconds);
            End(pid);
            return std::nullopt;
        }
    }
    End(pid);
    Start s;
    s.mapped = Ms(x.MappedAt() - t0);
    s.filled = filled ? Ms(*filled - t0) : 0;
    s.total = std::max(s.mapped, s.filled);
    return s;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Series {
    std::vector<double> total, mapped, filled;
    void Add(const Start& s) {
        total.push_back(s.total);
        mapped.push_back(s.mapped);
        filled.push_back(s.filled);
    }
};

// The fill's host calls for the fleet of that store: the group count, four
// calls per group, fifteen per vehicle.
long FillCalls(const std::string& store) {
    try {
        hostapp::FleetStore fleet(store);
        return 1 + 4 * static_cast<long>(fleet.Groups().size()) +
               15 * static_cast<long>(fleet.Vehicles().size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_start: %s: %s\n", store.c_str(), e.what());
        return 0;
    }
}

// Waits until the journal has been still for `quiet` seconds (a first start
// that makes the demo fleet takes a few seconds).
void WaitJournalQuiet(JournalWatch& journal, double quiet, double limit) {
    const auto end = Clock::now() + std::chrono::duration<double>(limit);
    long lines = journal.Lines();
    auto still = Clock::now();
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long now = journal.Lines();
        if (now != lines) {
            lines = now;
            still = Clock::now();
        } else if (lines > 0 && Clock::now() - still > std::chrono::duration<double>(quiet)) {
            return;
        }
    }
}

struct Figures {
    Series bare, warm, cold;
};

void PrintRun(bool verbose, const char* what, int round, const std::optional<Start>& s) {
    if (!verbose || !s) return;
    std::printf("  %-18s %d: %7.1f ms (window %7.1f, last fill call %7.1f)\n", what, round,
                s->total, s->mapped, s->filled);
    std::fflush(stdout);
}

// ---- Linux ---------------------------------------------------------------------

std::optional<Figures> MeasureLinux(const std::string& display, const std::string& work,
                                    int runs, bool verbose) {
    const std::string bin = std::string(TRASSANT_BENCH_BUILD_DIR) + "/bin/";
    // The daemon's notes on each activation would mix with the figures.
    const int savedError = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    e2e::OwnBus bus(TRASSANT_BENCH_BUS_CONFIG);
    ::dup2(savedError, 2);
    ::close(savedError);
    ::close(null);
    if (!bus.Running()) {
        std::fprintf(stderr, "bench_start: no bus daemon\n");
        return std::nullopt;
    }
    const std::string data = work + "/linux-data";
    const std::string journalPath = work + "/linux-journal.txt";
    ::mkdir(data.c_str(), 0700);
    const std::string runtime = work + "/linux-runtime";
    ::mkdir(runtime.c_str(), 0700);
    if (!e2e::SetHostEnvironment(bus.Option(), data, "--journal " + journalPath)) {
        std::fprintf(stderr, "bench_start: the bus refused the host's environment\n");
        return std::nullopt;
    }
    const std::vector<std::string> env = {"DISPLAY=" + display,
                                          "DBUS_SESSION_BUS_ADDRESS=" + bus.Address(),
                                          "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=xcb"};
    const std::vector<std::string> module = {bin + "trassant-export"};
    const std::vector<std::string> bare = {bin + "bench_bare_window"};
    MapWatch x(display);
    JournalWatch journal(journalPath);
    const auto stopHost = [&] {
        if (const pid_t host = e2e::HostNameOwnerPid(bus.Option())) {
            ::kill(host, SIGTERM);
            e2e::WaitProcessGone(host, 20);
        }
    };

    // The first start makes the demo fleet: not timed.
    std::printf("Linux: a first start, which makes the host's demo fleet...\n");
    std::fflush(stdout);
    TimeStart(module, env, x, nullptr, 0);
    WaitJournalQuiet(journal, 1.0, 60);
    const long fillCalls = FillCalls(data + "/trassant-host/fleet.sqlite");
    if (fillCalls <= 0) return std::nullopt;
    if (journal.Lines() != fillCalls)
        std::fprintf(stderr, "bench_start: the first start made %ld host calls, the fill %ld\n",
                     journal.Lines(), fillCalls);
    TimeStart(bare, env, x, nullptr, 0); // the toolkit's files in the cache

    Figures f;
    for (int round = 1; round <= runs; ++round) {
        stopHost();
        const auto cold = TimeStart(module, env, x, &journal, fillCalls);
        const auto bareStart = TimeStart(bare, env, x, nullptr, 0);
        const auto warm = TimeStart(module, env, x, &journal, fillCalls);
        if (!cold || !bareStart || !warm) return std::nullopt;
        f.cold.Add(*cold);
        f.bare.Add(*bareStart);
        f.warm.Add(*warm);
        PrintRun(verbose, "host not running", round, cold);
        PrintRun(verbose, "bare window", round, bareStart);
        PrintRun(verbose, "host running", round, warm);
    }
    stopHost();
    return f;
}

// ---- Windows under Wine ----------------------------------------------------------

// The ids of the running trassant-host.exe processes of this prefix.
std::vector<pid_t> WineHosts(const std::string& prefix) {
    std::vector<pid_t> hosts;
    DIR* proc = ::opendir("/proc");
    if (!proc) return hosts;
    while (const dirent* e = ::readdir(proc)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream cmd("/proc/" + std::string(e->d_name) + "/cmdline");
        const std::string line((std::istreambuf_iterator<char>(cmd)), {});
        if (line.find("trassant-host.exe") == std::string::npos) continue;
        std::ifstream envFile("/proc/" + std::string(e->d_name) + "/environ");
        const std::string environment((std::istreambuf_iterator<char>(envFile)), {});
        if (environment.find("WINEPREFIX=" + prefix + '\0') != std::string::npos &&
            e2e::ProcessAlive(pid))
            hosts.push_back(pid);
    }
    ::closedir(proc);
    return hosts;
}

bool WaitNoWineHost(const std::string& prefix, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!WineHosts(prefix).empty()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// "Z:\tmp\x" for "/tmp/x": Wine's drive Z: is the root.
std::string WinePath(const std::string& path) {
    std::string p = "Z:" + path;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

std::optional<Figures> MeasureWine(const std::string& display, const std::string& work,
                                   const std::string& build, int runs, bool verbose) {
    const std::string source = TRASSANT_BENCH_SOURCE_DIR;
    const std::string wine = source + "/cmake/wine.sh";
    const std::string prefix = build + "/wine-bench";
    const std::string coldJournal = work + "/wine-journal-cold.txt";
    const std::string warmJournal = work + "/wine-journal-warm.txt";
    std::vector<std::string> env = {"DISPLAY=" + display,
                                    "WINEPREFIX=" + prefix,
                                    "WINEDEBUG=-all",
                                    "WINEDLLOVERRIDES=mscoree,mshtml=",
                                    "LANG=ru_RU.UTF-8",
                                    "LC_ALL=ru_RU.UTF-8",
                                    "TRASSANT_WINE=" + wine,
                                    "TRASSANT_WINE_GRAPHICS=x11"};
    const auto withJournal = [&](const std::string& journal) {
        std::vector<std::string> e = env;
        e.push_back("TRASSANT_HOST_ARGS=--journal " + WinePath(journal));
        return e;
    };
    std::printf("Windows build under Wine: the prefix %s and its wineserver...\n", prefix.c_str());
    std::fflush(stdout);
    if (RunToEnd({"/bin/sh", source + "/cmake/wine-prefix.sh", "up"}, env) != 0) {
        std::fprintf(stderr, "bench_start: the Wine prefix could not be made (see %s.log)\n",
                     prefix.c_str());
        return std::nullopt;
    }
    struct Down {
        std::vector<std::string> args, env;
        ~Down() { RunToEnd(args, env, 60); }
    } down{{"/bin/sh", source + "/cmake/wine-prefix.sh", "down"}, env};
    const std::string bin = build + "/bin/";
    if (RunToEnd({"/bin/sh", wine, bin + "trassant-host.exe", "/RegServer"}, env, 120) != 0) {
        std::fprintf(stderr, "bench_start: trassant-host.exe /RegServer failed\n");
        return std::nullopt;
    }
    const std::vector<std::string> module = {"/bin/sh", wine, bin + "trassant-export.exe"};
    const std::vector<std::string> bare = {"/bin/sh", wine, bin + "bench_bare_window.exe"};
    MapWatch x(display);
    JournalWatch cold(coldJournal), warm(warmJournal);

    std::printf("Windows: a first start, which makes the host's demo fleet...\n");
    std::fflush(stdout);
    TimeStart(module, withJournal(coldJournal), x, nullptr, 0, 120);
    WaitJournalQuiet(cold, 1.0, 120);
    long fillCalls = 0;
    glob_t found{};
    if (::glob((prefix + "/drive_c/users/*/AppData/Local/trassant-host/fleet.sqlite").c_str(), 0,
               nullptr, &found) == 0 &&
        found.gl_pathc > 0)
        fillCalls = FillCalls(found.gl_pathv[0]);
    ::globfree(&found);
    if (fillCalls <= 0) {
        std::fprintf(stderr, "bench_start: the demo fleet of the prefix was not found\n");
        return std::nullopt;
    }
    TimeStart(bare, env, x, nullptr, 0);

    Figures f;
    // No host: each start has COM start one, which ends a moment after the
    // window has gone.
    for (int round = 1; round <= runs; ++round) {
        if (!WaitNoWineHost(prefix, 60)) {
            std::fprintf(stderr, "bench_start: the host under Wine did not end\n");
            return std::nullopt;
        }
        const auto coldStart = TimeStart(module, withJournal(coldJournal), x, &cold, fillCalls);
        const auto bareStart = TimeStart(bare, env, x, nullptr, 0);
        if (!coldStart || !bareStart) return std::nullopt;
        f.cold.Add(*coldStart);
        f.bare.Add(*bareStart);
        PrintRun(verbose, "host not running", round, coldStart);
        PrintRun(verbose, "bare window", round, bareStart);
    }
    if (!WaitNoWineHost(prefix, 60)) return std::nullopt;
    // A host that serves already, as the user's own program does: started
    // by hand, it ends after a few seconds without calls once the bench is done.
    const pid_t host = Spawn({"/bin/sh", wine, bin + "trassant-host.exe", "--idle-exit", "5"},
                             withJournal(warmJournal));
    for (int i = 0; i < 600 && ::access(warmJournal.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    TimeStart(module, withJournal(warmJournal), x, &warm, fillCalls);
    for (int round = 1; round <= runs; ++round) {
        const auto warmStart = TimeStart(module, withJournal(warmJournal), x, &warm, fillCalls);
        const auto bareStart = TimeStart(bare, env, x, nullptr, 0);
        if (!warmStart || !bareStart) break;
        f.warm.Add(*warmStart);
        f.bare.Add(*bareStart);
        PrintRun(verbose, "host running", round, warmStart);
        PrintRun(verbose, "bare window", round, bareStart);
    }
    if (host && WaitChild(host, 30) < 0) End(host);
    if (f.warm.total.size() != static_cast<std::size_t>(runs)) return std::nullopt;
    return f;
}

// ---- The figures -------------------------------------------------------------------

void PrintFigures(const char* system, const Figures& f, double warmGoal, double coldGoal) {
    const double bare = Median(f.bare.total);
    const auto line = [&](const char* what, const Series& s, double goal) {
        const double m = Median(s.total);
        std::printf("  %-18s %7.1f ms  %5.2fx  (goal <= %.1fx%s)   window %7.1f, last fill call "
                    "%7.1f\n",
                    what, m, m / bare, goal, m / bare <= goal ? "" : ", NOT MET",
                    Median(s.mapped), Median(s.filled));
    };
    std::printf("%s\n", system);
    std::printf("  %-18s %7.1f ms\n", "bare window", bare);
    line("host running", f.warm, warmGoal);
    line("host not running", f.cold, coldGoal);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = std::max(1, std::atoi(Flag(argc, argv, "runs", "7").c_str()));
    const std::string only = Flag(argc, argv, "only", "");
    const std::string windowsBuild = Flag(argc, argv, "windows-build", TRASSANT_BENCH_WINDOWS_BUILD);
    const bool verbose = HasFlag(argc, argv, "verbose");

    char folder[] = "/tmp/bench_start.XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string work = folder;
    const std::string loadBefore = LoadAverage();
    std::optional<Figures> linuxFigures, windowsFigures;
    {
        Xvfb server;
        if (server.Display().empty()) {
            std::fprintf(stderr, "bench_start: Xvfb did not start\n");
            return 1;
        }
        if (only.empty() || only == "linux") linuxFigures = MeasureLinux(server.Display(), work, runs, verbose);
        if (only.empty() || only == "windows") {
            if (::access((windowsBuild + "/bin/trassant-export.exe").c_str(), F_OK) == 0)
                windowsFigures = MeasureWine(server.Display(), work, windowsBuild, runs, verbose);
            else
                std::fprintf(stderr, "bench_start: no Windows build in %s (--windows-build=DIR)\n",
                             windowsBuild.c_str());
        }
    }
    std::printf("\nFrom starting the program to its window shown with the list filled, median of "
                "%d (load average before: %s, after: %s)\n",
                runs, loadBefore.c_str(), LoadAverage().c_str());
    if (linuxFigures) PrintFigures("Linux (Qt)", *linuxFigures, 1.5, 2.0);
    if (windowsFigures) PrintFigures("Windows build under Wine (Win32)", *windowsFigures, 1.5, 3.0);
    std::string removeWork = "rm -rf " + work;
    std::system(removeWork.c_str());
    const bool wanted = (only.empty() || only == "linux") == linuxFigures.has_value() &&
                        (only.empty() || only == "windows") == windowsFigures.has_value();
    return wanted ? 0 : 1;
}
