// Panels and pictures.
#pragma once

#include "platform/vcl/Controls.h"

enum TPanelBevel { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* owner);
    TPanelBevel BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TPanelBevel bevel);
    void SetColor(TColor color) override;
    bool ClicksOnMouseUp() const override { return true; }

private:
    TPanelBevel bevelOuter_ = bvRaised;
};

// Shows its picture unscaled at the top left of its box.
class TImage : public TControl {
public:
    explicit TImage(TComponent* owner);
    TPicture& Picture() { return picture_; }
    bool ClicksOnMouseUp() const override { return true; }

private:
    TPicture picture_;
};
