/*
 * Turns the button's settings into plain colours, boxes and offsets, without touching any window
 * or device context. The body state picks a row of the bevel table; while hovering, that row is
 * blended with the normal row by the fade step. The body colour runs between the normal and hover
 * colours in the same way. The state's own row decides which rings exist and how far the gradient
 * fill reaches, and the blended row colours the rings.
 */
#include "ui/controls/button_look.h"

#include <cstddef>

namespace {

bool RingAbsent(int32_t firstValue) {
    // A ring's first offset of 0 or 666 leaves the ring out; BodyFillArea tests only for 0.
    return firstValue == 0 || firstValue == 666;
}

}  // namespace

Colour BodyColour(Colour normal, Colour hover, int fadeStep, bool fadeEnabled, bool hoveredOrPressed) {
    if (!fadeEnabled)
        return hoveredOrPressed ? hover : normal;
    // Integer division truncates: normal 200, hover 250 and step 2 give (500 + 600) / 5 = 220.
    auto channel = [fadeStep](int h, int n) { return (h * fadeStep + n * (kFadeSteps - fadeStep)) / kFadeSteps; };
    return Colour{channel(hover.red, normal.red), channel(hover.green, normal.green),
                  channel(hover.blue, normal.blue)};
}

BodyState BodyStateOf(bool pressed, bool hovering) {
    if (pressed)
        return BodyPressed;
    return hovering ? BodyHover : BodyNormal;
}

BevelRow RingOffsets(const BevelTable& table, BodyState state, int fadeStep) {
    if (state != BodyHover)
        return table[state];
    // The weight reaches 1.0 at step 5, the hover row in full. With normal -48, hover -64 and step
    // 2: 0.6 · -48 + 0.4 · -64 = -54.4, kept as -54.
    const double weight = fadeStep * 0.2;
    BevelRow mixed{};
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = static_cast<int32_t>((1.0 - weight) * table[BodyNormal][i] + weight * table[BodyHover][i]);
    return mixed;
}

Box BodyFillArea(const Box& item, const BevelRow& ownRow) {
    int inset = 3;
    // Starts with the inner ring: the outer ring gives its pixel back only when both rings inside
    // it are absent too. The pressed row {-64, 48, -128, -128, 0, 0} stops at the middle ring and
    // gives inset 2.
    if (ownRow[4] == 0) {
        --inset;
        if (ownRow[2] == 0) {
            --inset;
            if (ownRow[0] == 0)
                --inset;
        }
    }
    return Box{item.left + inset, item.top + inset, item.right - inset, item.bottom - inset};
}

std::array<BevelRing, 3> BevelRings(Colour body, const BevelRow& ownRow, const BevelRow& offsets) {
    std::array<BevelRing, 3> rings;
    for (std::size_t ring = 0; ring < rings.size(); ++ring) {
        // Ring i takes entries 2i (top-left) and 2i + 1 (bottom-right).
        rings[ring].present = !RingAbsent(ownRow[ring * 2]);
        rings[ring].topLeft = Shift(body, offsets[ring * 2]);
        rings[ring].bottomRight = Shift(body, offsets[ring * 2 + 1]);
    }
    return rings;
}

std::vector<Colour> GradientRows(Colour body, int height, int style) {
    // A height of zero or less gives no rows at all.
    std::vector<Colour> rows(height > 0 ? static_cast<size_t>(height) : 0, body);
    if (style != kMirroredGradientStyle || height <= 0)
        return rows;
    const int upper = height / 2;        // rows darkening toward the top
    const int lowerStart = height - upper;  // first row of the lightening bottom half
    const Colour dark = Shift(body, -8), light = Shift(body, 16);
    for (int y = 0; y < upper; ++y)
        rows[y] = Mix(dark, body, 1.0 - static_cast<double>(y) / upper);
    // Rows upper .. lowerStart - 1 (one row for odd heights) keep the body colour.
    for (int y = lowerStart; y < height; ++y)
        rows[y] = Mix(body, light, 1.0 - static_cast<double>(y - lowerStart) / (height - lowerStart));
    return rows;
}

Point CaptionOrigin(const Box& captionBox, int cx, int cy, bool leftAligned) {
    // A caption wider than the box gets a negative offset and overhangs both sides by the same
    // amount.
    int x = leftAligned ? captionBox.left + 3 : captionBox.left + (captionBox.Width() - cx) / 2;
    int y = captionBox.top + (captionBox.Height() - cy) / 2;
    return Point{x, y};
}
