// The About dialog's links open what they show with the user's opener, caught
// here by the layer's opener setting (xdg-open's stand-in), which only the
// Linux layer has: on Windows the system hands them to the user's browser and
// mail program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/About.h"
#include "platform/win/Shell.h"
#include "tests/app/AboutFixture.h"
#include "tests/support/vcl/Testing.h"

namespace {

namespace fs = std::filesystem;
using namespace apptest;

class AboutLinks : public About {
protected:
    void SetUp() override {
        dir_ = Dir();
        const std::string script = dir_ + "/opener";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "printf '%s' \"$#:$1\" > '"
                              << dir_
                              << "/record.tmp'\n"
                                 "mv '"
                              << dir_ << "/record.tmp' '" << dir_ << "/record'\n";
        fs::permissions(script, fs::perms::owner_all);
        SetShellOpener(script);
    }
    void TearDown() override {
        SetShellOpener("");
        About::TearDown();
    }
    // What the opener was given: "count:first argument"; empty after 20 s.
    std::string Opened() {
        const fs::path record = dir_ + "/record";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(record);
        return text;
    }

    std::string dir_;
};

TEST_F(AboutLinks, ClicksOpenTheSiteAndTheMailLinkWithTheVersion) {
    AboutVersionFile = FromUtf8(FileWith(Block(u"1.0")));
    VersionMajor = VersionMinor = VersionRelease = 0;
    TObjectPtr<TAboutForm> form(new TAboutForm(Application));
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));

    vcltest::ClickControl(form->EM1Label);
    EXPECT_EQ(Opened(), "1:mailto:support@example.org?subject=\"Трассант - Отчеты v1.0.0\"");
    vcltest::ClickControl(form->OrvelLabel);
    EXPECT_EQ(Opened(), "1:" + Caption(form->OrvelLabel));
    EXPECT_EQ(Caption(form->OrvelLabel), "http://www.example.org");
    EXPECT_EQ(Caption(form->EM1Label), "support@example.org");
    form->Hide();
}

} // namespace
