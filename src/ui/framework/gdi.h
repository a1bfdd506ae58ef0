// GDI handles in owning wrappers: each frees what it holds when it goes
// (DeleteObject, EndPaint, ReleaseDC, DeleteDC, DestroyIcon), and the
// selection scopes put back what they replaced. All are move-only.
#pragma once
#include <windows.h>

#include <utility>

// An owned GDI object (brush, pen, bitmap, font, palette, region), deleted on
// destruction. It must not be selected into a context at that moment: select
// it through a SelectScope that ends first.
template <class Handle>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(Handle handle) : handle_(handle) {}
    GdiObject(GdiObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    GdiObject& operator=(GdiObject&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    ~GdiObject() { Reset(); }

    Handle Get() const { return handle_; }
    operator Handle() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Deletes the held object and takes the new one.
    void Reset(Handle handle = nullptr) {
        if (handle_ != nullptr)
            DeleteObject(handle_);
        handle_ = handle;
    }
    // Gives the object up without deleting it.
    Handle Release() { return std::exchange(handle_, nullptr); }

private:
    Handle handle_ = nullptr;
};

using CBrush = GdiObject<HBRUSH>;
using CPen = GdiObject<HPEN>;
using CBitmap = GdiObject<HBITMAP>;
using CFont = GdiObject<HFONT>;
using CPalette = GdiObject<HPALETTE>;
using CRegion = GdiObject<HRGN>;

// An owned icon made at run time (CreateIconIndirect, CopyIcon, LoadImage
// without LR_SHARED), destroyed on destruction. Not for LoadIcon's shared icons.
class CIcon {
public:
    CIcon() = default;
    explicit CIcon(HICON icon) : icon_(icon) {}
    CIcon(CIcon&& other) noexcept : icon_(std::exchange(other.icon_, nullptr)) {}
    CIcon& operator=(CIcon&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.icon_, nullptr));
        return *this;
    }
    CIcon(const CIcon&) = delete;
    CIcon& operator=(const CIcon&) = delete;
    ~CIcon() { Reset(); }

    HICON Get() const { return icon_; }
    operator HICON() const { return icon_; }
    void Reset(HICON icon = nullptr) {
        if (icon_ != nullptr)
            DestroyIcon(icon_);
        icon_ = icon;
    }

private:
    HICON icon_ = nullptr;
};

// Selects an object into a context for one scope and selects the previous one back.
class SelectScope {
public:
    SelectScope(HDC context, HGDIOBJ object) : context_(context), previous_(SelectObject(context, object)) {}
    SelectScope(const SelectScope&) = delete;
    SelectScope& operator=(const SelectScope&) = delete;
    ~SelectScope() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR)
            SelectObject(context_, previous_);
    }

private:
    HDC context_;
    HGDIOBJ previous_;
};

// The same for a palette (SelectPalette), which SelectObject does not take.
class PaletteScope {
public:
    PaletteScope(HDC context, HPALETTE palette, bool background)
        : context_(context), background_(background), previous_(SelectPalette(context, palette, background)) {}
    PaletteScope(const PaletteScope&) = delete;
    PaletteScope& operator=(const PaletteScope&) = delete;
    ~PaletteScope() {
        if (previous_ != nullptr)
            SelectPalette(context_, previous_, background_);
    }

private:
    HDC context_;
    BOOL background_;
    HPALETTE previous_;
};

// BeginPaint/EndPaint for one WM_PAINT.
class CPaintContext {
public:
    explicit CPaintContext(HWND window) : window_(window), context_(BeginPaint(window, &paint_)) {}
    CPaintContext(const CPaintContext&) = delete;
    CPaintContext& operator=(const CPaintContext&) = delete;
    ~CPaintContext() { EndPaint(window_, &paint_); }

    HDC Handle() const { return context_; }
    operator HDC() const { return context_; }
    const PAINTSTRUCT& Paint() const { return paint_; }

private:
    HWND window_;
    PAINTSTRUCT paint_ = {};
    HDC context_;
};

// A window's client-area context (GetDC/ReleaseDC); nullptr window: the screen.
class CWindowContext {
public:
    explicit CWindowContext(HWND window) : window_(window), context_(GetDC(window)) {}
    CWindowContext(const CWindowContext&) = delete;
    CWindowContext& operator=(const CWindowContext&) = delete;
    ~CWindowContext() {
        if (context_ != nullptr)
            ReleaseDC(window_, context_);
    }

    HDC Handle() const { return context_; }
    operator HDC() const { return context_; }

private:
    HWND window_;
    HDC context_;
};

// A memory context compatible with another (CreateCompatibleDC). On
// destruction it selects back the bitmap, brush, pen, font and palette it was
// created with, so that whatever the caller selected is free to be deleted,
// and then deletes the context.
class CMemoryContext {
public:
    explicit CMemoryContext(HDC compatibleWith);
    CMemoryContext(const CMemoryContext&) = delete;
    CMemoryContext& operator=(const CMemoryContext&) = delete;
    ~CMemoryContext();

    HDC Handle() const { return context_; }
    operator HDC() const { return context_; }
    explicit operator bool() const { return context_ != nullptr; }

private:
    HDC context_;
    HGDIOBJ bitmap_ = nullptr, brush_ = nullptr, pen_ = nullptr, font_ = nullptr;
    HPALETTE palette_ = nullptr;
};
