/*
 * Turns drawings by quarter turns through two pixel-level copies. Prepare clips the rectangle,
 * sizes a memory bitmap to the rotated visible part and can copy the background in, turned.
 * Callers then draw into the memory context, and Finish copies that part back turned the other
 * way. PixelBuffer gives CopyRotated direct access to the pixels.
 */
#include "ui/controls/rot90_dc.h"

#include <cstdint>

#include "ui/controls/drawing_math.h"
#include "ui/controls/paint_helpers.h"

namespace {

// A 32-bit top-down DIB section of the given size, selected into its own
// memory context, for reading and writing pixels directly.
class PixelBuffer {
public:
    // Negative height makes the rows top-down, and 32-bit pixels need no row padding, so pixel (x,
    // y) is at index y·width + x; if any step fails, Pixels() stays null.
    PixelBuffer(HDC compatibleWith, int width, int height) : context_(CreateCompatibleDC(compatibleWith)) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        if (context_ != nullptr)
            bitmap_ = CreateDIBSection(context_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap_ != nullptr) {
            previous_ = SelectObject(context_, bitmap_);
            pixels_ = static_cast<uint32_t*>(bits);
        }
    }
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;
    ~PixelBuffer() {
        if (bitmap_ != nullptr) {
            SelectObject(context_, previous_);
            DeleteObject(bitmap_);
        }
        if (context_ != nullptr)
            DeleteDC(context_);
    }
    HDC Context() const { return context_; }
    uint32_t* Pixels() const { return pixels_; }

private:
    HDC context_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint32_t* pixels_ = nullptr;
};

// Copies `rect` of `source` (logical coordinates) to the turned rectangle of
// `target`, each pixel to the place its square turns onto. Without a turn it
// is a plain BitBlt. The turn is done on the pixels rather than with PlgBlt,
// whose rotated copies are not carried out faithfully everywhere (Wine
// smears them), so that vertical text keeps its reading direction on every system.
void CopyRotated(HDC target, HDC source, const RECT& rect, int quarterTurns) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return;
    if (quarterTurns % 4 == 0) {
        BitBlt(target, rect.left, rect.top, width, height, source, rect.left, rect.top, SRCCOPY);
        return;
    }
    const Box from = ToBox(rect), to = Rotate(from, quarterTurns);
    PixelBuffer in(source, width, height), out(source, to.Width(), to.Height());
    if (in.Pixels() == nullptr || out.Pixels() == nullptr)
        return;
    BitBlt(in.Context(), 0, 0, width, height, source, rect.left, rect.top, SRCCOPY);
    // GDI may batch the BitBlt; the flush makes sure its pixels are in the DIB section before they
    // are read directly.
    GdiFlush();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Point turned = RotatePixel(Point{from.left + x, from.top + y}, quarterTurns);
            // Example: a 4×2 rectangle at the origin turned once gives to = {-2, 0, 0, 4}; pixel
            // (3, 1) lands on (-2, 3), index 3·2 + 0 = 6.
            out.Pixels()[(turned.y - to.top) * to.Width() + (turned.x - to.left)] = in.Pixels()[y * width + x];
        }
    BitBlt(target, to.left, to.top, to.Width(), to.Height(), out.Context(), 0, 0, SRCCOPY);
}

}  // namespace

cdxCRot90DC::cdxCRot90DC(HDC destination, const RECT& rect, int angle, bool copyBackground) {
    Prepare(destination, rect, angle, copyBackground);
}

cdxCRot90DC::~cdxCRot90DC() {
    // Finishing first lets the drawing reach the target while the bitmap is still selected; the
    // memory context's original objects go back in before the bitmap is deleted.
    Finish();
    targetDC = nullptr;
    if (memory_ == nullptr)
        return;
    SetBkColor(memory_, savedBackground_);
    SetBkMode(memory_, savedBackgroundMode_);
    SetTextColor(memory_, savedTextColour_);
    if (savedFont_ != nullptr)
        SelectObject(memory_, savedFont_);
    if (savedBitmap_ != nullptr)
        SelectObject(memory_, savedBitmap_);
    if (bitmap_ != nullptr)
        DeleteObject(bitmap_);
    DeleteDC(memory_);
}

void cdxCRot90DC::Unusable() {
    // A null targetDC makes Finish do nothing and Usable return false.
    targetDC = nullptr;
    rotatedRect = RECT{};
}

bool cdxCRot90DC::Prepare(HDC destination, const RECT& rect, int angle, bool copyBackground) {
    // Drawing left from an earlier rectangle is copied out before the bitmap is reused.
    Finish();  // a previous rectangle goes back first
    RECT clip = {};
    // A printer, a failed clip query or a rectangle wholly outside the clip box leaves nothing to
    // draw.
    if (destination == nullptr || GetDeviceCaps(destination, TECHNOLOGY) == DT_RASPRINTER ||
        GetClipBox(destination, &clip) == ERROR || !IntersectRect(&clippedRect, &rect, &clip)) {
        Unusable();
        return false;
    }
    quarterTurns = QuarterTurns(angle);
    requestedRect = rect;
    rotatedRect = ToRect(::Rotate(ToBox(requestedRect), quarterTurns));
    rotatedClip = ToRect(::Rotate(ToBox(clippedRect), quarterTurns));
    finished = false;

    if (memory_ == nullptr) {
        memory_ = CreateCompatibleDC(destination);
        if (memory_ == nullptr) {
            Unusable();
            return false;
        }
        // The new context's own state is captured only when it is created, so the destructor
        // restores that state and not a previous destination's.
        savedBackground_ = GetBkColor(memory_);
        savedBackgroundMode_ = GetBkMode(memory_);
        savedTextColour_ = GetTextColor(memory_);
        savedFont_ = GetCurrentObject(memory_, OBJ_FONT);
        savedBitmap_ = GetCurrentObject(memory_, OBJ_BITMAP);
    }
    // Colours, mode and font follow the destination on each Prepare, so text drawn in memory
    // matches the destination's settings.
    SetBkColor(memory_, GetBkColor(destination));
    SetBkMode(memory_, GetBkMode(destination));
    SetTextColor(memory_, GetTextColor(destination));
    SelectObject(memory_, GetCurrentObject(destination, OBJ_FONT));

    const LONG width = rotatedClip.right - rotatedClip.left, height = rotatedClip.bottom - rotatedClip.top;
    // The bitmap only grows: one from an earlier Prepare is reused if it is large enough, and it
    // covers only the visible part, not the whole requested rectangle.
    if (bitmap_ == nullptr || bitmapSize_.cx < width || bitmapSize_.cy < height) {
        if (bitmap_ != nullptr) {
            SelectObject(memory_, savedBitmap_);
            DeleteObject(bitmap_);
        }
        bitmap_ = CreateCompatibleBitmap(destination, width, height);
        bitmapSize_ = bitmap_ != nullptr ? SIZE{width, height} : SIZE{0, 0};
        if (bitmap_ == nullptr) {
            Unusable();
            return false;
        }
    }
    SetMapMode(memory_, MM_TEXT);
    // The origin puts rotatedClip's top-left corner on the bitmap's first pixel, so callers draw
    // in rotated destination coordinates.
    SetWindowOrgEx(memory_, rotatedClip.left, rotatedClip.top, nullptr);
    SetBoundsRect(memory_, nullptr, DCB_RESET);
    SetBoundsRect(memory_, &rotatedClip, DCB_ENABLE | DCB_ACCUMULATE);
    SelectObject(memory_, bitmap_);
    targetDC = destination;

    if (copyBackground) {
        RECT grown = clippedRect;
        InflateRect(&grown, 1, 1);
        CopyRotated(memory_, destination, grown, quarterTurns);
    }
    return true;
}

void cdxCRot90DC::Finish() {
    if (targetDC == nullptr || finished)
        return;
    finished = true;
    // The inverse turn: one quarter turn is undone by three, and zero stays zero, which
    // CopyRotated does as a plain BitBlt; rotatedClip turned back is exactly clippedRect.
    CopyRotated(targetDC, memory_, rotatedClip, (4 - quarterTurns) % 4);
}

// Example: with one quarter turn, the offset (10, 0) becomes (0, 10).
POINT cdxCRot90DC::Rotate(POINT point) const {
    Point turned = ::Rotate(Point{point.x, point.y}, quarterTurns);
    return POINT{turned.x, turned.y};
}
