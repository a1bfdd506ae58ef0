/*
 * Shows a picture decoded from a picture file held in memory. SetImage copies the bytes into a
 * global block, wraps it in a stream and hands that to the OLE picture loader. It keeps a
 * DIB-section copy of the decoded bitmap in the view's own CBitmap. Paint fills an off-screen
 * context with the background colour and draws the copy into it through a memory context,
 * realizing a palette first on palette devices. WM_ERASEBKGND is swallowed because Paint fills the
 * whole client area.
 */
#include "ui/controls/bitmap_view.h"

#include <ocidl.h>
#include <olectl.h>

#include <cstring>
#include <vector>

#include "ui/controls/drawing_math.h"
#include "platform/win32/com_ids.h"
#include "ui/controls/offscreen_dc.h"
#include "ui/framework/com.h"

namespace {

// The picture loader's bitmap as one of our own: a copy that outlives the
// picture object, which is released at once (releasing it deletes its own handle).
HBITMAP LoadPictureBitmap(const uint8_t* bytes, uint32_t size) {
    // CreateStreamOnHGlobal wants a movable global block, so the caller's bytes are copied into
    // one; a size of 0 copies nothing.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr)
        return nullptr;
    if (void* target = GlobalLock(block)) {
        if (size > 0)
            std::memcpy(target, bytes, size);
        GlobalUnlock(block);
    } else {
        GlobalFree(block);
        return nullptr;
    }
    ComPtr<IStream> stream;
    // The stream frees the block when it is released.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, stream.Receive()))) {
        // The stream was not created, so the block still has to be freed here.
        GlobalFree(block);
        return nullptr;
    }
    ComPtr<IPicture> picture;
    if (FAILED(OleLoadPicture(stream.Get(), static_cast<LONG>(size), FALSE, com_ids::kPicture, picture.ReceiveVoid())) ||
        !picture)
        return nullptr;
    // Drops this reference to the stream once decoding is done.
    stream.Reset();
    OLE_HANDLE handle = 0;
    SHORT type = PICTYPE_UNINITIALIZED;
    // Icons, metafiles and other picture kinds are refused, since only a bitmap handle is copied
    // below.
    if (FAILED(picture->get_Type(&type)) || type != PICTYPE_BITMAP || FAILED(picture->get_Handle(&handle)))
        return nullptr;
    HBITMAP original = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle));
    // LR_CREATEDIBSECTION makes the copy a DIB section, so DrawBitmap can read its colour table.
    // The original handle belongs to the picture, which the ComPtr releases on return.
    return static_cast<HBITMAP>(CopyImage(original, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

}  // namespace

// A pointer that can be swapped, so tests can record the failure instead of showing a box.
CBitmapView::ErrorBoxFunction CBitmapView::errorBox = MessageBoxA;

CBitmapView::CBitmapView() : backgroundColour(GetSysColor(COLOR_BTNFACE)) {}

CBitmapView::CBitmapView(COLORREF background) : backgroundColour(background) {}

void CBitmapView::SetImage(const uint8_t* bytes, uint32_t size) {
    // Clearing before the load means a failed load leaves an empty view rather than the old
    // picture.
    bitmap.Reset();
    imageSize = SIZE{0, 0};
    // A null buffer is reported just like bytes that do not decode.
    HBITMAP loaded = bytes != nullptr ? LoadPictureBitmap(bytes, size) : nullptr;
    if (loaded == nullptr) {
        errorBox(nullptr, "Image load error", "Error", MB_OK);
        return;
    }
    bitmap.Reset(loaded);
    BITMAP description = {};
    // If GetObjectA fails the size stays 0 × 0.
    if (GetObjectA(loaded, sizeof description, &description) != 0)
        imageSize = SIZE{description.bmWidth, description.bmHeight};
    // Before the window exists there is nothing to invalidate; its first WM_PAINT draws the new
    // picture anyway.
    if (Handle() != nullptr)
        Invalidate(true);
}

void CBitmapView::Paint(HDC context, const RECT& area) {
    // The fill and the picture both go into the off-screen context rather than straight into
    // context.
    COffscreenDC offscreen(context, &area, false);
    // An opaque text output with no text: the quickest solid fill.
    SetBkColor(offscreen, backgroundColour);
    ExtTextOutA(offscreen, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
    if (bitmap)
        DrawBitmap(offscreen, area);
}

void CBitmapView::DrawBitmap(HDC context, const RECT& area) {
    CMemoryContext memory(context);
    // Without a memory context nothing is drawn, and only the background fill remains.
    if (!memory)
        return;
    // The bitmap has to be selected into the memory context for StretchBlt and GetDIBColorTable to
    // read it.
    SelectScope selected(memory, bitmap);
    DIBSECTION section = {};
    if (GetObjectA(bitmap, sizeof section, &section) == 0)
        return;
    // When not centred the destination is the whole area; when centred it is the image's own size
    // in the middle.
    const Box destination = PictureDestination(Box{area.left, area.top, area.right, area.bottom}, imageSize.cx,
                                               imageSize.cy, centred);
    // COLORONCOLOR drops the eliminated pixels instead of blending them.
    SetStretchBltMode(context, COLORONCOLOR);
    auto stretch = [&] {
        StretchBlt(context, destination.left, destination.top, destination.Width(), destination.Height(), memory, 0,
                   0, imageSize.cx, imageSize.cy, SRCCOPY);
    };
    // A device without a palette needs no realization, so the picture is drawn at once.
    if ((GetDeviceCaps(context, RASTERCAPS) & RC_PALETTE) == 0) {
        stretch();
        return;
    }
    // A palette device: the picture's own colours when it has at most 256 of
    // them, the halftone palette otherwise (and for a bitmap without a colour table).
    const bool isSection = section.dsBmih.biSize != 0;
    // A biClrUsed of 0 means a full table for the bit depth: 8 bits per pixel gives 1 << 8 = 256
    // entries. Above 8 bits there is no table and colours stays 0.
    DWORD colours = isSection ? section.dsBmih.biClrUsed : 0;
    if (colours == 0 && isSection && section.dsBm.bmBitsPixel <= 8)
        colours = 1u << section.dsBm.bmBitsPixel;
    CPalette palette;
    if (isSection && colours > 0 && colours <= 256) {
        std::vector<RGBQUAD> table(colours);
        UINT read = GetDIBColorTable(memory, 0, colours, table.data());
        // LOGPALETTE already holds one entry, so only colours - 1 more are added.
        std::vector<uint8_t> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (colours > 0 ? colours - 1 : 0));
        LOGPALETTE* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
        logical->palVersion = 0x300;
        // Uses the number of entries actually read, which can be fewer than asked for.
        logical->palNumEntries = static_cast<WORD>(read);
        for (UINT i = 0; i < read; ++i)
            logical->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
        if (read > 0)
            palette.Reset(CreatePalette(logical));
    }
    // This is also reached when no entry could be read or CreatePalette failed.
    if (!palette)
        palette.Reset(CreateHalftonePalette(context));
    {
        // The inner block limits the palette's selection to the realization and the blit.
        PaletteScope selectedPalette(context, palette, false);
        RealizePalette(context);
        stretch();
    }
}

LRESULT CBitmapView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        // The whole client area is repainted, whatever the invalid region is.
        CPaintContext paint(Handle());
        Paint(paint, ClientRect());
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam), ClientRect());
        return 0;
    case WM_ERASEBKGND:
        return 1;  // the paint covers every pixel
    default:
        return DefaultProc(message, wParam, lParam);
    }
}
