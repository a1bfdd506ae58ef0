// Where cdxCRotBevelLine puts its line and its text: the 2-pixel line across
// the middle of the control (vertical when the control is at least as high as
// wide), the reading angle of the text, the two spacer blanks, and the text
// rectangle for each angle and alignment.
#pragma once
#include <cstdint>
#include <string>

#include "ui/controls/drawing_math.h"

enum class LineAlignment { Left, Centre, Right };

// From a static control's style: the low five bits 0 (SS_LEFT), 1 (SS_CENTER)
// or 2 (SS_RIGHT); any other value counts as left.
LineAlignment AlignmentOfStyle(uint32_t style);

// Horizontal when the client area is wider than high; a square one is vertical.
bool IsHorizontalLine(const Box& client);
// The 2-pixel line through the middle of the client area (halves toward zero).
Box BevelLineBox(const Box& client);

// Gap between the end of the line and left- or right-aligned text.
constexpr int kBevelTextIndent = 10;
// Spacer put in front of centred and right-aligned text and behind left-aligned and centred text.
constexpr char kBevelSpacer[] = "  ";

struct BevelText {
    std::string text;  // without a leading "~", with the spacers
    int angle = 0;     // 0, 90 (reading upward) or 270 (reading downward)
};
// A horizontal line always reads at 0 degrees; a vertical one at 90, or at 270
// when the text starts with "~". The "~" is dropped in either orientation.
BevelText PrepareBevelText(const std::string& windowText, bool horizontal, LineAlignment alignment);

// The text rectangle for a text cx wide and cy high (measured unrotated) on the
// line box, one pixel taller at the bottom and, right-aligned, one pixel wider
// at the left.
Box BevelTextBox(const Box& line, int angle, LineAlignment alignment, int cx, int cy);
