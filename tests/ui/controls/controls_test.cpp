// The controls painting on real windows under Wine: each control is rendered
// into a memory bitmap through WM_PRINTCLIENT (the button's request comes back
// to it as WM_DRAWITEM through its parent, as in the dialogs) and its pixels
// are checked against the arithmetic of the drawing library.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pointer_wait.h"
#include "test_support.h"
#include "ui/controls/bevel_line.h"
#include "ui/controls/bevel_line_layout.h"
#include "ui/controls/bitmap_view.h"
#include "ui/controls/button_look.h"
#include "ui/controls/button_st.h"
#include "ui/controls/paint_helpers.h"

namespace {

// ----------------------------------------------------------------- fixtures

// A top-level window that sends owner-drawn requests back to the control's
// object, as the framework's dialogs do.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    // Owner-drawn buttons send WM_DRAWITEM to their parent; this hands it back to the
    // CSubclassedWindow found for the item's handle, and an item without one falls through to the
    // default procedure.
    if (message == WM_DRAWITEM) {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (CSubclassedWindow* control = CSubclassedWindow::FromHandle(item->hwndItem))
            return control->DrawItem(*item) ? TRUE : FALSE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateHost() {
    // Registered on the first call only, through the static initialiser; if registration fails,
    // every later call returns nullptr.
    static ATOM atom = [] {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = HostProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = "VelaControlsTestHost";
        return RegisterClassA(&windowClass);
    }();
    // A visible 400 by 300 pop-up at (100, 100) of the screen.
    return atom != 0 ? CreateWindowExA(0, "VelaControlsTestHost", "controls", WS_POPUP | WS_VISIBLE, 100, 100, 400,
                                       300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr)
                     : nullptr;
}

HWND CreateChild(HWND host, const char* windowClass, const char* text, DWORD style, int x, int y, int width,
                 int height) {
    // Every child gets id 1000; each test shows one control at a time.
    return CreateWindowExA(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, host,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(1000)), GetModuleHandleA(nullptr), nullptr);
}

// A font drawn without smoothing: text pixels then have exactly the colour
// they were drawn in, which the checks below look for.
HFONT TestFont() {
    // Created on first use and shared by every control of every test; the negative height asks for
    // a character height of 11 pixels.
    static HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, "Tahoma");
    return font;
}

// Dispatches every queued message, sleeps 5 ms and repeats until the time has passed, so at least
// one round runs even for 0; the unsigned subtraction stays right across a GetTickCount wrap.
void Pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(5);
    } while (GetTickCount() - start < milliseconds);
}

// The client area of a window as rendered through WM_PRINTCLIENT.
class Pixels {
public:
    // Paints the client into a memory bitmap compatible with the screen, then copies it out as
    // 32-bit top-down rows, so At(x, y) reads index y * width + x.
    explicit Pixels(HWND window) {
        RECT client = {};
        GetClientRect(window, &client);
        width_ = client.right;
        height_ = client.bottom;
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width_, height_);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        // The pre-fill makes any pixel the control leaves alone recognisable afterwards.
        FillSolid(memory, client, kUnpainted);
        SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
        // The bitmap is taken out of the memory DC before GetDIBits, which must not read a bitmap
        // that is selected into a DC.
        SelectObject(memory, previous);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width_;
        info.bmiHeader.biHeight = -height_;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        pixels_.resize(static_cast<size_t>(width_) * height_);
        GetDIBits(memory, bitmap, 0, height_, pixels_.data(), &info, DIB_RGB_COLORS);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }

    int Width() const { return width_; }
    int Height() const { return height_; }
    COLORREF At(int x, int y) const {
        // A 32-bit BI_RGB pixel holds blue in its low byte and red in bits 16 to 23, while a
        // COLORREF keeps red in the low byte, so the channels are swapped back; callers must pass
        // coordinates inside the client.
        const uint32_t bgr = pixels_[static_cast<size_t>(y) * width_ + x];
        return RGB((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF);
    }
    // The smallest box holding every pixel of this colour; empty when there is none.
    RECT BoundsOf(COLORREF colour, const RECT* within = nullptr) const {
        // Scans only within, when it is given; right and bottom are exclusive.
        RECT area = within != nullptr ? *within : RECT{0, 0, width_, height_};
        // Starts inverted so the first match sets all four edges. Example: a single match at (3,
        // 4) gives {3, 4, 4, 5}.
        RECT bounds = {width_, height_, -1, -1};
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (At(x, y) == colour) {
                    bounds.left = std::min<LONG>(bounds.left, x);
                    bounds.top = std::min<LONG>(bounds.top, y);
                    bounds.right = std::max<LONG>(bounds.right, x + 1);
                    bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
                }
        // A right edge still at -1 means no match; the empty RECT returned then has right 0, which
        // the disabled-button test relies on.
        if (bounds.right < 0)
            return RECT{};
        return bounds;
    }
    int Count(COLORREF colour) const {
        int count = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                count += At(x, y) == colour;
        return count;
    }

    // The pre-fill colour; counting it finds pixels that nothing painted.
    static constexpr COLORREF kUnpainted = RGB(255, 0, 255);

    // For looking at a failure: VELA_DUMP_PIXELS=folder writes NAME.ppm there.
    void Dump(const char* name) const {
        // Does nothing unless VELA_DUMP_PIXELS is set and the file can be opened.
        const char* folder = getenv("VELA_DUMP_PIXELS");
        if (folder == nullptr)
            return;
        FILE* file = fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
        if (file == nullptr)
            return;
        // Binary PPM: a text header with width, height and maximum 255, then three bytes per pixel
        // in red, green, blue order, rows top to bottom.
        fprintf(file, "P6 %d %d 255\n", width_, height_);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const COLORREF c = At(x, y);
                const unsigned char rgb[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
                fwrite(rgb, 1, 3, file);
            }
        fclose(file);
    }

private:
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
};

std::string Hex(COLORREF colour) {
    char text[16];
    snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return text;
}

std::string Describe(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// The size of a text as the control measures it, in the control's font.
SIZE MeasureText(HWND control, const std::string& text, UINT extraFlags) {
    HDC screen = GetDC(control);
    // Uses the font the control reports through WM_GETFONT, or DEFAULT_GUI_FONT when it reports
    // none, so the measure matches the control's own text.
    HGDIOBJ previous = SelectObject(screen, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)) != nullptr
                                                ? reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0))
                                                : GetStockObject(DEFAULT_GUI_FONT));
    // DT_CALCRECT with DT_SINGLELINE resizes the rectangle to the text, so the starting bottom of
    // 10 does not limit the result.
    RECT measured = {0, 0, 0, 10};
    DrawTextA(screen, text.c_str(), static_cast<int>(text.size()), &measured, DT_CALCRECT | DT_SINGLELINE | extraFlags);
    SelectObject(screen, previous);
    ReleaseDC(control, screen);
    return SIZE{measured.right - measured.left, measured.bottom - measured.top};
}

// ----------------------------------------------------------------- the button

class ButtonTest : public ::testing::Test {
protected:
    // Button client size; ExpectOwnBody's picture and CaptionInk's inner box are built for it.
    static constexpr int kWidth = 80, kHeight = 24;

    void SetUp() override {
        // bevelTable is static and shared by every CButtonST, so the installer table is set before
        // the button is attached, and TearDown restores the default for later tests.
        CButtonST::bevelTable = CButtonST::kInstallerBevelTable;
        host_ = CreateHost();
        ASSERT_NE(host_, nullptr);
        window_ = CreateChild(host_, "BUTTON", "Install", BS_PUSHBUTTON, 10, 10, kWidth, kHeight);
        ASSERT_NE(window_, nullptr);
        SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(TestFont()), FALSE);
        // Subclass makes the button owner-drawn and takes its colours from the button face, as the
        // next test checks.
        ASSERT_TRUE(button_.Subclass(window_));
    }
    void TearDown() override {
        CButtonST::bevelTable = CButtonST::kDefaultBevelTable;
        if (host_ != nullptr)
            DestroyWindow(host_);
    }

    // The pixels the own-drawn body must have outside the caption: the
    // gradient rows in the fill area and the three rings, for the button's
    // current hover and fade state.
    void ExpectOwnBody(const Pixels& pixels, bool pressed, const char* what) {
        // The expected picture comes from the same helpers the button paints with, fed the
        // button's current state fields, so the test checks that painting follows those fields.
        const bool hovering = button_.isHovering != 0;
        const Colour body = BodyColour(ToColour(button_.normalBackColour), ToColour(button_.hoverBackColour),
                                       button_.fadeStep, CButtonST::fadeEnabled, hovering || pressed);
        const BodyState state = BodyStateOf(pressed, hovering);
        const BevelRow& own = CButtonST::bevelTable[state];
        // Ring colours come from the body colour, this state's table row and the per-step offsets;
        // a ring may be absent.
        const auto rings = BevelRings(body, own, RingOffsets(CButtonST::bevelTable, state, button_.fadeStep));
        // The area the gradient covers, derived from the whole button box and this state's row.
        const Box fill = BodyFillArea(Box{0, 0, kWidth, kHeight}, own);
        // One colour per row of the fill area.
        const std::vector<Colour> rows = GradientRows(body, fill.Height(), 6);

        // Expected picture, outside the caption's columns (the caption is centred
        // and much narrower than the button).
        std::vector<COLORREF> expected(kWidth * kHeight, Pixels::kUnpainted);
        // The expected picture starts as kUnpainted everywhere, so any pixel neither in the fill
        // nor on a ring must be left untouched by the control.
        auto put = [&](int x, int y, Colour c) { expected[y * kWidth + x] = ToColorRef(c); };
        // The gradient goes in first and the rings after, so a ring pixel replaces a fill pixel
        // where both fall.
        for (int y = fill.top; y < fill.bottom; ++y)
            for (int x = fill.left; x < fill.right; ++x)
                put(x, y, rows[y - fill.top]);
        for (int ring = 0; ring < 3; ++ring) {
            if (!rings[ring].present)
                continue;
            // Ring n is inset by n pixels on each side: ring 0 spans columns 0..79 and rows 0..23,
            // ring 1 spans 1..78 and 1..22.
            const int l = ring, t = ring, r = kWidth - ring, b = kHeight - ring;
            // Top and left edges stop one pixel short, so the top-right and bottom-left corners
            // take the bottom-right colour: on ring 0, x 0..78 of the top row is topLeft and (79,
            // 0) is bottomRight.
            for (int x = l; x < r - 1; ++x)
                put(x, t, rings[ring].topLeft);
            for (int y = t; y < b - 1; ++y)
                put(l, y, rings[ring].topLeft);
            for (int y = t; y < b; ++y)
                put(r - 1, y, rings[ring].bottomRight);
            for (int x = l; x < r; ++x)
                put(x, b - 1, rings[ring].bottomRight);
        }
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Skips columns 12..67 of rows 4..20, the centre where the caption may be drawn.
                if (x >= 12 && x < kWidth - 12 && y > 3 && y < kHeight - 3)
                    continue;  // where the caption may be
                // Counts every mismatch but reports only the first five, so a wholly wrong paint
                // does not flood the log.
                if (pixels.At(x, y) != expected[y * kWidth + x] && ++wrong <= 5)
                    ADD_FAILURE() << what << ": pixel (" << x << "," << y << ") is " << Hex(pixels.At(x, y))
                                  << ", expected " << Hex(expected[y * kWidth + x]);
            }
        EXPECT_EQ(wrong, 0) << what;
    }

    // Looks 4 pixels in from each edge, inside the rings, so ring pixels of the same colour are
    // not taken for caption ink.
    RECT CaptionInk(const Pixels& pixels, COLORREF colour) const {
        RECT inner = {4, 4, kWidth - 4, kHeight - 4};
        return pixels.BoundsOf(colour, &inner);
    }

    HWND host_ = nullptr, window_ = nullptr;
    CButtonST button_;
};

TEST_F(ButtonTest, AttachingMakesItOwnerDrawnWithColoursFromTheButtonFace) {
    // The low four bits of a button's style hold its type.
    EXPECT_EQ(button_.Style() & 0x0F, static_cast<DWORD>(BS_OWNERDRAW));
    const Colour face = ToColour(GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(button_.normalBackColour, ToColorRef(Shift(face, 5)));
    EXPECT_EQ(button_.hoverBackColour, ToColorRef(Shift(face, 25)));
    EXPECT_EQ(button_.normalTextColour, GetSysColor(COLOR_BTNTEXT));
    // -1 means no fade timer is running.
    EXPECT_EQ(button_.fadeTimerId, -1);
}

TEST_F(ButtonTest, BodyIsTheGradientWithTheRingsOfEachStateAndFadeStep) {
    struct Case {
        const char* what;
        int32_t hovering, step;
        bool pressed;
    };
    // hovering and step are written straight into the button's fields; pressed goes through
    // BM_SETSTATE, which sets the control's own pushed state.
    const Case cases[] = {
        {"normal", 0, 0, false},          {"hover, fade under way", 1, 2, false},
        {"hover, fade done", 1, 5, false}, {"fading out", 0, 3, false},
        {"pressed", 1, 5, true},          {"pressed, not hovered", 0, 0, true},
    };
    for (const Case& c : cases) {
        button_.isHovering = c.hovering;
        button_.fadeStep = c.step;
        SendMessageA(window_, BM_SETSTATE, c.pressed ? TRUE : FALSE, 0);
        ExpectOwnBody(Pixels(window_), c.pressed, c.what);
    }
}

TEST_F(ButtonTest, ColoursNearWhiteClampInsteadOfWrapping) {
    const Colour nearWhite{250, 247, 252};
    // Colours derived from a near-white base the same way attaching derives them from the face.
    button_.normalBackColour = ToColorRef(Shift(nearWhite, 5));
    button_.hoverBackColour = ToColorRef(Shift(nearWhite, 25));
    for (int32_t step : {0, 3, 5}) {
        button_.isHovering = step > 0;
        button_.fadeStep = step;
        Pixels pixels(window_);
        ExpectOwnBody(pixels, false, "near white");
        // The bottom row of the inner ring and the light rings are white, never dark.
        EXPECT_EQ(pixels.At(kWidth - 1, 5), RGB(255, 255, 255));
    }
}

TEST_F(ButtonTest, CaptionIsCentredShiftedWhenPressedAndThreePixelsInWithBsLeft) {
    // Measures the caption as the control would, then asks CaptionOrigin where a centred caption
    // starts.
    const SIZE text = MeasureText(window_, "Install", 0);
    const Point centred = CaptionOrigin(Box{0, 0, kWidth, kHeight}, text.cx, text.cy, false);
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);

    RECT normal = CaptionInk(Pixels(window_), ink);
    ASSERT_LT(normal.left, normal.right) << "no caption drawn";
    // The ink's left edge may lie up to 2 pixels right of the origin; its other edges must stay
    // inside the measured text box.
    EXPECT_GE(normal.left, centred.x);
    EXPECT_LE(normal.left, centred.x + 2);
    EXPECT_LE(normal.right, centred.x + text.cx);
    EXPECT_GE(normal.top, centred.y);
    EXPECT_LE(normal.bottom, centred.y + text.cy);

    // Pressed: the ink box must be the unpressed box moved 1 pixel right and down.
    SendMessageA(window_, BM_SETSTATE, TRUE, 0);
    RECT pressed = CaptionInk(Pixels(window_), ink);
    SendMessageA(window_, BM_SETSTATE, FALSE, 0);
    // normal stays moved from here on, so later comparisons with it must take the offset back.
    OffsetRect(&normal, 1, 1);
    EXPECT_TRUE(EqualRect(&pressed, &normal)) << Describe(pressed) << " vs " << Describe(normal);

    // BS_LEFT is added with the button released again.
    SetWindowLongPtrA(window_, GWL_STYLE, GetWindowLongPtrA(window_, GWL_STYLE) | BS_LEFT);
    RECT left = CaptionInk(Pixels(window_), ink);
    EXPECT_GE(left.left, 3);
    EXPECT_LE(left.left, 5);
    // normal still carries the pressed offset, so normal.top - 1 is the unpressed top: BS_LEFT
    // moves the caption sideways only.
    EXPECT_EQ(left.top, normal.top - 1);
}

TEST_F(ButtonTest, DisabledCaptionIsEmbossedAndTheButtonNeverHovers) {
    // A disabled button keeps the normal body and draws its caption twice, in the body colour
    // shifted by kEmbossLightOffset and by kEmbossDarkOffset.
    EnableWindow(window_, FALSE);
    const Colour body = ToColour(button_.normalBackColour);
    Pixels pixels(window_);
    ExpectOwnBody(pixels, false, "disabled");
    RECT light = CaptionInk(pixels, ToColorRef(Shift(body, kEmbossLightOffset)));
    RECT dark = CaptionInk(pixels, ToColorRef(Shift(body, kEmbossDarkOffset)));
    ASSERT_LT(dark.left, dark.right) << "no dark copy";
    ASSERT_LT(light.left, light.right) << "no light copy";
    // The light copy lies 1 pixel right of and below the dark one.
    OffsetRect(&dark, 1, 1);
    EXPECT_TRUE(EqualRect(&light, &dark)) << "light " << Describe(light) << ", dark moved " << Describe(dark);
    // A right edge of 0 means BoundsOf found no pixel of that colour.
    EXPECT_EQ(CaptionInk(pixels, GetSysColor(COLOR_BTNTEXT)).right, 0) << "no plain caption on a disabled button";

    // A mouse move over the disabled button starts neither a hover nor a fade timer.
    SendMessageA(window_, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(button_.isHovering, 0);
    EXPECT_EQ(button_.fadeTimerId, -1);
}

TEST_F(ButtonTest, FadeTakesFiveStepsAndStopsOnTheSixthTick) {
    // A drag onto the button with the left mouse button down does not hover.
    SendMessageA(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(button_.isHovering, 0);

    // A plain move starts fading in, with direction 1 and the fade timer armed.
    SendMessageA(window_, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(button_.isHovering, 1);
    EXPECT_EQ(button_.fadeDirection, 1);
    EXPECT_EQ(button_.fadeTimerId, static_cast<intptr_t>(CButtonST::kFadeTimer));
    // Each tick advances one step, from 1 to 5.
    for (int tick = 1; tick <= 5; ++tick) {
        SendMessageA(window_, WM_TIMER, CButtonST::kFadeTimer, 0);
        EXPECT_EQ(button_.fadeStep, tick);
        EXPECT_EQ(button_.fadeDirection, 1);
    }
    // The sixth tick finds step 5 already reached, so it only stops: direction 0 and the timer
    // gone.
    SendMessageA(window_, WM_TIMER, CButtonST::kFadeTimer, 0);
    EXPECT_EQ(button_.fadeStep, 5);
    EXPECT_EQ(button_.fadeDirection, 0);
    EXPECT_EQ(button_.fadeTimerId, -1);

    // Moving out fades back the same way.
    SendMessageA(window_, WM_MOUSEMOVE, 0, MAKELPARAM(kWidth + 5, 10));
    // Leaving reverses the direction; six ticks take the step from 5 down to 0 and stop the timer.
    EXPECT_EQ(button_.isHovering, 0);
    EXPECT_EQ(button_.fadeDirection, -1);
    for (int tick = 1; tick <= 6; ++tick)
        SendMessageA(window_, WM_TIMER, CButtonST::kFadeTimer, 0);
    EXPECT_EQ(button_.fadeStep, 0);
    EXPECT_EQ(button_.fadeTimerId, -1);

    // Losing the focus ends the hover at once.
    SendMessageA(window_, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    // Losing the focus clears the hover at once, without waiting for a tick.
    SendMessageA(window_, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(button_.isHovering, 0);
}

// The pointer really over the button and then really away from it; the timers
// are stepped by hand, so that a loaded machine cannot make a tick late.
TEST_F(ButtonTest, HoverFadesInAndTimerTenEndsItWhenThePointerLeaves) {
    // Client centre of the button in screen coordinates.
    POINT centre = {kWidth / 2, kHeight / 2};
    ClientToScreen(window_, &centre);
    SetCursorPos(centre.x, centre.y);
    // MovePointer reports whether the pointer really reached the point; without that the hover
    // timer cannot see it, so the test is skipped unless it runs under CI.
    if (!vela::test::MovePointer(centre))
        VELA_SKIP_UNLESS_CI("this display cannot move the pointer");

    // Hover starts, and six fade ticks take the step to 5 and stop the fade timer.
    SendMessageA(window_, WM_MOUSEMOVE, 0, MAKELPARAM(kWidth / 2, kHeight / 2));
    for (int tick = 0; tick < 6; ++tick)
        SendMessageA(window_, WM_TIMER, CButtonST::kFadeTimer, 0);
    // The pointer is still there: timer 10 keeps the hover.
    SendMessageA(window_, WM_TIMER, CButtonST::kHoverTimer, 0);
    // kHoverTimer looks at where the pointer is; it is still over the button, so the hover stays
    // and the step and timer are unchanged.
    EXPECT_EQ(button_.isHovering, 1);
    EXPECT_EQ(button_.fadeStep, 5);
    EXPECT_EQ(button_.fadeTimerId, -1);
    ExpectOwnBody(Pixels(window_), false, "hover after the fade");

    // The pointer jumps away without a move over the button: timer 10 notices.
    // Away, but over the test's own window: a window of another Wine desktop
    // left on the display (a test before this one) would keep the pointer's
    // position from reaching this one.
    POINT away = {200, 200};
    // Host point (200, 200) is outside the button, which spans columns 10..89 and rows 10..33 of
    // the host.
    ClientToScreen(host_, &away);
    SetCursorPos(away.x, away.y);
    ASSERT_TRUE(vela::test::MovePointer(away)) << "the pointer did not stay where it was moved";
    // No WM_MOUSEMOVE reaches the button here; only the hover timer's look at the pointer can end
    // the hover.
    SendMessageA(window_, WM_TIMER, CButtonST::kHoverTimer, 0);
    EXPECT_EQ(button_.isHovering, 0);
    for (int tick = 0; tick < 6; ++tick)
        SendMessageA(window_, WM_TIMER, CButtonST::kFadeTimer, 0);
    EXPECT_EQ(button_.fadeStep, 0);
    ExpectOwnBody(Pixels(window_), false, "after the fade-out");

    // Hovered again, then the focus goes elsewhere (a dialog opened by the
    // button) while the pointer is away: timer 10 fades the colour out, as the
    // hover ended already.
    SetCursorPos(centre.x, centre.y);
    // Back over the button for the third part.
    ASSERT_TRUE(vela::test::MovePointer(centre)) << "the pointer did not stay where it was moved";
    SendMessageA(window_, WM_MOUSEMOVE, 0, MAKELPARAM(kWidth / 2, kHeight / 2));
    for (int tick = 0; tick < 6; ++tick)
        SendMessageA(window_, WM_TIMER, CButtonST::kFadeTimer, 0);
    ASSERT_EQ(button_.fadeStep, 5);
    // Focus loss ends the hover while the colour is still fully faded in at step 5.
    SendMessageA(window_, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(button_.isHovering, 0);
    SetCursorPos(away.x, away.y);
    ASSERT_TRUE(vela::test::MovePointer(away)) << "the pointer did not stay where it was moved";
    // The hover timer then finds the pointer away and starts the fade out, although the hover was
    // already cleared; six ticks must bring the step to 0.
    SendMessageA(window_, WM_TIMER, CButtonST::kHoverTimer, 0);
    for (int tick = 0; tick < 6; ++tick)
        SendMessageA(window_, WM_TIMER, CButtonST::kFadeTimer, 0);
    EXPECT_EQ(button_.fadeStep, 0) << "the hover colour stayed after the focus left";
    ExpectOwnBody(Pixels(window_), false, "after the focus left");
}

// ----------------------------------------------------------------- the bevel line

class BevelLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = CreateHost();
        ASSERT_NE(host_, nullptr);
    }
    void TearDown() override {
        if (host_ != nullptr)
            DestroyWindow(host_);
    }
    // Creates a STATIC child at (5, 5) in the test font, subclasses it, and only then sets the
    // text, so the new text passes through the subclassed window procedure.
    HWND Line(cdxCRotBevelLine& line, const char* text, DWORD style, int width, int height) {
        HWND window = CreateChild(host_, "STATIC", "", style, 5, 5, width, height);
        SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(TestFont()), FALSE);
        EXPECT_TRUE(line.Subclass(window));
        SetWindowTextA(window, text);
        return window;
    }
    HWND host_ = nullptr;
    // System colours the line and its text are painted in, read once per test.
    const COLORREF shadow_ = GetSysColor(COLOR_BTNSHADOW), highlight_ = GetSysColor(COLOR_BTNHIGHLIGHT),
                   face_ = GetSysColor(COLOR_BTNFACE), ink_ = GetSysColor(COLOR_BTNTEXT);
};

TEST_F(BevelLineTest, HorizontalLineHasTwoStripesAndATextGapTenPixelsFromItsEnd) {
    for (LineAlignment alignment : {LineAlignment::Left, LineAlignment::Right}) {
        // true draws the shadow stripe above the highlight stripe; the line built with false in
        // the next test swaps them.
        cdxCRotBevelLine line(true);
        const DWORD style = alignment == LineAlignment::Right ? SS_RIGHT : SS_LEFT;
        HWND window = Line(line, "Title", style, 200, 13);
        const BevelText text = PrepareBevelText("Title", true, alignment);
        const SIZE size = MeasureText(window, text.text, DT_NOPREFIX);
        // The line's own box inside the 200 by 13 client; its top must be row 6.
        const Box lineBox = BevelLineBox(Box{0, 0, 200, 13});
        // The gap is the text box for this alignment at angle 0, sized by the text as measured in
        // the control's font.
        const RECT gap = ToRect(BevelTextBox(lineBox, 0, alignment, size.cx, size.cy));
        Pixels pixels(window);
        const char* what = alignment == LineAlignment::Right ? "right" : "left";

        ASSERT_EQ(lineBox.top, 6);
        // Stops at 198: column 199 is the corner that the bottom-right colour owns, checked
        // separately.
        for (int x = 0; x < 199; ++x) {
            const bool inGap = x >= gap.left && x < gap.right;
            if (inGap) {
                // Cleared behind the text: no stripe anywhere in the gap.
                EXPECT_NE(pixels.At(x, 6), shadow_) << what << " x " << x;
                EXPECT_NE(pixels.At(x, 7), highlight_) << what << " x " << x;
            } else {
                // Outside the gap: shadow on row 6, highlight on row 7.
                EXPECT_EQ(pixels.At(x, 6), shadow_) << what << " x " << x;
                EXPECT_EQ(pixels.At(x, 7), highlight_) << what << " x " << x;
            }
        }
        // Above the line the control shows the plain face colour.
        EXPECT_EQ(pixels.At(5, 2), face_);
        EXPECT_EQ(pixels.At(199, 6), highlight_);  // the bottom-right colour owns the corner
        // The text starts 10 pixels from the end it is aligned to: gap.left is 10 on the left, and
        // gap.right is 190 = 200 - 10 on the right.
        if (alignment == LineAlignment::Left) {
            EXPECT_EQ(gap.left, 10);
        } else {
            EXPECT_EQ(gap.right, 190);
        }
        // The text lies inside its gap.
        RECT ink = pixels.BoundsOf(ink_);
        ASSERT_LT(ink.left, ink.right) << what;
        EXPECT_GE(ink.left, gap.left) << what;
        EXPECT_LE(ink.right, gap.right) << what;
        DestroyWindow(window);
    }
}

// Rows 5 and 6 of a 10-high line, highlight above shadow; with no text there is no gap, so every
// column up to 118 is striped.
TEST_F(BevelLineTest, RaisedLineSwapsTheStripesAndEmptyTextLeavesTheLineWhole) {
    cdxCRotBevelLine line(false);
    HWND window = Line(line, "", SS_LEFT, 120, 10);
    Pixels pixels(window);
    for (int x = 0; x < 119; ++x) {
        EXPECT_EQ(pixels.At(x, 5), highlight_) << x;
        EXPECT_EQ(pixels.At(x, 6), shadow_) << x;
    }
    // No kUnpainted pixel left means the control painted its whole client area.
    EXPECT_EQ(pixels.Count(Pixels::kUnpainted), 0);
}

TEST_F(BevelLineTest, DisabledTextIsEmbossedAndEnablingRepaintsOnce) {
    // Counts each WM_PAINT reaching the control before passing it on.
    struct CountingLine : cdxCRotBevelLine {
        int paints = 0;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            if (message == WM_PAINT)
                ++paints;
            return cdxCRotBevelLine::WindowProc(message, wParam, lParam);
        }
    } line;
    HWND window = Line(line, "Notice", SS_LEFT, 200, 13);
    // The first paints are let through and the counter then zeroed, so only paints caused by
    // disabling are counted.
    UpdateWindow(host_);
    Pump(50);
    line.paints = 0;
    EnableWindow(window, FALSE);
    Pump(100);
    // Disabling must repaint exactly once within the pumped 100 ms.
    EXPECT_EQ(line.paints, 1);

    Pixels pixels(window);
    // The dark copy of disabled text is drawn in the average of COLOR_3DDKSHADOW and the shadow
    // colour.
    const COLORREF dark = ToColorRef(Average(ToColour(GetSysColor(COLOR_3DDKSHADOW)), ToColour(shadow_)));
    RECT darkInk = pixels.BoundsOf(dark), lightInk = pixels.BoundsOf(highlight_, nullptr);
    // Highlight pixels also form the line's light stripe: look above it only.
    RECT aboveStripe = {0, 0, 200, 7};
    // Rows 0..6 only: row 7 holds the highlight stripe, which would widen the light ink box.
    lightInk = pixels.BoundsOf(highlight_, &aboveStripe);
    RECT darkAbove = pixels.BoundsOf(dark, &aboveStripe);
    ASSERT_LT(darkInk.left, darkInk.right) << "no dark copy";
    // Left-aligned, so the dark copy starts 10 to 12 pixels in, from the 10-pixel gap rule.
    EXPECT_GE(darkInk.left, 10);  // left-aligned: 10 pixels from the left end
    EXPECT_LE(darkInk.left, 12);
    // The light copy is the dark one moved 1 pixel right and down, both taken above the stripe.
    EXPECT_EQ(lightInk.left, darkAbove.left + 1);
    EXPECT_EQ(lightInk.top, darkAbove.top + 1);
    // Neither copy is drawn in COLOR_BTNTEXT.
    EXPECT_EQ(pixels.Count(ink_), 0) << "no plain text on a disabled line";
}

// The ink of a rotated text along the line: the centre of its mass against the
// middle of its extent. "MMM      i" carries its weight at its start, so the
// start of the reading direction is where the mass lies.
double MassAheadOfMiddle(const Pixels& pixels, COLORREF ink) {
    // The ink's vertical extent gives the middle; each row then weighs by how many ink pixels it
    // holds.
    RECT bounds = pixels.BoundsOf(ink);
    double sum = 0;
    int count = 0;
    for (int y = 0; y < pixels.Height(); ++y)
        for (int x = 0; x < pixels.Width(); ++x)
            if (pixels.At(x, y) == ink) {
                sum += y;
                ++count;
            }
    // Mean row of the ink minus the middle of its box; a positive value means the ink leans
    // downward. Example: bounds top 10 and bottom 51 give a middle of 30, and a mean row of 40
    // returns +10. No ink returns 0.
    return count > 0 ? sum / count - (bounds.top + bounds.bottom - 1) / 2.0 : 0.0;
}

TEST_F(BevelLineTest, VerticalTextReadsUpwardAndWithTildeDownward) {
    struct Case {
        const char* text;
        int angle;
    };
    // A leading tilde turns the text to 270 degrees, read downward; without it the vertical text
    // is at 90, read upward.
    for (const Case& c : {Case{"MMM      i", 90}, Case{"~MMM      i", 270}}) {
        cdxCRotBevelLine line(true);
        HWND window = Line(line, c.text, SS_CENTER, 20, 160);
        const BevelText text = PrepareBevelText(c.text, false, LineAlignment::Centre);
        // PrepareBevelText must agree with the case's angle before the pixels are judged.
        ASSERT_EQ(text.angle, c.angle);
        const SIZE size = MeasureText(window, text.text, DT_NOPREFIX);
        // The line box in a 20 by 160 client, where the line runs vertically.
        const Box lineBox = BevelLineBox(Box{0, 0, 20, 160});
        const RECT box = ToRect(BevelTextBox(lineBox, c.angle, LineAlignment::Centre, size.cx, size.cy));
        Pixels pixels(window);
        pixels.Dump(c.angle == 90 ? "vertical-upward" : "vertical-downward");

        // The two vertical stripes outside the text.
        for (int y : {2, 157}) {
            // Rows 2 and 157 are near the two ends, away from the centred text, so the stripes
            // there are unbroken: shadow at lineBox.left, highlight in the column beside it.
            EXPECT_EQ(pixels.At(lineBox.left, y), shadow_) << c.text << " y " << y;
            EXPECT_EQ(pixels.At(lineBox.left + 1, y), highlight_) << c.text << " y " << y;
        }
        RECT ink = pixels.BoundsOf(ink_);
        ASSERT_LT(ink.top, ink.bottom) << c.text << ": no rotated text";
        // Taller than wide: the text runs along the line, inside its box.
        EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left)) << c.text;
        // The ink stays inside the text box that BevelTextBox gives for this angle.
        EXPECT_GE(ink.top, box.top) << c.text;
        EXPECT_LE(ink.bottom, box.bottom) << c.text;
        EXPECT_GE(ink.left, box.left) << c.text;
        EXPECT_LE(ink.right, box.right) << c.text;
        // Upward: the heavy start is at the bottom; downward: at the top.
        const double lean = MassAheadOfMiddle(pixels, ink_);
        if (c.angle == 90)
            EXPECT_GT(lean, 5.0) << "text reading upward";
        else
            EXPECT_LT(lean, -5.0) << "text reading downward";
        DestroyWindow(window);
    }
}

// ----------------------------------------------------------------- the logo view

// A 24-bit Windows bitmap file, 4 × 2 pixels, each pixel its own colour.
std::vector<uint8_t> BitmapFile(const COLORREF (&pixels)[2][4]) {
    // A row of 4 pixels at 3 bytes is 12 bytes, already a multiple of 4, so it needs no padding;
    // pixel data starts after the 14-byte file header and the 40-byte info header, at 54.
    const uint32_t rowBytes = 12, imageBytes = rowBytes * 2, offset = 14 + 40, fileBytes = offset + imageBytes;
    std::vector<uint8_t> file(fileBytes, 0);
    // Little-endian writers for the header fields.
    auto put16 = [&](size_t at, uint32_t v) { file[at] = v & 0xFF, file[at + 1] = (v >> 8) & 0xFF; };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    // File header: signature, then file size at 2 and pixel offset at 10; the info header from 14
    // holds its size 40, width at 18, height at 22, planes at 26, bits per pixel at 28 and image
    // size at 34.
    file[0] = 'B', file[1] = 'M';
    put32(2, fileBytes);
    put32(10, offset);
    put32(14, 40);
    put32(18, 4);
    // A positive height means the rows are stored bottom-up.
    put32(22, 2);  // bottom-up
    put16(26, 1);
    put16(28, 24);
    put32(34, imageBytes);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // Bottom-up storage puts source row 0 second, at offset + (1 - 0) * 12, and each pixel
            // is stored blue, green, red.
            const size_t at = offset + (1 - y) * rowBytes + x * 3;
            const COLORREF c = pixels[y][x];
            file[at] = GetBValue(c), file[at + 1] = GetGValue(c), file[at + 2] = GetRValue(c);
        }
    return file;
}

// What the last error box would have shown, and how many were asked for.
struct ErrorBoxRecord {
    int count = 0;
    std::string text, caption;
    // Owner and type start at values that no call in these tests passes, so a check for nullptr
    // and MB_OK tells a recorded call from none.
    HWND owner = reinterpret_cast<HWND>(1);
    UINT type = 0xFFFF;
} errorBoxes;

// Same signature as MessageBoxA, so it can be put into CBitmapView::errorBox; it records the call
// and answers IDOK without showing anything.
int WINAPI RecordErrorBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    ++errorBoxes.count;
    errorBoxes.text = text;
    errorBoxes.caption = caption;
    errorBoxes.owner = owner;
    errorBoxes.type = type;
    return IDOK;
}

class BitmapViewTest : public ::testing::Test {
protected:
    // Clears the record and installs the recorder; TearDown puts MessageBoxA back, as errorBox is
    // static and outlives the test.
    void SetUp() override {
        errorBoxes = ErrorBoxRecord();
        CBitmapView::errorBox = RecordErrorBox;
        host_ = CreateHost();
        ASSERT_NE(host_, nullptr);
        // SS_SUNKEN draws a border, so the client is smaller than the 40 by 60 window; width_ and
        // height_ are read from the client afterwards.
        window_ = CreateChild(host_, "STATIC", "", SS_SUNKEN, 5, 5, 40, 60);
        ASSERT_TRUE(view_.Subclass(window_));
        RECT client;
        GetClientRect(window_, &client);
        width_ = client.right, height_ = client.bottom;
    }
    void TearDown() override {
        CBitmapView::errorBox = MessageBoxA;
        if (host_ != nullptr)
            DestroyWindow(host_);
    }
    // The colour of source pixel (sx, sy) of a 4 × 2 picture stretched to the
    // client area must fill the middle of its block.
    void ExpectStretched(const Pixels& pixels, const COLORREF (&source)[2][4]) {
        // Samples the middle of each source pixel's block: with a width of 40, sx 0 samples x 5
        // and sx 3 samples x 35, and y uses quarters of the height the same way.
        for (int sy = 0; sy < 2; ++sy)
            for (int sx = 0; sx < 4; ++sx) {
                const int x = (2 * sx + 1) * width_ / 8, y = (2 * sy + 1) * height_ / 4;
                EXPECT_EQ(pixels.At(x, y), source[sy][sx]) << "block " << sx << "," << sy;
            }
        // Corner to corner: the picture covers the whole client area.
        EXPECT_EQ(pixels.At(0, 0), source[0][0]);
        // The corner pixels belong to the corner source pixels, so no background border remains.
        EXPECT_EQ(pixels.At(width_ - 1, 0), source[0][3]);
        EXPECT_EQ(pixels.At(0, height_ - 1), source[1][0]);
        EXPECT_EQ(pixels.At(width_ - 1, height_ - 1), source[1][3]);
    }

    HWND host_ = nullptr, window_ = nullptr;
    // RGB(1, 2, 3) appears in neither test picture, so counting it tells background from picture.
    CBitmapView view_{RGB(1, 2, 3)};
    int width_ = 0, height_ = 0;
};

constexpr COLORREF kFirst[2][4] = {
    {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)},
    {RGB(0, 255, 255), RGB(255, 0, 255), RGB(128, 128, 128), RGB(0, 0, 0)},
};
constexpr COLORREF kSecond[2][4] = {
    {RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90), RGB(100, 110, 120)},
    {RGB(130, 140, 150), RGB(160, 170, 180), RGB(190, 200, 210), RGB(220, 230, 240)},
};

TEST_F(BitmapViewTest, PictureIsStretchedToTheClientAreaAndReplacedBySetImage) {
    // Before any SetImage the view fills its client with the background colour.
    Pixels empty(window_);
    EXPECT_EQ(empty.Count(RGB(1, 2, 3)), width_ * height_) << "without a picture: the background only";

    std::vector<uint8_t> first = BitmapFile(kFirst);
    // Reads the file bytes into a bitmap and records its size of 4 by 2.
    view_.SetImage(first.data(), static_cast<uint32_t>(first.size()));
    ASSERT_TRUE(view_.bitmap);
    EXPECT_EQ(view_.imageSize.cx, 4);
    EXPECT_EQ(view_.imageSize.cy, 2);
    ExpectStretched(Pixels(window_), kFirst);
    // The handle is kept so it can be checked after the picture is replaced.
    HBITMAP firstBitmap = view_.bitmap.Get();

    std::vector<uint8_t> second = BitmapFile(kSecond);
    view_.SetImage(second.data(), static_cast<uint32_t>(second.size()));
    ExpectStretched(Pixels(window_), kSecond);
    // GetObjectType returns 0 for a handle that no longer names a GDI object, so SetImage deleted
    // the first bitmap.
    EXPECT_EQ(GetObjectType(firstBitmap), 0u) << "the first bitmap was not deleted";
    EXPECT_EQ(errorBoxes.count, 0);

    // Centred at its own size instead (the installer never asks for it).
    view_.centred = true;
    Pixels centred(window_);
    EXPECT_EQ(centred.At(0, 0), RGB(1, 2, 3));
    // The top-left source pixel lands at ((width - 4) / 2, (height - 2) / 2).
    EXPECT_EQ(centred.At((width_ - 4) / 2, (height_ - 2) / 2), kSecond[0][0]);
}

TEST_F(BitmapViewTest, BytesThatAreNoPictureReportOnceAndLeaveTheBackground) {
    std::vector<uint8_t> first = BitmapFile(kFirst);
    view_.SetImage(first.data(), static_cast<uint32_t>(first.size()));
    const char garbage[] = "this is no picture at all, just some text bytes";
    // Text bytes, terminating zero included, that form no picture.
    view_.SetImage(reinterpret_cast<const uint8_t*>(garbage), sizeof garbage);
    // Exactly one error box, with no owner and MB_OK, and the earlier picture is dropped rather
    // than kept.
    EXPECT_EQ(errorBoxes.count, 1);
    EXPECT_EQ(errorBoxes.text, "Image load error");
    EXPECT_EQ(errorBoxes.caption, "Error");
    EXPECT_EQ(errorBoxes.owner, nullptr);
    EXPECT_EQ(errorBoxes.type, static_cast<UINT>(MB_OK));
    EXPECT_FALSE(view_.bitmap);
    Pixels pixels(window_);
    // The whole client is background again.
    EXPECT_EQ(pixels.Count(RGB(1, 2, 3)), width_ * height_);
}

}  // namespace
