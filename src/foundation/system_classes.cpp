// Kept apart from the product key rule: the installer stub, which does not ask,
// carries none of this list.
#include <cstring>

#include "foundation/product_key_rule.h"
#include "platform/ascii.h"

namespace {

// Classes of Windows itself and of the shell, which open the system's own
// files and folders.
constexpr char kSystemClasses[] =
    "*\0AllFilesystemObjects\0batfile\0cmdfile\0comfile\0CLSID\0Directory\0dllfile\0Drive\0exefile\0"
    "Folder\0htmlfile\0http\0https\0inffile\0inifile\0Interface\0jsfile\0lnkfile\0mailto\0"
    "Microsoft.PowerShellScript.1\0piffile\0regfile\0scrfile\0SystemFileAssociations\0TypeLib\0"
    "txtfile\0VBSFile\0WSFFile\0";

}  // namespace

bool IsSystemClassName(const std::string& name) {
    for (const char* system = kSystemClasses; *system != '\0'; system += std::strlen(system) + 1)
        if (AsciiEqualNoCase(name, system))
            return true;
    return false;
}

