// Pictures and icons from PNG files (or from the program's own resources) read
// by GDI+, the system's own reader of them.
#include "platform/vcl/Graphics.h"

#include <cstring>
#include <memory>

#include <objidl.h>
#include <shlwapi.h>

#include <gdiplus.h>

#include "platform/rtl/Exception.h"
#include "platform/vcl/windows/Win32.h"

namespace vcl {

namespace {

// Runs GdiplusStartup once, on the first call from any loader, through the initialiser of a
// function-local static; later calls do nothing, and the token is dropped, so nothing can shut
// GDI+ down.
void StartGdiPlus() {
    static const bool started = [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        // Never shut down: pictures live until the program ends.
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    (void)started;
}

// Lets a unique_ptr own a bitmap of the flat GDI+ interface, so it is disposed on every return
// path of the code that loads or converts it.
struct BitmapDeleter {
    void operator()(Gdiplus::GpBitmap* b) const { Gdiplus::DllExports::GdipDisposeImage(b); }
};
using Bitmap = std::unique_ptr<Gdiplus::GpBitmap, BitmapDeleter>;

// ":/folder/name.png" names a picture compiled into the program (an RCDATA
// resource of that name, without the ":/"); anything else is a file.
Bitmap LoadBitmap(const UnicodeString& name) {
    StartGdiPlus();
    Gdiplus::GpBitmap* bitmap = nullptr;
    // The prefix is tested only at position 0: ":/icons/app.png" looks up the resource
    // "icons/app.png", while "icons/:/app.png" is read as a file.
    if (name.rfind(u":/", 0) == 0) {
        const UnicodeString resource = name.substr(2);
        HRSRC found = FindResourceW(nullptr, Wide(resource), MAKEINTRESOURCEW(10)); // RT_RCDATA
        HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        // A resource that is not found, not loaded or not locked gives an empty Bitmap, which
        // every caller tests.
        if (!bytes) return nullptr;
        // GDI+ reads encoded pictures from a stream, so the resource's bytes are wrapped in a
        // memory stream; this function's own reference is released as soon as the bitmap has been
        // made.
        IStream* stream =
            SHCreateMemStream(static_cast<const BYTE*>(bytes), SizeofResource(nullptr, found));
        if (!stream) return nullptr;
        Gdiplus::DllExports::GdipCreateBitmapFromStream(stream, &bitmap);
        stream->Release();
    } else {
        // When GDI+ cannot read the file, `bitmap` stays null and the returned Bitmap is empty;
        // the status code itself is not looked at.
        Gdiplus::DllExports::GdipCreateBitmapFromFile(Wide(name), &bitmap);
    }
    return Bitmap(bitmap);
}

// A 32-bit top-down bitmap of the picture: premultiplied for AlphaBlend, or
// straight alpha for an icon.
HBITMAP ToDib(Gdiplus::GpBitmap* bitmap, bool premultiplied, int& width, int& height) {
    UINT w = 0, h = 0;
    Gdiplus::DllExports::GdipGetImageWidth(bitmap, &w);
    Gdiplus::DllExports::GdipGetImageHeight(bitmap, &h);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(w);
    // A negative height makes the DIB top-down, so row y of the locked GDI+ data is copied to row
    // y of `bits` with no flipping.
    info.bmiHeader.biHeight = -static_cast<LONG>(h);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) return nullptr;
    Gdiplus::Rect all(0, 0, static_cast<INT>(w), static_cast<INT>(h));
    Gdiplus::BitmapData data{};
    if (Gdiplus::DllExports::GdipBitmapLockBits(
            bitmap, &all, Gdiplus::ImageLockModeRead,
            premultiplied ? PixelFormat32bppPARGB : PixelFormat32bppARGB, &data) != Gdiplus::Ok) {
        DeleteObject(dib);
        return nullptr;
    }
    // Rows are copied one by one because the lock's Stride can be wider than the picture's rows,
    // while 32-bit DIB rows are exactly w*4 bytes: a 3-pixel-wide picture has 12-byte rows.
    for (UINT y = 0; y < h; ++y)
        std::memcpy(static_cast<BYTE*>(bits) + y * w * 4,
                    static_cast<const BYTE*>(data.Scan0) +
                        static_cast<std::ptrdiff_t>(y) * data.Stride,
                    w * 4);
    Gdiplus::DllExports::GdipBitmapUnlockBits(bitmap, &data);
    // The sizes are written only on success, so a caller that starts them at 0 still has 0 after a
    // failure.
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return dib;
}

} // namespace

// Worked case for size 32 with files of widths 16, 48, 32 and 24: 16 is taken first, 48 beats it
// as larger, 32 matches exactly, and 24 is then refused. With 64 then 48, the 48 wins as the
// smaller of the two above 32.
HICON IconOf(const TIcon& icon, int size) {
    // The picture of that size, the last of them (the 32-bit one); else the
    // nearest larger, which the system scales down.
    Bitmap best;
    int bestWidth = 0;
    // Every file is loaded and decoded again on each call; only the chosen one is kept.
    for (const UnicodeString& file : icon.ImageFiles()) {
        Bitmap b = LoadBitmap(file);
        if (!b) continue;
        UINT w = 0;
        Gdiplus::DllExports::GdipGetImageWidth(b.get(), &w);
        const int width = static_cast<int>(w);
        const bool better = !best || (width == size) ||
                            (bestWidth != size && ((bestWidth < size && width > bestWidth) ||
                                                   (width >= size && width < bestWidth)));
        if (better) {
            best = std::move(b);
            bestWidth = width;
        }
    }
    if (!best) return nullptr;
    int w = 0, h = 0;
    HBITMAP color = ToDib(best.get(), false, w, h);
    if (!color) return nullptr;
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, color};
    HICON result = CreateIconIndirect(&info);
    // CreateIconIndirect makes its own copies of the bitmaps, so both are deleted here whether or
    // not it succeeded; the caller owns the returned icon.
    DeleteObject(mask);
    DeleteObject(color);
    return result;
}

// One scaled copy is cached per picture and returned again while the width and height match; a
// request at another size replaces it. The picture owns the handle, so callers must not delete it.
HBITMAP ScaledPicture(const TPicture& picture, int width, int height) {
    TPicture::Data& data = picture.Impl();
    if (data.scaled && data.scaledWidth == width && data.scaledHeight == height)
        return data.scaled;
    DIBSECTION source{};
    // Only a DIB section fills a whole DIBSECTION and has bmBits, and GDI+ below is set to read
    // that memory directly.
    if (!data.bitmap || width <= 0 || height <= 0 ||
        GetObjectW(data.bitmap, sizeof source, &source) != sizeof source || !source.dsBm.bmBits)
        return nullptr;
    StartGdiPlus();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP scaled = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!scaled) return nullptr;
    // Both as premultiplied pictures of GDI+ over the bitmaps' own memory,
    // drawn from one to the other with the smoothest of its filters; the
    // edges are taken as mirrored, so that the border is not darkened.
    Gdiplus::GpBitmap* from = nullptr;
    Gdiplus::GpBitmap* to = nullptr;
    Gdiplus::GpGraphics* graphics = nullptr;
    Gdiplus::GpImageAttributes* edges = nullptr;
    bool drawn = false;
    // A stride of data.width*4 matches the packed, premultiplied 32-bit DIB that ToDib makes for
    // LoadFromFile.
    if (Gdiplus::DllExports::GdipCreateBitmapFromScan0(
            data.width, data.height, data.width * 4, PixelFormat32bppPARGB,
            static_cast<BYTE*>(source.dsBm.bmBits), &from) == Gdiplus::Ok &&
        Gdiplus::DllExports::GdipCreateBitmapFromScan0(width, height, width * 4,
                                                       PixelFormat32bppPARGB,
                                                       static_cast<BYTE*>(bits),
                                                       &to) == Gdiplus::Ok &&
        Gdiplus::DllExports::GdipGetImageGraphicsContext(to, &graphics) == Gdiplus::Ok &&
        Gdiplus::DllExports::GdipCreateImageAttributes(&edges) == Gdiplus::Ok) {
        Gdiplus::DllExports::GdipSetImageAttributesWrapMode(edges, Gdiplus::WrapModeTileFlipXY, 0,
                                                            FALSE);
        // SourceCopy writes each scaled pixel as it is, without blending it over what the new DIB
        // already holds.
        Gdiplus::DllExports::GdipSetCompositingMode(graphics, Gdiplus::CompositingModeSourceCopy);
        Gdiplus::DllExports::GdipSetInterpolationMode(graphics,
                                                      Gdiplus::InterpolationModeHighQualityBicubic);
        Gdiplus::DllExports::GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeHighQuality);
        drawn = Gdiplus::DllExports::GdipDrawImageRectRectI(
                    graphics, from, 0, 0, width, height, 0, 0, data.width, data.height,
                    Gdiplus::UnitPixel, edges, nullptr, nullptr) == Gdiplus::Ok;
    }
    // Each object that was created is released, whichever call failed.
    if (edges) Gdiplus::DllExports::GdipDisposeImageAttributes(edges);
    if (graphics) Gdiplus::DllExports::GdipDeleteGraphics(graphics);
    if (to) Gdiplus::DllExports::GdipDisposeImage(to);
    if (from) Gdiplus::DllExports::GdipDisposeImage(from);
    GdiFlush();
    if (!drawn) {
        DeleteObject(scaled);
        return nullptr;
    }
    // The old cached copy is replaced only after success, so a failed scale leaves the previous
    // one in place.
    if (data.scaled) DeleteObject(data.scaled);
    data.scaled = scaled;
    data.scaledWidth = width;
    data.scaledHeight = height;
    return scaled;
}

} // namespace vcl

TPicture::Data::~Data() {
    if (bitmap) DeleteObject(bitmap);
    if (scaled) DeleteObject(scaled);
}

TPicture::TPicture() : data_(std::make_unique<Data>()) {}
TPicture::~TPicture() = default;

// The old bitmaps are deleted only after the new one is made, so a file that cannot be read throws
// and leaves the picture as it was; the cached scaled copy is dropped because it came from the old
// picture.
void TPicture::LoadFromFile(const UnicodeString& fileName) {
    vcl::Bitmap b = vcl::LoadBitmap(fileName);
    int w = 0, h = 0;
    HBITMAP dib = b ? vcl::ToDib(b.get(), true, w, h) : nullptr;
    if (!dib) throw Exception(u"Не удалось загрузить изображение: " + fileName);
    if (data_->bitmap) DeleteObject(data_->bitmap);
    if (data_->scaled) DeleteObject(data_->scaled);
    data_->scaled = nullptr;
    data_->bitmap = dib;
    data_->width = w;
    data_->height = h;
    if (OnChange) OnChange();
}

int TPicture::Width() const {
    return data_->width;
}
int TPicture::Height() const {
    return data_->height;
}
// A picture counts as empty until a load succeeds; the sizes are not consulted.
bool TPicture::Empty() const {
    return data_->bitmap == nullptr;
}

// The file is decoded here only to check that it can be read, and only its name is kept for IconOf
// to load again; a name added twice is kept twice.
void TIcon::AddImageFile(const UnicodeString& fileName) {
    if (!vcl::LoadBitmap(fileName)) throw Exception(u"Не удалось загрузить значок: " + fileName);
    files_.push_back(fileName);
    if (OnChange) OnChange();
}
