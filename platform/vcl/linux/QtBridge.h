// Private to the window layer: conversions between the system's types and Qt's.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include "platform/rtl/Strings.h"
#include "platform/vcl/Graphics.h"

class QWidget;

struct TPicture::Data {
    QPixmap pixmap;
};

namespace vcl {

inline QString ToQString(const UnicodeString& s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

inline UnicodeString FromQString(const QString& s) {
    return UnicodeString(reinterpret_cast<const char16_t*>(s.utf16()),
                         static_cast<std::size_t>(s.size()));
}

QColor ToQColor(TColor color, const QWidget* widget);
// The font's face, falling back to a face that has Cyrillic where the named one is missing.
QFont ToQFont(const TFont& font);
QIcon ToQIcon(const TIcon& icon);
// Applies the font's face and colour to the widget (and, through Qt, to its children).
void ApplyFont(QWidget* widget, const TFont& font);
void ApplyBackground(QWidget* widget, TColor color);

} // namespace vcl
