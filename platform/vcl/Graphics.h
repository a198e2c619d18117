// Colours, fonts and pictures of the window layer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Strings.h"

// 0x00BBGGRR, or a system colour (high byte set) that follows the desktop's palette.
using TColor = std::int32_t;
constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clRed = 0x0000FF, clBlue = 0xFF0000,
                 clNavy = 0x800000, clGray = 0x808080;
constexpr TColor clScrollBar = static_cast<TColor>(0xFF000000), clWindow = clScrollBar | 5,
                 clWindowText = clScrollBar | 8, clHighlight = clScrollBar | 13,
                 clHighlightText = clScrollBar | 14, clBtnFace = clScrollBar | 15,
                 clBtnText = clScrollBar | 18, clInfoText = clScrollBar | 23,
                 clInfoBk = clScrollBar | 24, clHotLight = clScrollBar | 26;
constexpr TColor clDefault = 0x20000000;

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// A font as the forms describe it: a face name, a size and a colour. Height is
// in pixels (negative: the character height without the inner leading, as the
// forms store it); Size is in points at 96 dots per inch, so Size 8 is Height -11.
class TFont {
public:
    const UnicodeString& Name() const { return name_; }
    void SetName(const UnicodeString& name);
    int Height() const { return height_; }
    void SetHeight(int height);
    int Size() const;
    void SetSize(int points);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    void Assign(const TFont& other);
    // Called after every change; the owning control applies the font.
    std::function<void()> OnChange;

private:
    void Changed() {
        if (OnChange) OnChange();
    }
    UnicodeString name_ = u"Tahoma";
    int height_ = -11;
    TFontStyles style_ = 0;
    TColor color_ = clWindowText;
};

// A picture loaded from a PNG file (or a resource path ":/...").
class TPicture {
public:
    TPicture();
    ~TPicture();
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // Throws Exception when the file cannot be read as a picture.
    void LoadFromFile(const UnicodeString& fileName);
    int Width() const;
    int Height() const;
    bool Empty() const;

    struct Data;
    Data& Impl() const { return *data_; }
    std::function<void()> OnChange;

private:
    std::unique_ptr<Data> data_;
};

// An icon with several sizes, one image file each.
class TIcon {
public:
    // Throws Exception when the file cannot be read as a picture.
    void AddImageFile(const UnicodeString& fileName);
    const std::vector<UnicodeString>& ImageFiles() const { return files_; }
    bool Empty() const { return files_.empty(); }
    std::function<void()> OnChange;

private:
    std::vector<UnicodeString> files_;
};
