// Fonts as the forms describe them; the same on every backend.
#include "platform/vcl/Graphics.h"

#include <cmath>

void TFont::SetName(const UnicodeString& name) {
    name_ = name;
    Changed();
}

void TFont::SetHeight(int height) {
    height_ = height;
    Changed();
}

int TFont::Size() const {
    // Converts pixels to points at 96 dpi, ignoring the sign. For example, height -11 gives 8.25,
    // which rounds to 8.
    return static_cast<int>(std::lround(std::abs(height_) * 72.0 / 96.0));
}

void TFont::SetSize(int points) {
    // 8 points gives 10.67, which rounds to 11, stored as -11 (negative, the forms' convention).
    height_ = -static_cast<int>(std::lround(points * 96.0 / 72.0));
    Changed();
}

void TFont::SetStyle(TFontStyles style) {
    style_ = style;
    Changed();
}

void TFont::SetColor(TColor color) {
    color_ = color;
    Changed();
}

// Copies the four fields and then fires OnChange once; OnChange itself is not copied.
void TFont::Assign(const TFont& other) {
    name_ = other.name_;
    height_ = other.height_;
    style_ = other.style_;
    color_ = other.color_;
    Changed();
}
