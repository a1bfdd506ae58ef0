// vela-drive's screen shots: the whole screen or the current window's area, saved
// as a 24-bit BMP file.
#include <windows.h>

#include <cstdio>

#include "vela_drive.h"

namespace vela::drive {

namespace {

constexpr DWORD kPaintMs = 200;  // time given to a window to paint before a screen shot

// The whole virtual screen, over every monitor.
RECT VirtualScreen() {
  RECT area;
  area.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  area.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  area.right = area.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  area.bottom = area.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  return area;
}

// Writes a picture of the form info describes, whose pixels are bits, as a BMP file;
// false when it cannot.
bool WriteBmp(const std::string& file, const BITMAPINFOHEADER& info, const void* bits, DWORD imageSize) {
  BITMAPFILEHEADER header = {};
  header.bfType = 0x4D42;  // "BM"
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + imageSize;
  FILE* out = _wfopen(Wide(file).c_str(), L"wb");
  if (!out) return false;
  bool written = fwrite(&header, sizeof header, 1, out) == 1 && fwrite(&info, sizeof info, 1, out) == 1 &&
                 fwrite(bits, 1, imageSize, out) == imageSize;
  return fclose(out) == 0 && written;
}

}  // namespace

void Driver::Capture(const std::string& file, bool wholeScreen) {
  // A window paints when its queue runs empty: wait until the current window's thread
  // answers (it has handled what came before), then give it a moment to paint.
  if (window_ && IsWindow(window_)) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, kQueryMs, &ignored);
    Sleep(kPaintMs);
  }
  RECT area;
  if (wholeScreen) {
    area = VirtualScreen();
  } else if (!GetWindowRect(CurrentWindow(), &area)) {
    throw Failure{"cannot read the window's place on the screen"};
  }
  int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) throw Failure{"the area to capture is empty"};
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up rows, as a BMP file stores them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  DWORD imageSize = stride * static_cast<DWORD>(height);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool copied = false;
  if (memory && bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    copied = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != FALSE;
    GdiFlush();
    SelectObject(memory, old);
  }
  bool written = copied && WriteBmp(file, info.bmiHeader, bits, imageSize);
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!copied) throw Failure{"cannot copy the screen"};
  if (!written) throw Failure{"cannot write " + Quoted(file)};
  Log(Format("captured %dx%d into ", width, height) + Quoted(file));
}

}  // namespace vela::drive
