// The window layer's types on Linux: a control is a Qt widget.
#pragma once

class QWidget;

namespace vcl {
using NativeWindow = QWidget*;
} // namespace vcl
