// Vela Demo: the small program that the demo installer installs. Started
// without arguments, or with a document that Windows opens with it, it shows a
// window with its version (and the document's name). Started by the installer
// with "/install" and the chosen language, or by the uninstaller with
// "/uninstall", it adds a line saying so to "vela-demo-calls.log" in the
// temporary folder and ends: a real product would set itself up for that
// language there, or clean up what it made itself.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "demo_resources.h"

namespace {

std::wstring document;

void Record(const std::wstring& line) {
    wchar_t folder[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH)
        return;
    std::wstring path = std::wstring(folder) + L"vela-demo-calls.log";
    HANDLE log = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return;
    // UTF-8, one line per call.
    std::wstring text = line + L"\r\n";
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                            nullptr);
    DWORD written = 0;
    WriteFile(log, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(log);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        FillRect(dc, &area, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
        HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_VELA_DEMO));
        DrawIconEx(dc, 20, 20, icon, 48, 48, 0, nullptr, DI_NORMAL);
        std::wstring text = L"Vela Demo\n\nVersion " VELA_DEMO_VERSION
                            L"\n\nA small program that a Vela installer installed. Its uninstaller is in the "
                            L"Programs menu and in the list of installed programs.";
        if (!document.empty())
            text += L"\n\nDocument: " + document;
        RECT textArea = {84, 20, area.right - 20, area.bottom - 20};
        SetBkMode(dc, TRANSPARENT);
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        DrawTextW(dc, text.c_str(), -1, &textArea, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            DestroyWindow(window);  // a small viewer: Escape closes it
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

int ShowWindowWithVersion(HINSTANCE instance, int show) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_VELA_DEMO));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.lpszClassName = L"VelaDemoWindow";
    if (RegisterClassExW(&windowClass) == 0)
        return 1;
    HWND window = CreateWindowExW(0, L"VelaDemoWindow", L"Vela Demo", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 420, 240, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    ShowWindow(window, show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring first = arguments != nullptr && count > 1 ? arguments[1] : L"";
    std::wstring second = arguments != nullptr && count > 2 ? arguments[2] : L"";
    LocalFree(arguments);
    if (first == L"/install") {
        Record(L"/install " + second);
        return 0;
    }
    if (first == L"/uninstall") {
        Record(L"/uninstall");
        return 0;
    }
    document = first;
    return ShowWindowWithVersion(instance, show);
}
