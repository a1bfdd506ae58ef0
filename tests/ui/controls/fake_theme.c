/* A stand-in for the theme library with its five functions: it says the
 * application is themed, hands out one theme handle, fills the push-button
 * part with a colour that tells its state, and counts every call, so that a
 * test can check what a control asked of the theme and in which order. */
#include <windows.h>

#define FAKE_THEME ((HANDLE)0x7E3E)

/* The calls in order, one letter each: I(sAppThemed) O(pen) P(arent background) B(ackground) C(lose). */
static char calls[64];
static int callCount;
static int lastPart, lastState;
static WCHAR lastClassList[32];

static void Record(char call) {
    if (callCount < (int)sizeof calls - 1)
        calls[callCount++] = call;
}

__declspec(dllexport) BOOL WINAPI IsAppThemed(void) {
    Record('I');
    return TRUE;
}

__declspec(dllexport) HANDLE WINAPI OpenThemeData(HWND window, LPCWSTR classList) {
    (void)window;
    Record('O');
    lstrcpynW(lastClassList, classList, 32);
    return FAKE_THEME;
}

__declspec(dllexport) HRESULT WINAPI CloseThemeData(HANDLE theme) {
    Record('C');
    return theme == FAKE_THEME ? S_OK : E_HANDLE;
}

__declspec(dllexport) HRESULT WINAPI DrawThemeParentBackground(HWND window, HDC context, const RECT* rect) {
    (void)window, (void)context, (void)rect;
    Record('P');
    return S_OK;
}

/* The part's colour: red 10·part, green 10·state, blue 99. */
__declspec(dllexport) HRESULT WINAPI DrawThemeBackground(HANDLE theme, HDC context, int part, int state,
                                                         const RECT* rect, const RECT* clip) {
    (void)clip;
    Record('B');
    lastPart = part;
    lastState = state;
    if (theme != FAKE_THEME)
        return E_HANDLE;
    HBRUSH brush = CreateSolidBrush(RGB(10 * part, 10 * state, 99));
    FillRect(context, rect, brush);
    DeleteObject(brush);
    return S_OK;
}

/* For the test: the calls so far (and forget them), the last part and state, the last class list. */
__declspec(dllexport) int WINAPI FakeThemeTakeCalls(char* out, int size, int* part, int* state, WCHAR* classList) {
    int n = callCount < size - 1 ? callCount : size - 1;
    memcpy(out, calls, (size_t)n);
    out[n] = '\0';
    *part = lastPart;
    *state = lastState;
    lstrcpynW(classList, lastClassList, 32);
    callCount = 0;
    return n;
}
