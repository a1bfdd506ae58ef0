// The arithmetic under the presentation controls, free of any window system:
// colours as three 8-bit channels, rectangles as four edges, the per-channel
// shift, mix and average the controls colour with, and quarter-turn rotations
// of points and rectangles. The Windows painting code converts to COLORREF and
// RECT at its edge; everything here is tested natively as tables.
#pragma once
#include <cstdint>

struct Colour {
    int red = 0, green = 0, blue = 0;  // each 0..255
    friend bool operator==(const Colour&, const Colour&) = default;
};

// Edges as Windows keeps them: left and top inside, right and bottom just outside.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const Box&, const Box&) = default;
};

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Adds the offset to each channel, clamping each result to 0..255: a colour
// near white shifted up stays white instead of wrapping to black.
Colour Shift(Colour colour, int offset);
// Per channel (1 - weight)·b + weight·a, truncated toward zero; weight 1 gives a.
Colour Mix(Colour a, Colour b, double weight);
// Per channel (a + b) / 2, rounded down.
Colour Average(Colour a, Colour b);

// Quarter turns of an angle in degrees: (angle / 90) mod 4, never negative
// (-90 and 270 both give 3).
int QuarterTurns(int degrees);
// (x, y) turned by q quarter turns: (x·c - y·s, x·s + y·c) with (c, s) =
// (1, 0), (0, 1), (-1, 0), (0, -1) for q = 0..3.
Point Rotate(Point point, int quarterTurns);
// The rectangle through its turned top-left and bottom-right corners, taking
// the smaller and larger coordinates as the new edges.
Box Rotate(const Box& box, int quarterTurns);
// The pixel that pixel (x, y) lands on when its square is turned: for one
// quarter turn (-y - 1, x), for two (-x - 1, -y - 1), for three (y, -x - 1).
// Every pixel of a rectangle lands inside the rectangle's rotation.
Point RotatePixel(Point pixel, int quarterTurns);

// Where a picture of the given size goes in a rectangle: the whole rectangle
// (stretched) or, centred, the picture's own size in the middle (halves
// rounded toward zero, so a larger picture starts left of and above it).
Box PictureDestination(const Box& area, int pictureWidth, int pictureHeight, bool centred);
