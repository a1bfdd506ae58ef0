// Small painting steps shared by the controls, and the conversions between the
// portable arithmetic's colours and boxes and their Win32 forms.
#pragma once
#include <windows.h>

#include "ui/controls/drawing_math.h"

inline Colour ToColour(COLORREF colour) {
    return Colour{GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}
inline COLORREF ToColorRef(Colour colour) {
    return RGB(colour.red, colour.green, colour.blue);
}
inline Box ToBox(const RECT& rect) {
    return Box{rect.left, rect.top, rect.right, rect.bottom};
}
inline RECT ToRect(const Box& box) {
    return RECT{box.left, box.top, box.right, box.bottom};
}

// A solid rectangle in one colour (an opaque text output without text: no brush needed).
void FillSolid(HDC context, const RECT& rect, COLORREF colour);
// A one-pixel frame: the top and left edges in `topLeft`, the right and bottom
// edges in `bottomRight`; the bottom-right colour owns the top-right and
// bottom-left corners. On a 2-pixel-high rectangle this gives a dark and a light stripe.
void Draw3dFrame(HDC context, const RECT& rect, COLORREF topLeft, COLORREF bottomRight);
