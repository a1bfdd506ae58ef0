// COffscreenDC: a drawing context that stands in for a target context during
// one paint. Everything drawn goes into a memory bitmap of the covered area,
// in the target's own logical coordinates; destruction copies the bitmap to
// the target in one BitBlt, so the screen never shows a half-drawn control.
// For a printer there is no copy: the object draws straight on the target.
#pragma once
#include <windows.h>

class COffscreenDC {
public:
    // `area`: the rectangle covered, or nullptr for the target's clip box.
    // `copyFirst`: start from the target's pixels instead of an undefined bitmap.
    COffscreenDC(HDC target, const RECT* area, bool copyFirst);
    COffscreenDC(const COffscreenDC&) = delete;
    COffscreenDC& operator=(const COffscreenDC&) = delete;
    ~COffscreenDC();

    // Where to draw: the memory context, or the target itself for a printer.
    HDC Handle() const { return offscreen_ ? memory_ : target_; }
    operator HDC() const { return Handle(); }
    const RECT& Area() const { return area_; }
    bool Offscreen() const { return offscreen_; }

private:
    HDC target_;
    RECT area_ = {};
    bool offscreen_ = false;
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ replacedBitmap_ = nullptr;
};
