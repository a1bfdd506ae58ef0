// The controls' arithmetic as tables: colour shifts and mixes, the button's
// body colour along the fade, its bevel rows, fill area, gradient rows and
// caption place, quarter-turn rotations, and the bevel line's text layout.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>
#include <string>

#include "ui/controls/bevel_line_layout.h"
#include "ui/controls/button_look.h"
#include "ui/controls/drawing_math.h"

// Readable failures: gtest finds these next to the types (global namespace).
std::ostream& operator<<(std::ostream& out, const Colour& c) {
    return out << "rgb(" << c.red << "," << c.green << "," << c.blue << ")";
}
std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "box(" << b.left << "," << b.top << "," << b.right << "," << b.bottom << ")";
}
std::ostream& operator<<(std::ostream& out, const Point& p) {
    return out << "(" << p.x << "," << p.y << ")";
}

namespace {

// The rows the installer's start-up puts in force.
constexpr BevelTable kInstallerRows = {{
    {-48, 32, 48, -64, 0, 0},
    {-64, 48, 96, -192, 48, -64},
    {-64, 48, -128, -128, 0, 0},
}};

// Shift adds the offset to each channel and clamps each result to 0..255 on its own, so one
// channel can saturate while another still moves: 240+25 gives 255 while 3+25 gives 28. Mix
// weights the first colour by w and the second by 1-w, then drops the fraction.
TEST(ColourMathTest, ShiftClampsEachChannelAndMixTruncates) {
    struct Case {
        Colour in;
        int offset;
        Colour out;
    };
    // In the last case, 10-128 and 100-128 both clamp to 0 while 200-128 becomes 72.
    const Case cases[] = {
        {{100, 150, 200}, 25, {125, 175, 225}},
        {{250, 240, 3}, 25, {255, 255, 28}},  // near white: clamps, never wraps to black
        {{250, 240, 3}, -8, {242, 232, 0}},
        {{255, 255, 255}, 16, {255, 255, 255}},
        {{10, 200, 100}, -128, {0, 72, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shift(c.in, c.offset), c.out) << c.in << " by " << c.offset;

    EXPECT_EQ(Mix({200, 0, 9}, {100, 50, 0}, 1.0), (Colour{200, 0, 9}));
    EXPECT_EQ(Mix({200, 0, 9}, {100, 50, 0}, 0.0), (Colour{100, 50, 0}));
    EXPECT_EQ(Mix({200, 0, 9}, {100, 50, 0}, 0.25), (Colour{125, 37, 2}));  // 37.5 and 2.25 truncated
    // Average halves each channel's sum and truncates: (105+0)/2 = 52.5 gives 52, and (255+254)/2
    // = 254.5 gives 254.
    EXPECT_EQ(Average({64, 105, 255}, {128, 0, 254}), (Colour{96, 52, 254}));
}

// With the fade on, the body moves from normal to hover in fifths by step, whatever the hovered
// flag says: step 2 gives 217 + 0.4·20 = 225, and step 1 with hovered false still gives 221. With
// the fade off, only the hovered flag picks one of the two colours.
TEST(ButtonLookTest, BodyColourFollowsTheFadeInFifths) {
    const Colour normal{217, 213, 205}, hover{237, 233, 225};
    struct Case {
        int step;
        bool fade, hovered;
        Colour body;
    };
    const Case cases[] = {
        {0, true, true, normal},       {5, true, false, hover},
        {2, true, true, {225, 221, 213}}, {3, true, true, {229, 225, 217}},
        {1, true, false, {221, 217, 209}},
        {3, false, true, hover},       {3, false, false, normal},  // without the fade the step is ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(BodyColour(normal, hover, c.step, c.fade, c.hovered), c.body) << "step " << c.step;
}

TEST(ButtonLookTest, HoverRingsAreMixedWithTheNormalRowAlongTheFade) {
    // A pressed button reads as pressed even while it is hovered.
    EXPECT_EQ(BodyStateOf(true, true), BodyPressed);
    EXPECT_EQ(BodyStateOf(false, true), BodyHover);
    EXPECT_EQ(BodyStateOf(false, false), BodyNormal);

    // The fade's ends are the plain rows. In between, the weight step/5 falls on the hover row:
    // 0.4·(-64) + 0.6·(-48) = -54.4.
    EXPECT_EQ(RingOffsets(kInstallerRows, BodyHover, 0), kInstallerRows[BodyNormal]);
    EXPECT_EQ(RingOffsets(kInstallerRows, BodyHover, 5), kInstallerRows[BodyHover]);
    // w = 0.4: -54.4, 38.4, 67.2, -115.2, 19.2, -25.6, each truncated toward zero.
    EXPECT_EQ(RingOffsets(kInstallerRows, BodyHover, 2), (BevelRow{-54, 38, 67, -115, 19, -25}));
    // The other states ignore the fade.
    EXPECT_EQ(RingOffsets(kInstallerRows, BodyPressed, 3), kInstallerRows[BodyPressed]);
    EXPECT_EQ(RingOffsets(kInstallerRows, BodyNormal, 3), kInstallerRows[BodyNormal]);
}

// The inset is the depth of the innermost ring whose two offsets are not both zero, and 0 when
// every pair is zero. A ring counts as absent here only when its pair is 0,0.
TEST(ButtonLookTest, FillAreaGrowsBackForEachAbsentRing) {
    const Box item{0, 0, 80, 24};
    struct Case {
        BevelRow row;
        int inset;
    };
    const Case cases[] = {
        {kInstallerRows[BodyHover], 3},        // all three rings
        {kInstallerRows[BodyNormal], 2},       // no inner ring
        {{-1, 1, 0, 0, 0, 0}, 1},              // outer ring only
        {{0, 0, 0, 0, 0, 0}, 0},               // none
        {{0, 0, 5, 5, 5, 5}, 3},               // an absent outer ring alone does not count
        {{-1, 1, 666, 0, 0, 0}, 2},            // 666 is not "absent" for the fill area
    };
    for (const Case& c : cases)
        EXPECT_EQ(BodyFillArea(item, c.row), (Box{c.inset, c.inset, 80 - c.inset, 24 - c.inset})) << c.inset;
}

// Each ring colours its top-left edge with the body shifted by its pair's first offset, and its
// bottom-right edge with the body shifted by the second: 250-48 = 202, while 250+32 clamps to 255.
TEST(ButtonLookTest, RingsShiftTheBodyAndClampNearWhite) {
    const Colour nearWhite{250, 250, 250};
    auto rings = BevelRings(nearWhite, kInstallerRows[BodyNormal], kInstallerRows[BodyNormal]);
    EXPECT_TRUE(rings[0].present);
    EXPECT_EQ(rings[0].topLeft, (Colour{202, 202, 202}));
    EXPECT_EQ(rings[0].bottomRight, (Colour{255, 255, 255}));
    EXPECT_TRUE(rings[1].present);
    EXPECT_EQ(rings[1].topLeft, (Colour{255, 255, 255}));
    EXPECT_EQ(rings[1].bottomRight, (Colour{186, 186, 186}));
    // The normal row's third pair is 0,0, so the inner ring is absent.
    EXPECT_FALSE(rings[2].present);

    // Presence from the state's own row, colours from the mixed offsets.
    const BevelRow mixed = RingOffsets(kInstallerRows, BodyHover, 2);
    // The hover row's third pair (48,-64) makes the inner ring present. Its colours come from the
    // mixed pair 19,-25: 100+19 = 119 and 100-25 = 75.
    rings = BevelRings(Colour{100, 100, 100}, kInstallerRows[BodyHover], mixed);
    EXPECT_TRUE(rings[2].present);
    EXPECT_EQ(rings[2].topLeft, (Colour{119, 119, 119}));
    EXPECT_EQ(rings[2].bottomRight, (Colour{75, 75, 75}));
    // For the rings, 666 as a pair's first offset marks that ring absent even with a nonzero
    // partner, whereas BodyFillArea counted such a pair as present.
    EXPECT_FALSE(BevelRings(nearWhite, {-1, 1, 666, 1, 0, 0}, {-1, 1, 666, 1, 0, 0})[1].present);
}

// For a height of 8, the top half starts 8 below the body and climbs 2 per row. The bottom half
// matches mixes of the body with the body shifted by 16 at weights 0, 0.25, 0.5 and 0.75, e.g.
// 0.75·116 + 0.25·100 = 112.
TEST(ButtonLookTest, GradientDarkensTheTopAndLightensTheBottom) {
    const Colour body{100, 150, 200};
    const std::vector<Colour> upper = {{92, 142, 192}, {94, 144, 194}, {96, 146, 196}, {98, 148, 198}};
    const std::vector<Colour> lower = {{100, 150, 200}, {104, 154, 204}, {108, 158, 208}, {112, 162, 212}};

    std::vector<Colour> even = upper;
    even.insert(even.end(), lower.begin(), lower.end());
    EXPECT_EQ(GradientRows(body, 8, 6), even);

    // An odd height keeps one middle row in the body colour.
    std::vector<Colour> odd = upper;
    odd.push_back(body);
    odd.insert(odd.end(), lower.begin(), lower.end());
    EXPECT_EQ(GradientRows(body, 9, 6), odd);

    // Near white the bottom half clamps at 255 and never wraps.
    std::vector<Colour> white = GradientRows({250, 250, 250}, 8, 6);
    EXPECT_EQ(white[0], (Colour{242, 242, 242}));
    EXPECT_EQ(white[7], (Colour{253, 253, 253}));  // 0.75·255 + 0.25·250
    for (const Colour& row : white)
        EXPECT_GE(row.red, 242);

    // A height of 1 is a single body row, a height of 0 gives no rows, and a last argument of 0
    // leaves every row flat in the body colour.
    EXPECT_EQ(GradientRows(body, 1, 6), std::vector<Colour>{body});
    EXPECT_TRUE(GradientRows(body, 0, 6).empty());
    EXPECT_EQ(GradientRows(body, 3, 0), std::vector<Colour>(3, body));
}

// The origin is the box's corner plus half the spare room, using C++ integer division: (75-41)/2 =
// 17 and (23-13)/2 = 5. With left alignment, x is box.left + 3 and y stays centred.
TEST(ButtonLookTest, CaptionIsCentredOrThreePixelsFromTheLeft) {
    struct Case {
        Box box;
        int cx, cy;
        bool left;
        Point origin;
    };
    const Case cases[] = {
        {{0, 0, 75, 23}, 41, 13, false, {17, 5}},
        {{1, 1, 76, 24}, 41, 13, false, {18, 6}},  // pressed: one pixel right and down
        {{0, 0, 75, 23}, 40, 14, false, {17, 4}},  // halves toward zero
        {{0, 0, 75, 23}, 41, 13, true, {3, 5}},
        {{0, 0, 20, 10}, 41, 13, false, {-10, -1}},  // wider than the button: toward zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptionOrigin(c.box, c.cx, c.cy, c.left), c.origin) << c.box << " " << c.cx << "x" << c.cy;
}

// QuarterTurns reduces degrees to whole quarter turns in 0..3: 450 gives 1, -90 gives 3, and 45
// gives 0.
TEST(RotationTest, QuarterTurnsOfPointsAndRectangles) {
    const int degrees[] = {0, 90, 180, 270, 360, 450, -90, -180, -270, 45};
    const int turns[] = {0, 1, 2, 3, 0, 1, 3, 2, 1, 0};
    for (size_t i = 0; i < std::size(degrees); ++i)
        EXPECT_EQ(QuarterTurns(degrees[i]), turns[i]) << degrees[i];

    EXPECT_EQ(Rotate(Point{3, 5}, 0), (Point{3, 5}));
    // One quarter turn maps (x,y) to (-y,x), and the higher counts repeat it.
    EXPECT_EQ(Rotate(Point{3, 5}, 1), (Point{-5, 3}));
    EXPECT_EQ(Rotate(Point{3, 5}, 2), (Point{-3, -5}));
    EXPECT_EQ(Rotate(Point{3, 5}, 3), (Point{5, -3}));

    const Box box{10, 20, 30, 60};
    // A turned box has its corners rotated and then reordered so that left < right and top <
    // bottom: (10,20) and (30,60) become (-20,10) and (-60,30), giving {-60,10,-20,30}.
    EXPECT_EQ(Rotate(box, 1), (Box{-60, 10, -20, 30}));
    EXPECT_EQ(Rotate(box, 2), (Box{-30, -60, -10, -20}));
    EXPECT_EQ(Rotate(box, 3), (Box{20, -30, 60, -10}));
    for (int q = 0; q < 4; ++q)
        EXPECT_EQ(Rotate(Rotate(box, q), (4 - q) % 4), box) << q;

    // Pixels land inside the turned rectangle, each on its own place, and turn back.
    for (int q = 0; q < 4; ++q) {
        const Box turned = Rotate(box, q);
        // There is one counter per pixel of the turned box, indexed row by row from its top-left.
        std::vector<int> hits(static_cast<size_t>(turned.Width() * turned.Height()), 0);
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                const Point p = RotatePixel(Point{x, y}, q);
                ASSERT_TRUE(p.x >= turned.left && p.x < turned.right && p.y >= turned.top && p.y < turned.bottom)
                    << "q " << q << " pixel " << Point{x, y};
                ++hits[static_cast<size_t>((p.y - turned.top) * turned.Width() + (p.x - turned.left))];
                EXPECT_EQ(RotatePixel(p, (4 - q) % 4), (Point{x, y}));
            }
        for (int h : hits)
            ASSERT_EQ(h, 1) << "q " << q;
    }
    // RotatePixel turns the unit cell a pixel covers rather than its corner, so it differs from
    // Rotate by one. The cell [3,4)×[5,6) turned once covers x in (-6,-5], which is pixel (-6,3)
    // and stays inside the half-open turned box.
    EXPECT_EQ(RotatePixel(Point{3, 5}, 1), (Point{-6, 3}));
    EXPECT_EQ(RotatePixel(Point{3, 5}, 3), (Point{5, -4}));
}

// Unless centred, the picture fills the area. Centred, it sits at half the spare room, truncated
// toward zero when the picture is larger: (100-151)/2 = -25 and -25+151 = 126.
TEST(RotationTest, PictureIsStretchedOrCentred) {
    const Box area{0, 0, 100, 200};
    EXPECT_EQ(PictureDestination(area, 50, 60, false), area);
    EXPECT_EQ(PictureDestination(area, 50, 60, true), (Box{25, 70, 75, 130}));
    EXPECT_EQ(PictureDestination(area, 151, 60, true), (Box{-25, 70, 126, 130}));
}

// In these cases the alignment follows the style's two lowest bits (0 Left, 1 Centre, 2 Right),
// with 3 falling back to Left and the higher bits ignored.
TEST(BevelLineLayoutTest, AlignmentOrientationAndLine) {
    struct {
        uint32_t style;
        LineAlignment alignment;
    } const styles[] = {{0, LineAlignment::Left},    {1, LineAlignment::Centre}, {2, LineAlignment::Right},
                        {3, LineAlignment::Left},    {0x21, LineAlignment::Centre},
                        {0x5000'0102, LineAlignment::Right}, {0x0C, LineAlignment::Left}};
    for (const auto& s : styles)
        EXPECT_EQ(AlignmentOfStyle(s.style), s.alignment) << std::hex << s.style;

    EXPECT_TRUE(IsHorizontalLine(Box{0, 0, 100, 10}));
    EXPECT_FALSE(IsHorizontalLine(Box{0, 0, 10, 10}));  // square: vertical
    EXPECT_FALSE(IsHorizontalLine(Box{0, 0, 10, 100}));
    // The line is two pixels thick at half the short side: a height of 13 puts it at top + 6,
    // which in the second case is 7+6 = 13 to 15.
    EXPECT_EQ(BevelLineBox(Box{0, 0, 100, 13}), (Box{0, 6, 100, 8}));
    EXPECT_EQ(BevelLineBox(Box{5, 7, 105, 20}), (Box{5, 13, 105, 15}));
    EXPECT_EQ(BevelLineBox(Box{0, 0, 13, 100}), (Box{6, 0, 8, 100}));
}

// Two spaces go on whichever side of the text faces the line: after it for Left, before it for
// Right, and both for Centre. A vertical line gets 90 degrees, or 270 when the text starts with ~,
// which is then dropped. Only a leading ~ counts, so a~b keeps its ~, and a lone ~ leaves just the
// spacers.
TEST(BevelLineLayoutTest, TextGetsItsAngleAndSpacers) {
    struct Case {
        const char* text;
        bool horizontal;
        LineAlignment alignment;
        const char* spaced;
        int angle;
    };
    const Case cases[] = {
        {"Title", true, LineAlignment::Left, "Title  ", 0},
        {"Title", true, LineAlignment::Centre, "  Title  ", 0},
        {"Title", true, LineAlignment::Right, "  Title", 0},
        {"~Title", true, LineAlignment::Left, "Title  ", 0},  // dropped, no effect on a horizontal line
        {"Title", false, LineAlignment::Left, "Title  ", 90},
        {"~Title", false, LineAlignment::Right, "  Title", 270},
        {"~", false, LineAlignment::Left, "  ", 270},
        {"a~b", false, LineAlignment::Left, "a~b  ", 90},
    };
    for (const Case& c : cases) {
        BevelText prepared = PrepareBevelText(c.text, c.horizontal, c.alignment);
        EXPECT_EQ(prepared.text, c.spaced) << c.text;
        EXPECT_EQ(prepared.angle, c.angle) << c.text;
    }
}

// Centre places the text at (200-50)/2 = 75 along either line. On the horizontal line, Left starts
// 10 from the line's start and Right ends 10 short of its end. At 90 degrees, Left lands at the
// line's far end (150 to 201) and Right at its near end, and 270 reverses that.
TEST(BevelLineLayoutTest, TextRectangleForEachAngleAndAlignment) {
    const Box horizontal{0, 6, 200, 8}, vertical{6, 0, 8, 200};
    const int cx = 50, cy = 13;
    struct Case {
        Box line;
        int angle;
        LineAlignment alignment;
        Box text;
    };
    const Case cases[] = {
        {horizontal, 0, LineAlignment::Left, {10, 0, 60, 14}},
        {horizontal, 0, LineAlignment::Centre, {75, 0, 125, 14}},
        {horizontal, 0, LineAlignment::Right, {139, 0, 190, 14}},
        {vertical, 90, LineAlignment::Left, {-1, 150, 12, 201}},
        {vertical, 90, LineAlignment::Centre, {-1, 75, 12, 126}},
        {vertical, 90, LineAlignment::Right, {-2, 0, 12, 51}},
        {vertical, 270, LineAlignment::Left, {1, 0, 14, 51}},
        {vertical, 270, LineAlignment::Centre, {1, 75, 14, 126}},
        {vertical, 270, LineAlignment::Right, {0, 150, 14, 201}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BevelTextBox(c.line, c.angle, c.alignment, cx, cy), c.text)
            << "angle " << c.angle << " alignment " << static_cast<int>(c.alignment);
}

}  // namespace
