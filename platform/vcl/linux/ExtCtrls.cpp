/*
 * Implements the panel on a QFrame and the image on a QLabel. The panel's bevel maps to a frame
 * style, and its colour always fills the background. The image shows its picture's pixmap again
 * each time the picture reports a change.
 */
#include "platform/vcl/ExtCtrls.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>

#include "platform/vcl/linux/QtBridge.h"

TPanel::TPanel(TComponent* owner) : TWinControl(owner, new QFrame) {
    // A panel never takes focus; it starts with a raised bevel and a 185×41 size.
    Handle()->setFocusPolicy(Qt::NoFocus);
    SetBevelOuter(bvRaised);
    SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TPanelBevel bevel) {
    bevelOuter_ = bevel;
    auto* f = static_cast<QFrame*>(Handle());
    if (!f) return;
    switch (bevel) {
    case bvNone:
        f->setFrameStyle(QFrame::NoFrame);
        break;
    case bvLowered:
        f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    case bvRaised:
        f->setFrameStyle(QFrame::Panel | QFrame::Raised);
        break;
    }
    // Every bevel gets a one-pixel line; with bvNone there is no frame, so it draws nothing.
    f->setLineWidth(1);
}

void TPanel::SetColor(TColor color) {
    TControl::SetColor(color);
    // Turns background filling on even for clBtnFace and clDefault, which ApplyBackground leaves
    // untouched.
    if (Handle()) Handle()->setAutoFillBackground(true);
}

TImage::TImage(TComponent* owner) : TControl(owner, new QLabel) {
    auto* l = static_cast<QLabel*>(Handle());
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setScaledContents(false);
    l->setFocusPolicy(Qt::NoFocus);
    // Copies the loaded pixmap into the label unscaled; nothing is drawn if the widget is gone.
    picture_.OnChange = [this] {
        if (auto* label = static_cast<QLabel*>(Handle())) label->setPixmap(picture_.Impl().pixmap);
    };
    SetBounds(0, 0, 105, 105);
}
