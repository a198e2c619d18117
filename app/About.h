// Unit About: the About dialog. It shows the product, the module's description,
// the version read from the program's own version block, the maker's copyright,
// web site and support address.
#pragma once

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TAboutForm : public TForm {
public:
    TPanel* Panel1;
    TImage* Image1;
    TLabel* ProductNameLabel;
    TLabel* VersionNumberLabel;
    TLabel* VersionLabel;
    TPanel* Panel;
    TLabel* CopyRightLabel;
    TLabel* OrvelLabel;
    TLabel* Label2;
    TLabel* EM1Label;
    TButton* OKButton;

    void OrvelLabelMouseEnter(TObject* Sender);
    void OrvelLabelMouseLeave(TObject* Sender);
    void OrvelLabelClick(TObject* Sender);
    void EM1LabelClick(TObject* Sender);

    explicit TAboutForm(TComponent* Owner);

    // "major.minor.release", set once by the constructor.
    char VersionText[20];
};

// The program's version numbers. They start at 0 and only a reading of the
// version block that supplies a number replaces it, so they carry over from
// one opening of the dialog to the next.
extern unsigned int VersionMajor;
extern unsigned int VersionMinor;
extern unsigned int VersionRelease;

// The file whose version block the dialog reads; empty means the program's own
// executable. Tests point it at files of their own.
extern UnicodeString AboutVersionFile;
