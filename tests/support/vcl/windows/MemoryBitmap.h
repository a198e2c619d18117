// A 32-bit bitmap in memory with a device context of its own, which a window
// draws itself into (WM_PRINT, WM_PRINTCLIENT) with no screen: the tests' Wine
// draws on none. Windows only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace vcltest {

class MemoryBitmap {
public:
    MemoryBitmap(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top-down: row 0 first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels_ = static_cast<std::uint32_t*>(bits);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~MemoryBitmap() {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;

    HDC Dc() const { return dc_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Row after row, each pixel 0xAARRGGBB; null when there is no memory.
    std::uint32_t* Pixels() const { return pixels_; }
    // The pixel as 0xRRGGBB once the drawing is done (GdiFlush); 0 outside.
    std::uint32_t At(int x, int y) const {
        if (!pixels_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
        return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                       static_cast<std::size_t>(x)] &
               0xFFFFFFu;
    }

private:
    int width_, height_;
    HBITMAP bitmap_ = nullptr;
    std::uint32_t* pixels_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

} // namespace vcltest
