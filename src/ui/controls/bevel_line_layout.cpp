/*
 * Computes the bevel line's geometry from plain numbers, without drawing and without keeping
 * state. The static style gives the alignment, and the client box gives the orientation and the
 * 2-pixel line through its middle. The window text becomes the drawn text with its angle and
 * spacers, and the text's measured size then gives its rectangle on that line. Each step takes the
 * previous one's result, so the calls run in that order.
 */
#include "ui/controls/bevel_line_layout.h"

LineAlignment AlignmentOfStyle(uint32_t style) {
    // Only the type bits count: SS_CENTER | SS_NOTIFY (0x101) still masks to 1 and gives Centre.
    switch (style & 0x1F) {
    case 1:
        return LineAlignment::Centre;
    case 2:
        return LineAlignment::Right;
    default:
        return LineAlignment::Left;
    }
}

bool IsHorizontalLine(const Box& client) {
    return client.Width() > client.Height();
}

Box BevelLineBox(const Box& client) {
    if (IsHorizontalLine(client)) {
        // Integer halving: a client 7 rows high from top 0 gives middle 3, a line box from 3 to 5.
        int middle = client.top + client.Height() / 2;
        return Box{client.left, middle, client.right, middle + 2};
    }
    int middle = client.left + client.Width() / 2;
    return Box{middle, client.top, middle + 2, client.bottom};
}

BevelText PrepareBevelText(const std::string& windowText, bool horizontal, LineAlignment alignment) {
    BevelText result;
    result.text = windowText;
    const bool tilde = !result.text.empty() && result.text[0] == '~';
    if (tilde)
        result.text.erase(0, 1);
    result.angle = horizontal ? 0 : (tilde ? 270 : 90);
    // A centred text gets a spacer on both sides, so it keeps a gap from the line at each end.
    if (alignment != LineAlignment::Left)
        result.text.insert(0, kBevelSpacer);
    if (alignment != LineAlignment::Right)
        result.text += kBevelSpacer;
    return result;
}

Box BevelTextBox(const Box& line, int angle, LineAlignment alignment, int cx, int cy) {
    const int L = line.left, T = line.top, R = line.right, B = line.bottom;
    Box box;
    if (angle == 0) {
        // The text straddles the line's top edge: cy = 15 gives top = T - 7.
        box.top = T - cy / 2;
        box.bottom = box.top + cy;
        switch (alignment) {
        case LineAlignment::Left:
            box.left = L + kBevelTextIndent;
            break;
        case LineAlignment::Centre:
            // With L = 0, R = 100 and cx = 40, left is 30.
            box.left = L + (R - cx - L) / 2;
            break;
        case LineAlignment::Right:
            box.left = R - kBevelTextIndent - cx;
            break;
        }
        box.right = box.left + cx;
    } else {
        // Across a vertical line the text's height cy becomes its width, and the one-pixel nudge
        // goes the opposite way for each reading direction.
        box.left = angle == 90 ? L - cy / 2 - 1 : L - cy / 2 + 1;
        box.right = box.left + cy;
        // Upward text starts at the bottom, downward text at the top.
        const bool startsAtBottom = (alignment == LineAlignment::Left) == (angle == 90);
        if (alignment == LineAlignment::Centre)
            box.top = T + (B - T - cx) / 2;
        else
            box.top = startsAtBottom ? B - cx : T;
        box.bottom = box.top + cx;
    }
    box.bottom += 1;
    if (alignment == LineAlignment::Right)
        box.left -= 1;
    return box;
}
