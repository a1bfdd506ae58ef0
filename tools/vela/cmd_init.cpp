// vela init DIR: writes a small, valid starter project that `vela build DIR`
// packages at once: a commented setup script using every key, an English
// catalogue with every text the installer shows, a logo, and placeholder files.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "l10n/catalogue_texts.h"
#include "project.h"

namespace fs = std::filesystem;

namespace vela {

// The usage text for the init command.
const char kInitUsage[] =
    "Usage: vela init DIR\n"
    "\n"
    "Creates DIR (or uses it when it is empty) with a starter project:\n"
    "  Vela.ini       the setup script, with every key explained\n"
    "  English.clg    the English texts of the installer\n"
    "  logo.bmp       the picture on the left of the setup window\n"
    "  program.exe, readme.txt   placeholders for your files\n"
    "The script's last file is Vela's uninstaller (vela-uninstall.exe), which\n"
    "vela build takes from beside the installer stub.\n"
    "Then: vela check DIR, vela build DIR -o setup.exe\n";

namespace {

// The starter script, with CRLF line endings. It declares three file sections, [0] to [2],
// matching Number of files=3. Main executable=0 and Readme=1 point at program.exe and readme.txt.
// Advanced options=13 is 1+4+8: a desktop shortcut, running the program afterwards, and opening
// the readme afterwards. Advanced options def=1 ticks only the desktop shortcut at start.
const char kScript[] =
    "; Setup script of the installer. Lines that start with a semicolon are\r\n"
    "; comments. Texts are used exactly as written after the first equals sign.\r\n"
    "[General]\r\n"
    "; Caption of the setup window.\r\n"
    "Title=My Product Setup\r\n"
    "; Top line of the setup window; name in the list of installed programs.\r\n"
    "Product name=My Product\r\n"
    "; Bottom line of the setup window.\r\n"
    "Copyright=Copyright (c) 2026 My Company\r\n"
    "; Key below HKEY_LOCAL_MACHINE that records the installation for the uninstaller.\r\n"
    "Registry key=Software\\My Company\\My Product\r\n"
    "; Installation folder and program-menu group offered at start.\r\n"
    "Default folder=C:\\Program Files\\My Product\r\n"
    "Default program folder=My Product\r\n"
    "; File numbers (the sections below, counted from 0).\r\n"
    "Main executable=0\r\n"
    "Readme=1\r\n"
    "; 1: run the main executable with /install when the files are in place.\r\n"
    "Run with '/install'=0\r\n"
    "; 1: record the main executable's path for the uninstaller.\r\n"
    "Run with '/uninstall'=1\r\n"
    "; Options offered (sum of): 1 desktop shortcut, 2 start-up shortcut,\r\n"
    "; 4 run the program afterwards, 8 open the readme afterwards.\r\n"
    "Advanced options=13\r\n"
    "; Options ticked at start.\r\n"
    "Advanced options def=1\r\n"
    "; File types to register (keys File type 0.Description and so on).\r\n"
    "Number of file types=1\r\n"
    "File type 0.Description=My Product document\r\n"
    "File type 0.Name=MyProduct.Document\r\n"
    "; Extensions, separated by single spaces, each with its full stop.\r\n"
    "File type 0.Extensions=.myp\r\n"
    "; Icon: the file number counted from 1, plus 65536 times the icon index.\r\n"
    "File type 0.Icon=1\r\n"
    "File type 0.Open command=\"%1\"\r\n"
    "; 0: the main executable's path goes in front of the command; -1: it does not.\r\n"
    "File type 0.Open command file=0\r\n"
    "Number of files=3\r\n"
    "\r\n"
    "; One section per file. Name: the file in the project folder.\r\n"
    "; Create name: where it goes below the installation folder.\r\n"
    "; Shortcut name: its shortcut in the program group (empty: none).\r\n"
    "[0]\r\n"
    "Name=program.exe\r\n"
    "Create name=program.exe\r\n"
    "Shortcut name=My Product\r\n"
    "Arguments=\r\n"
    "To windows folder=0\r\n"
    "To system folder=0\r\n"
    "Can uninstall=1\r\n"
    "\r\n"
    "[1]\r\n"
    "Name=readme.txt\r\n"
    "Create name=readme.txt\r\n"
    "Shortcut name=Read me\r\n"
    "Can uninstall=1\r\n"
    "\r\n"
    "; The last file is the uninstaller: Windows runs it with the registry key as\r\n"
    "; its argument. vela-uninstall.exe is Vela's own, which vela build takes from\r\n"
    "; beside the installer stub when this folder does not hold a file of that name.\r\n"
    "; Its shortcut needs the registry key as its argument too.\r\n"
    "[2]\r\n"
    "Name=vela-uninstall.exe\r\n"
    "Create name=uninstall.exe\r\n"
    "Shortcut name=Uninstall My Product\r\n"
    "Arguments=Software\\My Company\\My Product\r\n"
    "Can uninstall=1\r\n";

// Builds the English catalogue from kCatalogueTexts, one key=english line per entry. A [section]
// header is written whenever an entry's section differs from the entry before it. Entries
// therefore share a header only while the table keeps them adjacent.
std::string EnglishCatalogue() {
    std::string text = "; English texts of the installer. [Main] and [Browse] keys are control\r\n"
                       "; numbers of the setup window and the folder chooser (0 is the caption).\r\n";
    const char* section = "";
    // Sections are compared by content through std::string, not by pointer, so equal section texts
    // held at different addresses still share a header.
    for (const CatalogueText& t : kCatalogueTexts) {
        if (std::string(section) != t.section) {
            section = t.section;
            text += std::string("[") + section + "]\r\n";
        }
        text += std::string(t.key) + "=" + t.english + "\r\n";
    }
    return text;
}

// Appends the low 16 bits of v, low byte first (little-endian). For example, 0x1234 appends 0x34
// and then 0x12.
void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// Appends v as four little-endian bytes: the low half first, then the high half.
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 24-bit bottom-up BMP: a blue gradient with a light band, sized for the
// setup window's logo area.
std::string StarterLogo() {
    // The logo is 110 by 200 pixels, at 3 bytes (blue, green, red) per pixel.
    const int width = 110, height = 200;
    // Rounds each row up to a multiple of 4 bytes, as BMP rows require. Here 110*3 = 330 becomes
    // (333 & ~3) = 332, which adds 2 padding bytes per row.
    const int rowBytes = (width * 3 + 3) & ~3;
    std::string pixels;
    for (int y = 0; y < height; y++) {
        std::string row;
        for (int x = 0; x < width; x++) {
            int top = height - 1 - y;  // rows are stored bottom-up
            // The light band covers the rows where top is 121 to 131, 11 rows counted from the top
            // of the picture.
            bool band = top > 120 && top < 132;
            // With integer division, blue runs from 120 at the top row to 239 at top=199
            // (120+199*120/200). Green runs from 40 to 99. Red runs across the row from 20 to 39
            // (x=109 gives 20+1090*2/220, that is 19 added).
            int blue = 120 + top * 120 / height, green = 40 + top * 60 / height, red = 20 + x * 20 / width;
            // Each pixel is stored in BMP byte order: blue, then green, then red.
            row += static_cast<char>(band ? 240 : blue);
            row += static_cast<char>(band ? 230 : green);
            row += static_cast<char>(band ? 220 : red);
        }
        // Pads the row with zero bytes up to rowBytes.
        row.resize(static_cast<size_t>(rowBytes), '\0');
        pixels += row;
    }
    // Writes the 14-byte file header, then the 40-byte information header; their 54 bytes come
    // before the pixel data.
    std::string bmp = "BM";
    // The total file size: 54 + 200 rows * 332 bytes = 66454.
    Put32(bmp, static_cast<uint32_t>(54 + pixels.size()));
    // The two reserved 16-bit fields, both zero.
    Put32(bmp, 0);
    // The offset of the pixel data, right after the 54 header bytes.
    Put32(bmp, 54);
    // The size of the information header (the 40-byte BITMAPINFOHEADER form).
    Put32(bmp, 40);
    Put32(bmp, width);
    // A positive height marks the rows as stored bottom-up, matching the loop above.
    Put32(bmp, height);
    // One colour plane, then 24 bits per pixel.
    Put16(bmp, 1);
    Put16(bmp, 24);
    // Compression 0, which means uncompressed RGB.
    Put32(bmp, 0);
    Put32(bmp, static_cast<uint32_t>(pixels.size()));
    // The resolution, 2835 pixels per metre in each direction, is about 72 dots per inch.
    Put32(bmp, 2835);
    Put32(bmp, 2835);
    // Zero for the colours used and the important colours, since a 24-bit image has no palette.
    Put32(bmp, 0);
    Put32(bmp, 0);
    return bmp + pixels;
}

// Writes content to path in binary mode, replacing any file of that name. The stream is checked
// only after close, so an open, write or close failure all report "cannot write" and return false.
bool WriteNew(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) {
        PrintError("init", path.string() + ": cannot write");
        return false;
    }
    return true;
}

}  // namespace

int RunInit(const std::vector<std::string>& argv) {
    const Command& command = *FindCommand("init");
    ParsedArgs args;
    if (!ParseArgs(command, argv, {}, args))
        return ExitUsage;
    if (args.positional.size() != 1)
        return UsageError(command, "give the folder to create");
    fs::path dir = args.positional[0];
    std::error_code ec;
    // The error_code overloads do not throw. An error in exists is treated as "does not exist",
    // and creation is attempted.
    if (fs::exists(dir, ec)) {
        if (!fs::is_directory(dir, ec)) {
            PrintError("init", dir.string() + ": exists and is not a folder");
            return ExitFailed;
        }
        // A folder that is not empty is refused, so init never overwrites files already there.
        if (!fs::is_empty(dir, ec)) {
            PrintError("init", dir.string() + ": the folder is not empty; nothing was written");
            return ExitFailed;
        }
    } else if (!fs::create_directories(dir, ec)) {
        // ec holds the reason create_directories failed, and its message is appended.
        PrintError("init", dir.string() + ": cannot create the folder: " + ec.message());
        return ExitFailed;
    }

    // The names and contents of the five files, in writing order. The program.exe and readme.txt
    // names match the Name keys of sections [0] and [1] in kScript.
    struct { const char* name; std::string content; } files[] = {
        {kScriptName, kScript},
        {"English.clg", EnglishCatalogue()},
        {kLogoName, StarterLogo()},
        {"program.exe", "Placeholder: put your program here under this name, or change [0] Name in Vela.ini.\r\n"},
        {"readme.txt", "My Product\r\n\r\nThis text is shown after the installation when the user asks for it.\r\n"},
    };
    // Stops at the first file that cannot be written. Files written before it stay in the folder.
    for (const auto& file : files)
        if (!WriteNew(dir / file.name, file.content))
            return ExitFailed;
    std::printf("Created a starter project in %s:\n", dir.string().c_str());
    for (const auto& file : files)
        std::printf("  %s\n", file.name);
    // Prints the follow-up commands, with the folder name in both places.
    std::printf("Next: vela check %s && vela build %s -o setup.exe\n", dir.string().c_str(), dir.string().c_str());
    return ExitOk;
}

}  // namespace vela
