// The About dialog's fixture: program files with version blocks of the test's
// own in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/About.h"
#include "platform/win/Files.h"
#include "platform/win/VersionBlock.h"
#include "tests/app/ProgramFile.h"
#include "tests/support/TempFolder.h"

namespace apptest {

inline versionblock::Contents Block(std::u16string fileVersion, std::uint16_t language = 0x0419,
                                    std::uint16_t codePage = 0x04E3) {
    versionblock::Contents c;
    c.translations = {{language, codePage}};
    c.strings = {{u"ProductName", u"Трассант"}, {u"FileVersion", std::move(fileVersion)}};
    return c;
}

class About : public ::testing::Test {
protected:
    void TearDown() override { AboutVersionFile.clear(); }

    // A program file with the given block; without one, a file with no block.
    std::string FileWith(const std::optional<versionblock::Contents>& contents) {
        return WriteProgramFile(Dir() + PathDelim + "program" + std::to_string(++files_), contents);
    }
    std::string Dir() const { return folder_.Utf8(); }

    testsupport::TempFolder folder_{"about"};
    int files_ = 0;
};

inline std::string Caption(TControl* c) {
    return ToUtf8(c->Caption());
}

} // namespace apptest
