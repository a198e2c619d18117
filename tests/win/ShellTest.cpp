// ShellExecuteA hands its text to the opener as one argument, unchanged, with
// no shell in between. A recording script stands in for xdg-open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Shell.h"

namespace {

namespace fs = std::filesystem;

class Opener : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so name then holds the created folder.
        char name[] = "/tmp/trassant-shell-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        // Writes the argument count, the working folder, then each argument
        // ended by a NUL, and renames the file into place when done.
        const std::string script = dir_ + "/opener";
        // Quoting "$a" and ending each argument with a NUL keeps spaces, quotes, tabs and
        // backslashes inside an argument intact, which lets Wait split them apart.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "out='"
                              << dir_
                              << "/record'\n"
                                 "{ printf '%s\\n' \"$#\"; pwd; for a in \"$@\"; do printf '%s\\0' "
                                 "\"$a\"; done; } > \"$out.tmp\"\n"
                                 "mv \"$out.tmp\" \"$out\"\n";
        // owner_all sets the owner's read, write and execute bits, so the opener can run the
        // script.
        fs::permissions(script, fs::perms::owner_all);
        // From here on ShellExecuteA runs this script; TearDown passes "" to undo it before the
        // folder is removed.
        SetShellOpener(script);
    }
    void TearDown() override {
        SetShellOpener("");
        fs::remove_all(dir_);
    }

    struct Record {
        int count = -1;
        std::string folder;
        std::vector<std::string> args;
    };
    // The opener runs detached; give it a bounded time to write its record.
    Record Wait() {
        const fs::path path = dir_ + "/record";
        // Polls every 10 ms for up to 20 seconds, so a slow start does not fail the test and a
        // missing record does not hang it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Record r;
        std::ifstream in(path, std::ios::binary);
        // With no record, count stays -1 and args stays empty, so the expectations fail instead of
        // blocking.
        if (!in) return r;
        std::string line;
        std::getline(in, line);
        r.count = std::stoi(line);
        std::getline(in, r.folder);
        std::string arg;
        while (std::getline(in, arg, '\0'))
            r.args.push_back(arg);
        // Removing the record lets the next case in a loop wait for a fresh one rather than
        // reading the old one.
        fs::remove(path);
        return r;
    }

    std::string dir_;
};

bool Succeeded(HINSTANCE h) {
    // ShellExecuteA reports success with a value above 32 and failure with 32 or less.
    return reinterpret_cast<std::intptr_t>(h) > 32;
}

TEST_F(Opener, PassesTheTextAsOneArgumentUnchanged) {
    struct Case {
        const char* verb;
        std::string text;
        std::string arrives;
    };
    const std::string mailto = "mailto:support@example.org?subject=\"Трассант - Отчеты v1.0.0\"";
    const Case cases[] = {
        {nullptr, "http://www.example.org", "http://www.example.org"},
        {"open", mailto, mailto},
        {"", "a b\tc  'single' \"double\" \\back", "a b\tc  'single' \"double\" \\back"},
        {nullptr, "$(touch pwned); `id` | cat & echo *; >x <y",
         "$(touch pwned); `id` | cat & echo *; >x <y"},
        {nullptr, "Ёлки-палки ёжик", "Ёлки-палки ёжик"},
        // A leading dash would be an option of the opener; as a path it is the same file.
        {nullptr, "--help", "./--help"},
    };
    // Each case waits for its own record before the next call starts, so records never mix.
    for (const Case& c : cases) {
        EXPECT_TRUE(Succeeded(
            ShellExecuteA(nullptr, c.verb, c.text.c_str(), nullptr, nullptr, SW_SHOWNORMAL)))
            << c.text;
        const Record r = Wait();
        EXPECT_EQ(r.count, 1) << c.text;
        ASSERT_EQ(r.args.size(), 1u) << c.text;
        EXPECT_EQ(r.args[0], c.arrives);
    }
    // The $(touch pwned) text must not have run a shell, neither in dir_ nor in the test's current
    // folder.
    EXPECT_FALSE(fs::exists(dir_ + "/pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(Opener, RunsInTheGivenFolder) {
    // A space and Cyrillic letters in the folder name check that the folder reaches the opener
    // whole.
    const std::string folder = dir_ + "/рабочая папка";
    fs::create_directory(folder);
    ASSERT_TRUE(Succeeded(ShellExecuteA(nullptr, "open", "http://www.example.org", nullptr,
                                        folder.c_str(), SW_SHOWNORMAL)));
    // The script's pwd line must equal the folder given as the fifth argument.
    EXPECT_EQ(Wait().folder, folder);
}

TEST_F(Opener, FailuresAreReportedAsResultsUpTo32) {
    // The verb "print" gives SE_ERR_NOASSOC, and an empty or null file gives SE_ERR_FNF.
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(ShellExecuteA(
                  nullptr, "print", "http://www.example.org", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(
                  ShellExecuteA(nullptr, nullptr, "", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_FNF);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(
                  ShellExecuteA(nullptr, nullptr, nullptr, nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_FNF);
    // An opener that does not exist must also come back as a failure.
    SetShellOpener(dir_ + "/no-such-opener");
    EXPECT_FALSE(Succeeded(ShellExecuteA(nullptr, nullptr, "http://www.example.org", nullptr,
                                         nullptr, SW_SHOWNORMAL)));
    // None of these ran the recording opener.
    EXPECT_FALSE(fs::exists(dir_ + "/record"));
}

} // namespace
