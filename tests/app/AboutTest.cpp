// The About dialog: the version read from a file's version block, the hover
// effect and the keys that close it (its links: linux/AboutLinksTest.cpp).
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/About.h"
#include "app/Main.h"
#include "platform/win/Version.h"
#include "platform/win/VersionBlock.h"
#include "tests/app/AboutFixture.h"
#include "tests/support/vcl/Testing.h"

namespace {

using namespace apptest;

TEST_F(About, VersionFromTheBlockCarriesOverBetweenOpenings) {
    struct Case {
        const char* what;
        std::optional<versionblock::Contents> block;
        std::optional<std::array<unsigned, 3>> start; // the numbers before opening; none: as left
        const char* expected;
    };
    using N = std::array<unsigned, 3>;
    versionblock::Contents noTranslation = Block(u"9.9.9");
    noTranslation.translations.clear();
    versionblock::Contents noFileVersion = Block(u"");
    noFileVersion.strings.pop_back();
    const Case cases[] = {
        {"no block at all", std::nullopt, N{0, 0, 0}, "0.0.0"},
        {"1.0", Block(u"1.0"), N{0, 0, 0}, "1.0.0"},
        {"2.5.7.123: the fourth part is ignored", Block(u"2.5.7.123"), N{0, 0, 0}, "2.5.7"},
        {"1,0,0,0: only the major number is read", Block(u"1,0,0,0"), N{2, 5, 7}, "1.5.7"},
        {"no block: the numbers of the last opening stay", std::nullopt, std::nullopt, "1.5.7"},
        {"no translation", noTranslation, std::nullopt, "1.5.7"},
        {"the table of the block's own translation", Block(u"3.1", 0x0409, 0x04B0), std::nullopt,
         "3.1.7"},
        {"no FileVersion", noFileVersion, std::nullopt, "3.1.7"},
        {"text without numbers", Block(u"v4.0"), std::nullopt, "3.1.7"},
        {"numbers too long for VersionText", Block(u"4000000000.4000000000.1"), std::nullopt,
         "3.1.7"},
        {"a number beyond 32 bits ends the reading", Block(u"5.99999999999"), std::nullopt,
         "5.1.7"},
    };
    for (const Case& c : cases) {
        if (c.start) {
            VersionMajor = (*c.start)[0];
            VersionMinor = (*c.start)[1];
            VersionRelease = (*c.start)[2];
        }
        AboutVersionFile = FromUtf8(FileWith(c.block));
        TObjectPtr<TAboutForm> form(new TAboutForm(Application));
        EXPECT_STREQ(form->VersionText, c.expected) << c.what;
        EXPECT_EQ(Caption(form->VersionLabel), std::string("Версия ") + c.expected) << c.what;
        // Grows to the left: the right edge stays where the layout puts it.
        EXPECT_EQ(form->VersionLabel->Left() + form->VersionLabel->Width(), 330) << c.what;
    }
}

// The program's own executable carries the block the build put in it.
TEST_F(About, TheProgramsOwnBlockGivesVersion100) {
    const std::string program = BuiltProgram("trassant-export");
    const DWORD size = GetFileVersionInfoSizeA(program.c_str(), nullptr);
    ASSERT_GT(size, 0u) << program;
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(program.c_str(), 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    const auto* t = static_cast<const unsigned char*>(value);
    EXPECT_EQ(t[0] | t[1] << 8, 0x0419);
    EXPECT_EQ(t[2] | t[3] << 8, 0x04E3);
    ASSERT_TRUE(
        VerQueryValueA(block.data(), "\\StringFileInfo\\041904E3\\FileVersion", &value, &length));
    EXPECT_STREQ(static_cast<const char*>(value), "1.0");

    VersionMajor = VersionMinor = VersionRelease = 0; // as at the start of a run
    AboutVersionFile = FromUtf8(program);
    TObjectPtr<TAboutForm> form(new TAboutForm(Application));
    EXPECT_STREQ(form->VersionText, "1.0.0");
    EXPECT_EQ(Caption(form->VersionLabel), "Версия 1.0.0");
}

TEST_F(About, HoverUnderlinesTheWebLinkOnly) {
    TObjectPtr<TAboutForm> form(new TAboutForm(Application));
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    TFont& web = form->OrvelLabel->Font();
    TFont& mail = form->EM1Label->Font();
    ASSERT_EQ(web.Color(), clHotLight);
    web.SetStyle(fsItalic); // another style flag, which the hover must keep

    vcltest::HoverControl(form->OrvelLabel, true);
    EXPECT_EQ(web.Color(), TColor(0xFF0000)); // red 0, green 0, blue 255
    EXPECT_EQ(web.Style(), TFontStyles(fsItalic | fsUnderline));
    vcltest::HoverControl(form->OrvelLabel, false);
    EXPECT_EQ(web.Color(), clHotLight);
    EXPECT_EQ(web.Style(), TFontStyles(fsItalic));

    vcltest::HoverControl(form->EM1Label, true);
    EXPECT_EQ(mail.Color(), clHotLight);
    EXPECT_EQ(mail.Style(), TFontStyles(0));
    vcltest::HoverControl(form->EM1Label, false);
    form->Hide();
}

// The keys reach the dialog as the user presses them: at the focused OK button,
// which takes Enter as the default button and passes Esc on to the dialog.
TEST_F(About, EnterAndEscCloseTheDialog) {
    for (vcltest::Key key : {vcltest::Key::Return, vcltest::Key::Escape}) {
        SCOPED_TRACE(key == vcltest::Key::Return ? "Enter" : "Esc");
        TObjectPtr<TAboutForm> form(new TAboutForm(Application));
        TAboutForm* f = form.get();
        bool active = false, okFocused = false, delivered = false;
        vcltest::WhenLoopRuns([&] {
            active = vcltest::WaitUntilActive(f);
            okFocused = f->OKButton->Focused();
            delivered = vcltest::PressKeyOnFocus(key);
            if (f->ModalResult() == mrNone) f->Close(); // a key that did not close: no hang
        });
        EXPECT_EQ(form->ShowModal(), mrOk);
        EXPECT_TRUE(active);
        EXPECT_TRUE(okFocused);
        EXPECT_TRUE(delivered);
        EXPECT_FALSE(form->Visible());
    }
}

// The main window's button: a new dialog owned by the application on every
// click, gone once it closes. The second one reads the version again and
// carries nothing over from the first (which the test marks).
TEST_F(About, EachClickOfTheButtonOpensAFreshDialog) {
    TObjectPtr<TFormReport> window(new TFormReport(Application));
    const int before = Application->ComponentCount();
    VersionMajor = VersionMinor = VersionRelease = 0;
    const std::u16string versions[] = {u"1.0", u"2.5.7"};
    struct Seen {
        bool found = false;
        std::string version, caption;
    } seen[2];
    for (int click = 0; click < 2; ++click) {
        AboutVersionFile = FromUtf8(FileWith(Block(versions[click])));
        vcltest::WhenLoopRuns([&, click] {
            auto* about = dynamic_cast<TAboutForm*>(
                Application->Components(Application->ComponentCount() - 1));
            if (!about) return; // the check below fails; the loop would wait: no box to close
            seen[click] = {true, about->VersionText, Caption(about)};
            about->SetCaption(u"помечен"); // a dialog kept for the next click would keep this
            vcltest::PressKey(about, vcltest::Key::Escape);
        });
        window->btnAboutClick(window->btnAbout);
        EXPECT_EQ(Application->ComponentCount(), before);
    }
    ASSERT_TRUE(seen[0].found);
    ASSERT_TRUE(seen[1].found);
    EXPECT_EQ(seen[0].version, "1.0.0");
    EXPECT_EQ(seen[1].version, "2.5.7");
    EXPECT_EQ(seen[1].caption, "О программе");
}

TEST_F(About, Layout) {
    TObjectPtr<TAboutForm> form(new TAboutForm(Application));
    EXPECT_EQ(Caption(form.get()), "О программе");
    EXPECT_EQ(form->ClientWidth(), 339);
    EXPECT_EQ(form->ClientHeight(), 248);
    EXPECT_EQ(form->BorderStyle(), bsDialog);
    EXPECT_EQ(form->Position(), poScreenCenter);
    struct Place {
        TControl* control;
        TWinControl* parent;
        int left, top, width, height; // -1: sized by its text
    };
    const Place places[] = {
        {form->Panel1, form.get(), 0, 0, 339, 82},
        {form->Image1, form->Panel1, 2, 9, 53, 54},
        {form->ProductNameLabel, form->Panel1, 56, 9, -1, -1},
        {form->VersionNumberLabel, form->Panel1, 59, 40, -1, -1},
        {form->Panel, form.get(), 0, 82, 339, 128},
        {form->CopyRightLabel, form->Panel, 8, 8, -1, -1},
        {form->OrvelLabel, form->Panel, 8, 40, -1, -1},
        {form->Label2, form->Panel, 8, 68, -1, -1},
        {form->EM1Label, form->Panel, 44, 68, -1, -1},
        {form->OKButton, form.get(), 247, 216, 80, 25},
    };
    for (const Place& p : places) {
        const std::string name = ToUtf8(p.control->Name()) + " " + Caption(p.control);
        EXPECT_EQ(p.control->Parent(), p.parent) << name;
        EXPECT_EQ(p.control->Left(), p.left) << name;
        EXPECT_EQ(p.control->Top(), p.top) << name;
        if (p.width >= 0) {
            EXPECT_EQ(p.control->Width(), p.width) << name;
        }
        if (p.height >= 0) {
            EXPECT_EQ(p.control->Height(), p.height) << name;
        }
    }
    EXPECT_EQ(form->Panel1->Color(), clWindow);
    EXPECT_EQ(form->Panel1->BevelOuter(), bvNone);
    EXPECT_EQ(form->Panel->BevelOuter(), bvRaised);
    EXPECT_EQ(form->Image1->Picture().Width(), 47);
    EXPECT_EQ(form->Image1->Picture().Height(), 48);
    EXPECT_EQ(Caption(form->ProductNameLabel), " Трассант");
    EXPECT_EQ(form->ProductNameLabel->Font().Height(), -29);
    EXPECT_EQ(Caption(form->VersionNumberLabel), "Модуль выгрузки треков");
    EXPECT_EQ(form->VersionNumberLabel->Font().Style(), TFontStyles(fsBold));
    EXPECT_EQ(form->VersionLabel->Alignment(), taRightJustify);
    EXPECT_EQ(form->OrvelLabel->Cursor(), crHandPoint);
    EXPECT_EQ(form->EM1Label->Cursor(), crHandPoint);
    EXPECT_TRUE(form->OKButton->Default());
    EXPECT_TRUE(form->OKButton->Cancel());
    EXPECT_EQ(form->OKButton->ModalResult(), mrOk);
    // Cyrillic is drawn with real letters, whichever face stands in for the design's.
    EXPECT_TRUE(vcltest::DrawsCyrillic(form->ProductNameLabel));
    EXPECT_TRUE(vcltest::DrawsCyrillic(form->CopyRightLabel));
}

} // namespace
