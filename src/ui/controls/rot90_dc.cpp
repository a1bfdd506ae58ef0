#include "ui/controls/rot90_dc.h"

#include "ui/controls/drawing_math.h"
#include "ui/controls/paint_helpers.h"

namespace {

// Copies `rect` of `source` to `target` turned by `quarterTurns`: a plain
// BitBlt without a turn, otherwise PlgBlt onto the parallelogram of the
// rectangle's turned top-left, top-right and bottom-left corners.
void CopyRotated(HDC target, HDC source, const RECT& rect, int quarterTurns) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (quarterTurns % 4 == 0) {
        BitBlt(target, rect.left, rect.top, width, height, source, rect.left, rect.top, SRCCOPY);
        return;
    }
    Point corners[3];
    RotatedCorners(ToBox(rect), quarterTurns, corners);
    POINT parallelogram[3];
    for (int i = 0; i < 3; ++i)
        parallelogram[i] = POINT{corners[i].x, corners[i].y};
    PlgBlt(target, parallelogram, source, rect.left, rect.top, width, height, nullptr, 0, 0);
}

}  // namespace

cdxCRot90DC::cdxCRot90DC(HDC destination, const RECT& rect, int angle, bool copyBackground) {
    Prepare(destination, rect, angle, copyBackground);
}

cdxCRot90DC::~cdxCRot90DC() {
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
    targetDC = nullptr;
    rotatedRect = RECT{};
}

bool cdxCRot90DC::Prepare(HDC destination, const RECT& rect, int angle, bool copyBackground) {
    Finish();  // a previous rectangle goes back first
    RECT clip = {};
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
        savedBackground_ = GetBkColor(memory_);
        savedBackgroundMode_ = GetBkMode(memory_);
        savedTextColour_ = GetTextColor(memory_);
        savedFont_ = GetCurrentObject(memory_, OBJ_FONT);
        savedBitmap_ = GetCurrentObject(memory_, OBJ_BITMAP);
    }
    SetBkColor(memory_, GetBkColor(destination));
    SetBkMode(memory_, GetBkMode(destination));
    SetTextColor(memory_, GetTextColor(destination));
    SelectObject(memory_, GetCurrentObject(destination, OBJ_FONT));

    const LONG width = rotatedClip.right - rotatedClip.left, height = rotatedClip.bottom - rotatedClip.top;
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
    CopyRotated(targetDC, memory_, rotatedClip, (4 - quarterTurns) % 4);
}

POINT cdxCRot90DC::Rotate(POINT point) const {
    Point turned = ::Rotate(Point{point.x, point.y}, quarterTurns);
    return POINT{turned.x, turned.y};
}
