// Panels and pictures, drawn here: a panel fills itself with its colour and
// draws its bevel; a picture is drawn at its top left, at the display's scale.
#include "platform/vcl/ExtCtrls.h"

#include "platform/vcl/windows/Drawn.h"

TPanel::TPanel(TComponent* owner)
    : TWinControl(owner, vcl::CreateControlWindow(vcl::PanelClass(), WS_CLIPCHILDREN,
                                                  WS_EX_CONTROLPARENT)) {
    vcl::ControlHost* host = vcl::ControlHost::Of(this);
    host->paintsBackground = true;
    host->onMessage = vcl::DrawnHere([this](HWND, HDC dc, const RECT& r) {
        FillRect(dc, &r, vcl::BrushOf(Color()));
        RECT edge = r;
        if (bevelOuter_ == bvRaised)
            DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
        else if (bevelOuter_ == bvLowered)
            DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
    });
    SetTabStop(false);
    SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TPanelBevel bevel) {
    bevelOuter_ = bevel;
    if (Handle()) InvalidateRect(Handle(), nullptr, TRUE);
}

void TPanel::SetColor(TColor color) {
    TControl::SetColor(color);
}

TImage::TImage(TComponent* owner)
    : TControl(owner, vcl::CreateControlWindow(vcl::ImageClass(), 0)) {
    vcl::ControlHost::Of(this)->onMessage = vcl::DrawnHere([this](HWND, HDC dc, const RECT& r) {
        FillRect(dc, &r, vcl::BrushOf(vcl::BackgroundBehind(this)));
        const TPicture::Data& picture = picture_.Impl();
        if (!picture.bitmap) return;
        // As large as the display's scale makes the designed picture,
        // smoothed: a picture made for 96 DPI is never drawn blocky.
        const int dpi = vcl::DpiOf(this);
        int width = vcl::ToPixels(picture.width, dpi), height = vcl::ToPixels(picture.height, dpi);
        HBITMAP bitmap = picture.bitmap;
        if (width != picture.width || height != picture.height) {
            bitmap = vcl::ScaledPicture(picture_, width, height);
            if (!bitmap) {
                bitmap = picture.bitmap;
                width = picture.width;
                height = picture.height;
            }
        }
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, bitmap);
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(dc, 0, 0, width, height, source, 0, 0, width, height, blend);
        SelectObject(source, old);
        DeleteDC(source);
    });
    picture_.OnChange = [this] {
        if (Handle()) InvalidateRect(Handle(), nullptr, TRUE);
    };
    SetBounds(0, 0, 105, 105);
}
