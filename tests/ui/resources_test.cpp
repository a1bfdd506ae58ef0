// The compiled resources as the dialog manager and the loader see them: both
// dialog templates item by item (class, text, place, size, style, order), the
// icons' image sizes, and the manifest.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "resource_ids.h"

namespace {

// A resource's bytes from this program's image.
struct ResourceBytes {
    // Points into the loaded image of this program; stays null when the resource is not found, and
    // callers test it before reading.
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Searches the module of the running executable (null handle) by type and integer id. A missing
// resource gives the empty struct, so data is null and size 0. Nothing is freed afterwards,
// because the pointer from LockResource refers to the module's own memory.
ResourceBytes FindResourceBytes(const char* type, int id) {
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
    if (found == nullptr)
        return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    return {static_cast<const uint8_t*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

// Converts in two calls: the first, with a null buffer, returns the byte count and the second
// fills a string of that size. For example, a five-letter Cyrillic caption is 5 UTF-16 units and
// 10 UTF-8 bytes, because each of those letters takes two bytes.
std::string Utf8(const std::wstring& text) {
    // An empty string returns early, since the conversion call treats a zero input length as an
    // error.
    if (text.empty())
        return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

// Reads an extended dialog template (the layout DIALOGEX compiles to). Every
// read is bounds-checked; a template that ends early sets failed.
class TemplateReader {
public:
    // Reading starts at offset 0 of the given bytes.
    explicit TemplateReader(ResourceBytes bytes) : bytes_(bytes) {}
    // Once set, failed stays set and every later read returns 0. A caller can therefore make a
    // whole series of reads and check failed once at the end.
    bool failed = false;

    // Values are copied byte for byte into a zeroed 64-bit integer and then narrowed, so they come
    // out in the template's little-endian order on a little-endian host.
    uint16_t Word() { return static_cast<uint16_t>(Take(2)); }
    uint32_t Dword() { return static_cast<uint32_t>(Take(4)); }
    // Coordinates are signed 16-bit in the template, so 0xFFFF reads as -1 and not as 65535.
    int16_t Short() { return static_cast<int16_t>(Word()); }
    uint8_t Byte() { return static_cast<uint8_t>(Take(1)); }
    // Rounds the offset up to a multiple of 4: 37 becomes 40, and 40 stays 40. Bounds are not
    // checked here; the next read checks them.
    void AlignDword() { offset_ = (offset_ + 3) & ~size_t{3}; }
    // Reads UTF-16 units up to a zero terminator, which is consumed. If the data ends first,
    // failed is set and the characters read so far are returned.
    std::wstring String() {
        std::wstring text;
        for (uint16_t c = Word(); c != 0 && !failed; c = Word())
            text.push_back(static_cast<wchar_t>(c));
        return text;
    }
    // A string or an ordinal; ordinals of the predefined classes become their names.
    std::string StringOrOrdinal() {
        // The first word decides the form: 0 means nothing is there, 0xFFFF means an ordinal
        // follows, and any other value is already the first character of a string.
        uint16_t first = Word();
        if (first == 0)
            return std::string();
        if (first == 0xFFFF) {
            uint16_t ordinal = Word();
            static const char* const kClasses[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
            // The predefined classes have the ordinals 0x80 to 0x85 in the table's order, so 0x82
            // gives "Static". Any other ordinal gives "#" and its number, for example "#200".
            if (ordinal >= 0x80 && ordinal <= 0x85)
                return kClasses[ordinal - 0x80];
            return "#" + std::to_string(ordinal);
        }
        // Steps back over the word just read, so that String() starts with that first character.
        offset_ -= 2;
        return Utf8(String());
    }
    // Advances without reading. On overrun it sets failed and leaves the offset where it was.
    void Skip(size_t count) {
        if (offset_ + count > bytes_.size)
            failed = true;
        else
            offset_ += count;
    }

private:
    // The bounds check comes before the copy, so no byte past the resource is read. count is at
    // most 8, the size of value.
    uint64_t Take(size_t count) {
        if (failed || offset_ + count > bytes_.size) {
            failed = true;
            return 0;
        }
        uint64_t value = 0;
        std::memcpy(&value, bytes_.data + offset_, count);
        offset_ += count;
        return value;
    }
    ResourceBytes bytes_;
    size_t offset_ = 0;
};

// The field order matters: the expected tables below fill these fields by aggregate initialisation
// in exactly this order.
struct ItemLayout {
    int id;
    std::string className;
    std::string text;
    int x, y, cx, cy;
    DWORD style;
    DWORD exStyle;
};

// id is the resource id the template was loaded by; it is not read from the template. items keeps
// the template's order, which is also the dialog's tab and creation order.
struct DialogLayout {
    int id;
    DWORD style, exStyle;
    int x, y, cx, cy;
    std::string caption;
    std::string font;
    int pointSize;
    std::vector<ItemLayout> items;
};

// Walks the extended header, then each extended item. Returns false when the resource is missing,
// when it is not an extended version-1 template, or when any read overruns.
bool ReadDialog(int id, DialogLayout& dialog) {
    ResourceBytes bytes = FindResourceBytes(MAKEINTRESOURCEA(5) /* RT_DIALOG */, id);
    if (bytes.data == nullptr)
        return false;
    TemplateReader in(bytes);
    // Because || evaluates left to right, the second word is read only when the first one is 1.
    if (in.Word() != 1 || in.Word() != 0xFFFF)  // version 1, extended template
        return false;
    dialog.id = id;
    in.Dword();  // help id
    dialog.exStyle = in.Dword();
    dialog.style = in.Dword();
    // The item count in the header controls the loop below. An item list that is shorter than this
    // count ends with failed set.
    int count = in.Word();
    dialog.x = in.Short(), dialog.y = in.Short(), dialog.cx = in.Short(), dialog.cy = in.Short();
    // The menu and the window class are read only to move past them; neither is compared.
    in.StringOrOrdinal();  // menu
    in.StringOrOrdinal();  // window class
    dialog.caption = Utf8(in.String());
    // The font block is present only when the style carries the font bits. Without it, pointSize
    // and font are left unset; both expected dialogs carry DS_SETFONT.
    if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
        dialog.pointSize = in.Word();
        in.Word(), in.Byte(), in.Byte();  // weight, italic, character set
        dialog.font = Utf8(in.String());
    }
    for (int i = 0; i < count && !in.failed; ++i) {
        // Each item starts on a 4-byte boundary within the template.
        in.AlignDword();
        ItemLayout item;
        in.Dword();  // help id
        item.exStyle = in.Dword();
        item.style = in.Dword();
        item.x = in.Short(), item.y = in.Short(), item.cx = in.Short(), item.cy = in.Short();
        item.id = static_cast<int>(in.Dword());
        item.className = in.StringOrOrdinal();
        item.text = in.StringOrOrdinal();
        // The word gives the length of the extra creation bytes, and those bytes are skipped; a
        // length of 0 skips nothing.
        in.Skip(in.Word());  // creation data
        dialog.items.push_back(item);
    }
    return !in.failed;
}

// Controls the template shows at once carry WS_VISIBLE. The progress bar, the installing label and
// the Cancel button start hidden and have only WS_CHILD.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kHiddenChild = WS_CHILD;

// Items are compared by index, so this list must follow the template's order exactly. Sizes and
// positions are in dialog units, as written in the template.
const DialogLayout kSetupDialog = {
    IDD_SETUP,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER | DS_ABSALIGN,
    WS_EX_APPWINDOW, 0, 0, 281, 191, "Vela Setup", "Tahoma", 8,
    {
        {IDC_LOGO_VIEW, "Static", "", 6, 18, 83, 151, kChild | WS_GROUP | SS_SUNKEN, 0},
        {IDC_INSTALL_FOLDER, "Edit", "", 94, 44, 127, 12, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0},
        {IDC_BROWSE, "Button", "Обзор ...", 224, 44, 51, 12, kChild | WS_TABSTOP | BS_OWNERDRAW, 0},
        {IDC_PROGRAM_GROUP, "ComboBox", "", 94, 70, 181, 221, kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN, 0},
        {IDC_OPTION_LIST, "SysListView32", "List1", 94, 96, 181, 45,
         kChild | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER, WS_EX_CLIENTEDGE},
        {IDC_INSTALL, "Button", "Установить", 94, 156, 89, 12, kChild | WS_TABSTOP | BS_OWNERDRAW, 0},
        {IDC_EXIT, "Button", "Выход", 186, 156, 89, 12, kChild | WS_TABSTOP | BS_OWNERDRAW, 0},
        {IDC_INSTALL_FOLDER_LABEL, "Static", "Путь установки", 94, 33, 181, 10, kChild | WS_GROUP | SS_CENTERIMAGE, 0},
        {IDC_PROGRAM_GROUP_LABEL, "Static", "Группа в меню 'Программы'", 94, 59, 181, 10,
         kChild | WS_GROUP | SS_CENTERIMAGE, 0},
        {IDC_INSTALLING_LABEL, "Static", "Выполняется установка ...", 94, 145, 140, 8, kHiddenChild | WS_GROUP, 0},
        {IDC_PROGRESS, "msctls_progress32", "Progress1", 94, 156, 124, 12, kHiddenChild | WS_BORDER | PBS_SMOOTH, 0},
        {IDC_NOTICE_LINE, "Static", "Vela installation system", 6, 174, 269, 8,
         kChild | WS_DISABLED | WS_GROUP | SS_LEFT, 0},
        {IDC_TITLE_LINE, "Static", "Vela Setup", 6, 5, 269, 8, kChild | WS_DISABLED | WS_GROUP | SS_RIGHT, 0},
        {IDC_HINT, "Static", "Для начала процесса установки нажмите кнопку 'Установить'", 94, 145, 181, 9,
         kChild | WS_GROUP, 0},
        {IDCANCEL, "Button", "Отмена", 221, 156, 54, 12, kHiddenChild | WS_TABSTOP | BS_OWNERDRAW, 0},
        {IDC_OPTIONS_LABEL, "Static", "Дополнительные опции", 94, 85, 181, 10, kChild | WS_GROUP | SS_CENTERIMAGE, 0},
        {IDC_LANGUAGE, "ComboBox", "", 130, 18, 145, 150, kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, 0},
        {IDC_LANGUAGE_LABEL, "Static", "Language", 94, 19, 34, 8, kChild | WS_GROUP, 0},
    },
};

const DialogLayout kFolderChooser = {
    IDD_FOLDER_CHOOSER, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 186, 188,
    "Выберите путь установки", "Tahoma", 8,
    {
        {IDOK, "Button", "OK", 75, 170, 50, 12, kChild | WS_TABSTOP | BS_OWNERDRAW, 0},
        {IDCANCEL, "Button", "Отмена", 129, 170, 50, 12, kChild | WS_TABSTOP | BS_OWNERDRAW, 0},
        {IDC_FOLDER_TREE, "SysTreeView32", "Tree1", 7, 24, 172, 142,
         kChild | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_DISABLEDRAGDROP, WS_EX_CLIENTEDGE},
        {IDC_FOLDER_PATH, "Edit", "", 7, 6, 172, 14, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0},
    },
};

// Each instance receives a pointer to one expected layout and reads the template with that
// layout's id.
class DialogTemplateTest : public ::testing::TestWithParam<const DialogLayout*> {};

TEST_P(DialogTemplateTest, MatchesItsLayoutItemByItem) {
    const DialogLayout& expected = *GetParam();
    DialogLayout actual;
    // ASSERT stops the test when reading fails, so no unset field of actual is compared.
    ASSERT_TRUE(ReadDialog(expected.id, actual)) << "dialog template " << expected.id;
    EXPECT_EQ(actual.style, expected.style);
    EXPECT_EQ(actual.exStyle, expected.exStyle);
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.cx, expected.cx);
    EXPECT_EQ(actual.cy, expected.cy);
    EXPECT_EQ(actual.caption, expected.caption);
    EXPECT_EQ(actual.font, expected.font);
    EXPECT_EQ(actual.pointSize, expected.pointSize);
    // ASSERT on the count keeps the indexing into actual.items below within range.
    ASSERT_EQ(actual.items.size(), expected.items.size());
    for (size_t i = 0; i < expected.items.size(); ++i) {
        const ItemLayout& want = expected.items[i];
        const ItemLayout& got = actual.items[i];
        SCOPED_TRACE("item " + std::to_string(i) + ", id " + std::to_string(want.id));
        EXPECT_EQ(got.id, want.id);
        // Class names are compared without case, so a name the template stores in a different case
        // still matches.
        EXPECT_STRCASEEQ(got.className.c_str(), want.className.c_str());
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        // The styles are printed in hex so that the differing bits can be seen.
        EXPECT_EQ(got.style, want.style) << std::hex << "got 0x" << got.style << ", want 0x" << want.style;
        EXPECT_EQ(got.exStyle, want.exStyle);
    }
}

// Test names are "Template" followed by the id, so the two templates must have different ids for
// gtest to accept the names.
INSTANTIATE_TEST_SUITE_P(Templates, DialogTemplateTest, ::testing::Values(&kSetupDialog, &kFolderChooser),
                         [](const auto& test) { return "Template" + std::to_string(test.param->id); });

// The sizes in an icon group (GRPICONDIR: reserved, type, count, then 14-byte entries).
std::vector<int> IconGroupSizes(int id) {
    ResourceBytes group = FindResourceBytes(MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */, id);
    std::vector<int> sizes;
    // Data shorter than the 6-byte header yields an empty list.
    if (group.data == nullptr || group.size < 6)
        return sizes;
    // The count is a little-endian word at offset 4.
    int count = group.data[4] | group.data[5] << 8;
    // Entries that would end past the data are not read. With a size of 34 and a count of 2, entry
    // 0 ends at 20 and entry 1 at 34, so both are read.
    for (int i = 0; i < count && 6 + 14 * (i + 1) <= static_cast<int>(group.size); ++i)
        sizes.push_back(group.data[6 + 14 * i]);  // width; 0 would mean 256
    return sizes;
}

TEST(ResourcesTest, IconsHoldTheirSizesAndLoad) {
    struct Case {
        int id;
        std::vector<int> sizes;
    };
    // Sizes are listed in the order of the group's entries, because the vectors are compared as a
    // whole.
    for (const Case& icon : {Case{IDI_APPLICATION_LARGE, {32, 16}}, Case{IDI_APPLICATION_SMALL, {16}}}) {
        SCOPED_TRACE("icon " + std::to_string(icon.id));
        EXPECT_EQ(IconGroupSizes(icon.id), icon.sizes);
        for (int size : icon.sizes) {
            // LoadImage picks the closest image of the group, so a non-null handle only shows that
            // the icon loads at this size. The comparison above is what checks that the exact size
            // exists.
            HANDLE image = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(icon.id), IMAGE_ICON, size, size, 0);
            EXPECT_NE(image, nullptr) << size << " pixels";
            // Icons loaded without LR_SHARED belong to the caller and are destroyed here.
            if (image != nullptr)
                DestroyIcon(static_cast<HICON>(image));
        }
    }
}

TEST(ResourcesTest, ManifestAsksForCommonControls6AndAdministratorRights) {
    // The manifest is expected under id 1.
    ResourceBytes manifest = FindResourceBytes(MAKEINTRESOURCEA(24) /* RT_MANIFEST */, 1);
    ASSERT_NE(manifest.data, nullptr);
    // The length comes from the resource size, since the bytes have no terminating zero.
    std::string text(reinterpret_cast<const char*>(manifest.data), manifest.size);
    // Plain substring searches: they match only with exactly this attribute order, spacing and
    // quoting.
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(text.find("level=\"requireAdministrator\""), std::string::npos);
    EXPECT_NE(text.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);  // Windows 10 and 11
}

}  // namespace
