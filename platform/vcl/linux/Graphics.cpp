/*
 * Implements pictures and icons by loading files through QPixmap, and converts TColor, TFont and
 * TIcon into Qt's colour, font and icon. ApplyFont and ApplyBackground write the converted values
 * into a widget's font and palette.
 */
#include "platform/vcl/Graphics.h"

#include <QFontDatabase>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

#include "platform/rtl/Exception.h"
#include "platform/vcl/linux/QtBridge.h"

TPicture::TPicture() : data_(std::make_unique<Data>()) {}
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const UnicodeString& fileName) {
    // The pixmap is replaced only on a successful load. On failure an Exception naming the file is
    // thrown, the old picture stays, and OnChange does not run.
    QPixmap p;
    if (!p.load(vcl::ToQString(fileName)))
        throw Exception(u"Не удалось загрузить изображение: " + fileName);
    data_->pixmap = p;
    if (OnChange) OnChange();
}

int TPicture::Width() const {
    return data_->pixmap.width();
}
int TPicture::Height() const {
    return data_->pixmap.height();
}
// The picture is empty until a file has loaded.
bool TPicture::Empty() const {
    return data_->pixmap.isNull();
}

void TIcon::AddImageFile(const UnicodeString& fileName) {
    // The file is loaded only to check it; the name is kept, not the pixmap, and ToQIcon reads the
    // files again. A failed load throws and leaves the list unchanged.
    QPixmap p;
    if (!p.load(vcl::ToQString(fileName)))
        throw Exception(u"Не удалось загрузить значок: " + fileName);
    files_.push_back(fileName);
    if (OnChange) OnChange();
}

namespace vcl {

QColor ToQColor(TColor color, const QWidget* widget) {
    // A colour whose top byte is all ones is a system colour, taken from the widget's palette, or
    // from a default palette when there is no widget. Any system colour not listed gets the Window
    // colour.
    if ((static_cast<std::uint32_t>(color) & 0xFF000000u) == 0xFF000000u) {
        const QPalette palette = widget ? widget->palette() : QPalette();
        switch (color) {
        case clWindow:
            return palette.color(QPalette::Base);
        case clWindowText:
            return palette.color(QPalette::WindowText);
        case clHighlight:
            return palette.color(QPalette::Highlight);
        case clHighlightText:
            return palette.color(QPalette::HighlightedText);
        case clBtnFace:
            return palette.color(QPalette::Button);
        case clBtnText:
            return palette.color(QPalette::ButtonText);
        case clInfoText:
            return palette.color(QPalette::ToolTipText);
        case clInfoBk:
            return palette.color(QPalette::ToolTipBase);
        case clHotLight:
            return palette.color(QPalette::Link);
        default:
            return palette.color(QPalette::Window);
        }
    }
    // Otherwise the low byte is red, the next byte green and the third blue. For example,
    // 0x00336699 becomes QColor(0x99, 0x66, 0x33).
    const auto c = static_cast<std::uint32_t>(color);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

QFont ToQFont(const TFont& font) {
    QFont f;
    // The forms name faces of the desktop they were drawn on; where one is
    // missing, DejaVu Sans keeps Cyrillic readable instead of boxes (its
    // condensed cut first: it is about as wide as the faces the layout was made for).
    f.setFamilies({ToQString(font.Name()), QStringLiteral("DejaVu Sans Condensed"),
                   QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
    // The height may be negative; its magnitude is used with a minimum of one pixel, so -11
    // becomes 11 and 0 becomes 1.
    f.setPixelSize(std::max(1, std::abs(font.Height())));
    f.setBold((font.Style() & fsBold) != 0);
    f.setItalic((font.Style() & fsItalic) != 0);
    f.setUnderline((font.Style() & fsUnderline) != 0);
    f.setStrikeOut((font.Style() & fsStrikeOut) != 0);
    return f;
}

QIcon ToQIcon(const TIcon& icon) {
    QIcon q;
    // Every listed file is added in order, and Qt picks among the sizes when drawing.
    for (const UnicodeString& file : icon.ImageFiles())
        q.addFile(ToQString(file));
    return q;
}

void ApplyFont(QWidget* widget, const TFont& font) {
    widget->setFont(ToQFont(font));
    {
        QPalette p = widget->palette();
        // System colours from the application's palette, not the widget's own
        // (which may hold an earlier font colour).
        const QColor c = ToQColor(font.Color(), nullptr);
        // Three roles take the colour, so the text of labels, edit fields and buttons all follow
        // the font.
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::Text, c);
        p.setColor(QPalette::ButtonText, c);
        widget->setPalette(p);
    }
}

void ApplyBackground(QWidget* widget, TColor color) {
    // Returns before touching the palette or autofill, so the widget keeps whatever background it
    // had.
    if (color == clBtnFace || color == clDefault) return; // the window's own colour
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, ToQColor(color, widget));
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

} // namespace vcl
