// The own-drawn look of CButtonST as numbers: the body colour along the hover
// fade, the bevel row of each body state and its mix during the fade, the area
// the gradient fills, the gradient's rows, the three rings' colours and where
// the caption goes. CButtonST's DrawItem paints exactly these.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "ui/controls/drawing_math.h"

// One row per body state: outer, middle and inner ring, each a top-left and a
// bottom-right offset added to every channel of the body colour.
using BevelRow = std::array<int32_t, 6>;
using BevelTable = std::array<BevelRow, 3>;

enum BodyState { BodyNormal = 0, BodyHover = 1, BodyPressed = 2 };

// The fade runs from step 0 (idle colour) to step 5 (hover colour).
constexpr int kFadeSteps = 5;
// The gradient shape the installer's buttons use; every other style fills flat.
constexpr int kMirroredGradientStyle = 6;

// With the fade: per channel (hover·step + normal·(5 - step)) / 5. Without it:
// the hover colour while hovered or pressed, the normal colour otherwise.
Colour BodyColour(Colour normal, Colour hover, int fadeStep, bool fadeEnabled, bool hoveredOrPressed);

// Pressed wins over hovering.
BodyState BodyStateOf(bool pressed, bool hovering);

// The offsets the rings are coloured with: the hover row mixed with the normal
// row as (1 - w)·normal + w·hover, w = step × 0.2, truncated toward zero; the
// other rows as they are.
BevelRow RingOffsets(const BevelTable& table, BodyState state, int fadeStep);

// The gradient's area: the item shrunk by 3 on each side, and grown back by one
// for the inner ring absent, by one more when the middle one is absent too and
// by one more when the outer one is as well. Only a 0 marks a ring absent here.
Box BodyFillArea(const Box& item, const BevelRow& ownRow);

struct BevelRing {
    bool present = false;  // a first value of 0 or 666 leaves the ring out
    Colour topLeft, bottomRight;
};
// The outer, middle and inner ring: presence from the state's own row, colours
// from the body shifted by the (mixed) offsets.
std::array<BevelRing, 3> BevelRings(Colour body, const BevelRow& ownRow, const BevelRow& offsets);

// The colour of each row of a fill area `height` rows high. Style 6: the top
// half runs from the body shifted by -8 toward the body, a middle row (odd
// heights) has the body colour, the bottom half runs from the body toward the
// body shifted by +16. Any other style: the body colour throughout.
std::vector<Colour> GradientRows(Colour body, int height, int style);

// Top-left corner of a caption cx × cy in the caption box: centred both ways,
// or 3 pixels from the left when left-aligned; halves rounded toward zero.
Point CaptionOrigin(const Box& captionBox, int cx, int cy, bool leftAligned);

// A disabled caption: a light copy at the caption's place and a dark copy one
// pixel up and to the left of it.
constexpr int kEmbossLightOffset = 48;
constexpr int kEmbossDarkOffset = -80;
