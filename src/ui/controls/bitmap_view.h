// CBitmapView: the static control that shows the package's logo. This first
// form keeps the logo's bytes and the background colour; the control shows its
// sunken frame until the picture painting takes over.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

#include "ui/framework/window.h"

class CBitmapView : public CSubclassedWindow {
public:
    explicit CBitmapView(COLORREF background) : background_(background) {}
    // Keeps a copy of the picture's bytes; the caller's buffer is not used afterwards.
    void SetImage(const uint8_t* bytes, uint32_t size) { image_.assign(bytes, bytes + size); }
    const std::vector<uint8_t>& Image() const { return image_; }
    COLORREF Background() const { return background_; }

private:
    COLORREF background_;
    std::vector<uint8_t> image_;
};
