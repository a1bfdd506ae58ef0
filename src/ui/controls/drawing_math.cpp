/*
 * Colour and quarter-turn arithmetic as pure functions on plain values; QuarterTurns normalises an
 * angle, and the two Rotate overloads and RotatePixel pick a case from the count's low two bits,
 * so a box and the pixels inside it turn consistently.
 */
#include "ui/controls/drawing_math.h"

#include <algorithm>

namespace {

int Clamp(int value) {
    return std::clamp(value, 0, 255);
}

// Example: a = 200, b = 100 and weight 0.25 give 0.75·100 + 0.25·200 = 125.
int MixChannel(int a, int b, double weight) {
    // Conversion to int truncates toward zero.
    return static_cast<int>((1.0 - weight) * b + weight * a);
}

}  // namespace

Colour Shift(Colour colour, int offset) {
    return Colour{Clamp(colour.red + offset), Clamp(colour.green + offset), Clamp(colour.blue + offset)};
}

Colour Mix(Colour a, Colour b, double weight) {
    return Colour{MixChannel(a.red, b.red, weight), MixChannel(a.green, b.green, weight),
                  MixChannel(a.blue, b.blue, weight)};
}

Colour Average(Colour a, Colour b) {
    return Colour{(a.red + b.red) / 2, (a.green + b.green) / 2, (a.blue + b.blue) / 2};
}

int QuarterTurns(int degrees) {
    // Both / and % truncate toward zero: -90 gives -1, lifted to 3 below, and 450 gives 5 % 4 = 1.
    int turns = (degrees / 90) % 4;
    return turns < 0 ? turns + 4 : turns;
}

Point Rotate(Point point, int quarterTurns) {
    // The mask reduces any count modulo 4, negatives included: -3 & 3 is 1.
    switch (quarterTurns & 3) {
    case 1:
        return Point{-point.y, point.x};
    case 2:
        return Point{-point.x, -point.y};
    case 3:
        return Point{point.y, -point.x};
    default:
        return point;
    }
}

Box Rotate(const Box& box, int quarterTurns) {
    Point a = Rotate(Point{box.left, box.top}, quarterTurns);
    Point b = Rotate(Point{box.right, box.bottom}, quarterTurns);
    // Example: {0, 0, 4, 2} turned once has corners (0, 0) and (-2, 4), so it becomes {-2, 0, 0,
    // 4}.
    return Box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

Point RotatePixel(Point pixel, int quarterTurns) {
    switch (quarterTurns & 3) {
    case 1:
        return Point{-pixel.y - 1, pixel.x};
    case 2:
        return Point{-pixel.x - 1, -pixel.y - 1};
    case 3:
        return Point{pixel.y, -pixel.x - 1};
    default:
        return pixel;
    }
}

Box PictureDestination(const Box& area, int pictureWidth, int pictureHeight, bool centred) {
    if (!centred)
        return area;
    int left = area.left + (area.right - pictureWidth - area.left) / 2;
    int top = area.top + (area.bottom - pictureHeight - area.top) / 2;
    return Box{left, top, left + pictureWidth, top + pictureHeight};
}
