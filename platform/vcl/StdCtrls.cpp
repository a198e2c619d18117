// What every backend's buttons and labels share.
#include "platform/vcl/StdCtrls.h"

#include <algorithm>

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

void TLabel::SetEllipsisPosition(TEllipsisPosition value) {
    ellipsis_ = value;
    AdjustBounds();
}

namespace {

// The width a label that starts at `left` may take in its parent: up to the
// parent's inner edge. A group box's frame is two lines inside its edge, on
// either system.
int RoomIn(const TWinControl* parent, int left) {
    const int frame = dynamic_cast<const TGroupBox*>(parent) ? 2 : 0;
    return std::max(parent->ClientWidth() - frame - left, 0);
}

} // namespace

void TLabel::AdjustBounds() {
    if (!autoSize_ || !Handle()) return;
    const vcl::TextExtent size = vcl::MeasureText(this, GetText());
    int width = size.width;
    if (ellipsis_ == epEndEllipsis && Parent() && alignment_ != taRightJustify)
        width = std::min(width, RoomIn(Parent(), Left()));
    int left = Left();
    if (alignment_ == taRightJustify) left += Width() - width;
    SetBounds(left, Top(), width, size.height);
    cut_ = width < size.width;
    ShowCut(cut_);
    vcl::RedrawControl(this);
}
