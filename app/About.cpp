/*
 * Builds the About dialog in code and fills its version label from a file's version resource. The
 * constructor lays out the logo, two panels of labels and an OK button. It then calls ReadVersion,
 * which finds the first translation's FileVersion string and passes it to TakeFileVersion. That
 * function updates the shared VersionMajor, VersionMinor and VersionRelease only when the result
 * fits VersionText. The constructor then formats them into VersionText, which the mail link later
 * puts in its subject, and both link labels hand their target to the shell.
 */
#include "app/About.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/Shell.h"
#include "platform/win/Version.h"

unsigned int VersionMajor = 0;
unsigned int VersionMinor = 0;
unsigned int VersionRelease = 0;
UnicodeString AboutVersionFile;

namespace {

const char16_t CopyRightText[] = u"© Трассант, 2010. Все права защищены.";
const char MakerSite[] = "http://www.example.org";
const char SupportEmail[] = "support@example.org";
const char LogoFile[] = ":/app/Logo.png";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Takes up to three numbers "major.minor.release" from the start of the text:
// each number read replaces its unit-level number, and reading stops at the
// first character that does not fit (a comma, a fourth part, the end). A
// number too big for 32 bits does not fit either. Numbers that would not fit
// VersionText (19 characters) are not taken at all, so the dialog never shows
// a version cut short.
void TakeFileVersion(const char* text) {
    // Starting from the current values lets a short text change only its leading parts: with 1.1.7
    // held, "5.2" gives 5.2.7.
    unsigned int numbers[3] = {VersionMajor, VersionMinor, VersionRelease};
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (*p != '.') break;
            ++p;
        }
        if (!IsDigit(*p)) break;
        std::uint64_t n = 0;
        for (; IsDigit(*p) && n <= UINT_MAX; ++p)
            n = n * 10 + unsigned(*p - '0');
        if (n > UINT_MAX) break;
        numbers[i] = static_cast<unsigned int>(n);
    }
    // Forty bytes hold three 10-digit numbers, two dots and the terminator, so snprintf never
    // truncates here.
    char formatted[40];
    const int length =
        std::snprintf(formatted, sizeof formatted, "%u.%u.%u", numbers[0], numbers[1], numbers[2]);
    // VersionText has 20 bytes, so at most 19 characters pass; 4294967295.4294967295.0 is 23
    // characters and leaves all three globals unchanged.
    if (length < 0 || length >= int(sizeof(TAboutForm::VersionText))) return;
    VersionMajor = numbers[0];
    VersionMinor = numbers[1];
    VersionRelease = numbers[2];
}

// Reads "\StringFileInfo\<translation>\FileVersion" of the version block. Any
// step that finds nothing leaves the numbers as they are; nothing is reported.
void ReadVersion() {
    // An empty AboutVersionFile falls back to the running executable's name.
    const std::string file =
        ToUtf8(AboutVersionFile.empty() ? Application->ExeName() : AboutVersionFile);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
    if (size == 0) return;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(file.c_str(), handle, size, block.data())) return;

    void* value = nullptr;
    UINT length = 0;
    // Four bytes are one language and code page pair; only the first pair listed is used.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return;
    struct {
        WORD language;
        WORD codePage;
    } translation;
    // The copy reads the two WORDs straight from the block without assuming the pointer is aligned
    // for the struct.
    std::memcpy(&translation, value, sizeof translation);

    char path[64];
    // Language sits in the high 16 bits and code page in the low ones, so 0x0419 and 0x04E3 give
    // "\StringFileInfo\041904E3\FileVersion".
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%08X\\FileVersion",
                  (unsigned(translation.language) << 16) | translation.codePage);
    if (VerQueryValueA(block.data(), path, &value, &length) && length > 0)
        TakeFileVersion(static_cast<const char*>(value));
}

TLabel* NewLabel(TComponent* owner, TWinControl* parent, const char16_t* name, int left, int top,
                 const UnicodeString& caption) {
    auto* label = new TLabel(owner);
    label->SetName(name);
    label->SetParent(parent);
    // The label keeps its own width and height; only its position is set here.
    label->SetBounds(left, top, label->Width(), label->Height());
    label->SetCaption(caption);
    return label;
}

// The caller passes the whole font at once, so every label styled this way drops the form's Tahoma
// setting.
void SetFont(TLabel* label, const char16_t* name, int height, TFontStyles style, TColor color) {
    label->Font().SetName(name);
    label->Font().SetHeight(height);
    label->Font().SetStyle(style);
    label->Font().SetColor(color);
}

} // namespace

TAboutForm::TAboutForm(TComponent* Owner) : TForm(Owner) {
    SetName(u"AboutForm");
    SetCaption(u"О программе");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(339);
    SetClientHeight(248);
    Font().SetName(u"Tahoma");
    Font().SetHeight(-11);

    Panel1 = new TPanel(this);
    Panel1->SetName(u"Panel1");
    Panel1->SetParent(this);
    Panel1->SetBounds(0, 0, 339, 82);
    Panel1->SetColor(clWindow);
    Panel1->SetBevelOuter(bvNone);

    Image1 = new TImage(this);
    Image1->SetName(u"Image1");
    Image1->SetParent(Panel1);
    Image1->SetBounds(2, 9, 53, 54);
    Image1->Picture().LoadFromFile(FromUtf8(LogoFile));

    ProductNameLabel = NewLabel(this, Panel1, u"ProductNameLabel", 56, 9, u" Трассант");
    SetFont(ProductNameLabel, u"Impact", -29, 0, clWindowText);

    VersionNumberLabel =
        NewLabel(this, Panel1, u"VersionNumberLabel", 59, 40, u"Модуль выгрузки треков");
    SetFont(VersionNumberLabel, u"MS Sans Serif", -11, fsBold, clWindowText);

    // Right-aligned: the right edge stays at 330 and the text grows to the left.
    VersionLabel = new TLabel(this);
    VersionLabel->SetName(u"VersionLabel");
    VersionLabel->SetParent(Panel1);
    VersionLabel->SetAlignment(taRightJustify);
    SetFont(VersionLabel, u"MS Sans Serif", -11, fsBold, clWindowText);
    VersionLabel->SetBounds(330 - VersionLabel->Width(), 40, VersionLabel->Width(),
                            VersionLabel->Height());

    Panel = new TPanel(this);
    Panel->SetName(u"Panel");
    Panel->SetParent(this);
    Panel->SetBounds(0, 82, 339, 128);

    CopyRightLabel = NewLabel(this, Panel, u"CopyRightLabel", 8, 8, CopyRightText);

    OrvelLabel = NewLabel(this, Panel, u"OrvelLabel", 8, 40, FromUtf8(MakerSite));
    SetFont(OrvelLabel, u"MS Sans Serif", -11, 0, clHotLight);
    OrvelLabel->SetCursor(crHandPoint);
    // The lambdas bind the events to this form's handlers; only the site label gets the hover
    // handlers.
    OrvelLabel->OnMouseEnter = [this](TObject* s) { OrvelLabelMouseEnter(s); };
    OrvelLabel->OnMouseLeave = [this](TObject* s) { OrvelLabelMouseLeave(s); };
    OrvelLabel->OnClick = [this](TObject* s) { OrvelLabelClick(s); };
    // A listener hears where the link goes, not just an address.
    OrvelLabel->SetAccessibleName(u"Сайт разработчика: " + FromUtf8(MakerSite));

    Label2 = NewLabel(this, Panel, u"Label2", 8, 68, u"e-mail:");

    EM1Label = NewLabel(this, Panel, u"EM1Label", 44, 68, FromUtf8(SupportEmail));
    SetFont(EM1Label, u"MS Sans Serif", -11, 0, clHotLight);
    EM1Label->SetCursor(crHandPoint);
    EM1Label->OnClick = [this](TObject* s) { EM1LabelClick(s); };
    EM1Label->SetAccessibleName(u"Написать в поддержку: " + FromUtf8(SupportEmail));

    OKButton = new TButton(this);
    OKButton->SetName(u"OKButton");
    OKButton->SetParent(this);
    OKButton->SetBounds(247, 216, 80, 25);
    OKButton->SetCaption(u"OK");
    // Default and Cancel together make both Enter and Esc close the dialog with mrOk.
    OKButton->SetDefault(true);
    OKButton->SetCancel(true);
    OKButton->SetModalResult(mrOk);

    // ReadVersion must run before VersionText is formatted, and TakeFileVersion's length check
    // guarantees the snprintf below fits.
    ReadVersion();
    std::snprintf(VersionText, sizeof VersionText, "%u.%u.%u", VersionMajor, VersionMinor,
                  VersionRelease);
    VersionLabel->SetCaption(FromUtf8(std::string("Версия ") + VersionText));
}

void TAboutForm::OrvelLabelMouseEnter(TObject* Sender) {
    // A sender that is not a label is ignored.
    if (auto* label = dynamic_cast<TLabel*>(Sender)) {
        label->Font().SetColor(clBlue);
        label->Font().SetStyle(label->Font().Style() | fsUnderline);
    }
}

void TAboutForm::OrvelLabelMouseLeave(TObject* Sender) {
    if (auto* label = dynamic_cast<TLabel*>(Sender)) {
        label->Font().SetColor(clHotLight);
        label->Font().SetStyle(label->Font().Style() & ~TFontStyles(fsUnderline));
    }
}

void TAboutForm::OrvelLabelClick(TObject*) {
    // The shell opens the address with its registered handler; the result is not checked.
    ShellExecuteA(Handle(), nullptr, MakerSite, nullptr, nullptr, SW_SHOWNORMAL);
}

void TAboutForm::EM1LabelClick(TObject*) {
    // Passed as it is: the spaces, the quotes and the Cyrillic subject are not
    // percent-encoded; the mail program takes them so.
    const std::string link = std::string("mailto:") + SupportEmail + "?subject=" + '"' +
                             "Трассант - Отчеты v" + VersionText + '"';
    // VersionText was filled by the constructor, so the subject carries the version the dialog
    // shows.
    ShellExecuteA(Handle(), nullptr, link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
