// What every backend's buttons and labels share.
#include "platform/vcl/StdCtrls.h"

#include "platform/vcl/Backend.h"
#include "platform/vcl/Forms.h"

void TButton::Click() {
    // The form's result first, so the handler may still change it.
    if (modalResult_ != 0)
        if (TForm* form = ParentForm()) form->SetModalResult(modalResult_);
    TControl::Click();
}

void TLabel::SetAutoSize(bool value) {
    autoSize_ = value;
    AdjustBounds();
}

void TLabel::AdjustBounds() {
    if (!autoSize_ || !Handle()) return;
    const vcl::TextExtent size = vcl::MeasureText(this, GetText());
    int left = Left();
    if (alignment_ == taRightJustify) left += Width() - size.width;
    SetBounds(left, Top(), size.width, size.height);
    vcl::RedrawControl(this);
}
