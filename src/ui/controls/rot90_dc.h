// cdxCRot90DC: draws into a rectangle of a destination context turned by a
// multiple of 90 degrees. Callers draw unrotated into rotatedRect of the
// memory context (Handle()); finishing copies the result back into place
// turned the other way, pixel by pixel. With copyBackground the destination's
// pixels are first copied in, rotated, so that transparent drawing (text) lands
// on what was there.
//
// Angle 90 turns the drawing a quarter turn counter-clockwise on the screen:
// text then reads upward. 270 (or -90) turns it clockwise: text reads downward.
#pragma once
#include <windows.h>

class cdxCRot90DC {
public:
    cdxCRot90DC(HDC destination, const RECT& rect, int angle, bool copyBackground);
    cdxCRot90DC(const cdxCRot90DC&) = delete;
    cdxCRot90DC& operator=(const cdxCRot90DC&) = delete;
    // Finishes, puts the memory context's own state back and frees it.
    ~cdxCRot90DC();

    // Prepares the object for another destination rectangle, reusing the
    // memory context and a large enough bitmap. False when unusable (see targetDC).
    bool Prepare(HDC destination, const RECT& rect, int angle, bool copyBackground);
    // Copies the drawing back (once); the destructor does it at the latest.
    void Finish();

    // The memory context to draw into, in rotated coordinates.
    HDC Handle() const { return memory_; }
    bool Usable() const { return targetDC != nullptr; }
    // A point or an offset of the destination, turned into the memory context's coordinates.
    POINT Rotate(POINT point) const;

    HDC targetDC = nullptr;      // none when the object is unusable (printer, nothing visible, no memory)
    RECT rotatedRect = {};       // the requested rectangle in the memory context: draw here
    RECT rotatedClip = {};       // its visible part, rotated
    RECT requestedRect = {};     // the rectangle asked for, in the destination's coordinates
    RECT clippedRect = {};       // the requested rectangle cut to the destination's clip box
    int quarterTurns = 0;        // 0..3
    bool finished = false;

private:
    void Unusable();
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    SIZE bitmapSize_ = {0, 0};
    // The memory context's own state, put back at the end.
    COLORREF savedBackground_ = 0;
    int savedBackgroundMode_ = 0;
    COLORREF savedTextColour_ = 0;
    HGDIOBJ savedFont_ = nullptr;
    HGDIOBJ savedBitmap_ = nullptr;
};
