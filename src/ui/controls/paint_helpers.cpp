/*
 * Fills with an opaque ExtTextOutA that has no text, and puts the background colour back after
 * each fill, so a frame's four strips leave the context as they found it.
 */
#include "ui/controls/paint_helpers.h"

void FillSolid(HDC context, const RECT& rect, COLORREF colour) {
    COLORREF previous = SetBkColor(context, colour);
    ExtTextOutA(context, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    SetBkColor(context, previous);
}

void Draw3dFrame(HDC context, const RECT& rect, COLORREF topLeft, COLORREF bottomRight) {
    const LONG l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    // An empty or inverted rectangle draws nothing.
    if (r <= l || b <= t)
        return;
    FillSolid(context, RECT{l, t, r - 1, t + 1}, topLeft);      // top, without its last pixel
    FillSolid(context, RECT{l, t, l + 1, b - 1}, topLeft);      // left, without its last pixel
    FillSolid(context, RECT{r - 1, t, r, b}, bottomRight);      // right
    FillSolid(context, RECT{l, b - 1, r, b}, bottomRight);      // bottom
}
