// Loads the theme library one way and ends, for the planted-DLL test:
//   theme_probe system   through ThemeLibrary (the system folder's file only)
//   theme_probe bare     LoadLibraryA("UxTheme.dll") by bare name, which a file
//                        beside the program may answer (the test's control case)
// Exit status 0 when a library was loaded, 1 when not, 2 for wrong usage.
#include <windows.h>

#include <cstring>

#include "ui/controls/theme_library.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    if (std::strcmp(argv[1], "system") == 0) {
        ThemeLibrary themes;
        return themes.module != nullptr ? 0 : 1;
    }
    if (std::strcmp(argv[1], "bare") == 0)
        return LoadLibraryA("UxTheme.dll") != nullptr ? 0 : 1;
    return 2;
}
