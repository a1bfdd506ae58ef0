/*
 * Splits an uninstaller command line into program, silent flag and product key.
 * ParseUninstallCommandLine trims the line and lets ProgramLength find where the program ends: at
 * a closing quote, after the module path even when it holds spaces, or at the first blank. It
 * strips the program's quotes, removes each "/S" word with one blank beside it, and takes the
 * trimmed, unquoted rest as the key.
 */
#include "uninstall/uninstall_command_line.h"

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(const std::string& text, const std::string& start) {
    if (start.empty() || text.size() < start.size())
        return false;
    for (size_t i = 0; i < start.size(); i++)
        if (Lower(text[i]) != Lower(start[i]))
            return false;
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The length of the program part at the start of line.
size_t ProgramLength(const std::string& line, const std::string& modulePath) {
    // An opening quote that is never closed makes the whole line the program, leaving no key.
    if (!line.empty() && line[0] == '"') {
        size_t close = line.find('"', 1);
        return close == std::string::npos ? line.size() : close + 1;
    }
    // The module path counts only when a blank or the line's end follows it; "C:\App Files\x.exe2"
    // falls through and ends at the first blank, after "C:\App".
    if (StartsWithNoCase(line, modulePath) && (line.size() == modulePath.size() || IsBlank(line[modulePath.size()])))
        return modulePath.size();
    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end]))
        end++;
    return end;
}

std::string Trimmed(const std::string& text) {
    size_t start = 0, end = text.size();
    while (start < end && IsBlank(text[start]))
        start++;
    while (end > start && IsBlank(text[end - 1]))
        end--;
    return text.substr(start, end - start);
}

}  // namespace

bool ParseUninstallCommandLine(const std::string& commandLine, const std::string& modulePath,
                               UninstallCommand& command) {
    command = UninstallCommand();
    std::string line = Trimmed(commandLine);
    size_t programLength = ProgramLength(line, modulePath);
    command.program = line.substr(0, programLength);
    if (command.program.size() >= 2 && command.program.front() == '"' && command.program.back() == '"')
        command.program = command.program.substr(1, command.program.size() - 2);

    // The rest, with every word "/S" taken out together with one blank beside
    // it; the blanks inside the key stay as they are.
    std::string rest = line.substr(programLength);
    size_t at = 0;
    while (at + 1 < rest.size()) {
        bool word = rest[at] == '/' && Lower(rest[at + 1]) == 's' && (at == 0 || IsBlank(rest[at - 1])) &&
                    (at + 2 == rest.size() || IsBlank(rest[at + 2]));
        if (!word) {
            at++;
            continue;
        }
        command.silent = true;
        // The blank before the word goes with it, or none at the start: " a /S b" has "/" at 3,
        // start 2, and becomes " a b"; at returns to start because the next character has moved
        // there.
        size_t start = at > 0 ? at - 1 : at;
        rest.erase(start, at + 2 - start);
        at = start;
    }
    command.productKey = Trimmed(rest);
    // Quotes come off only when they enclose the whole key; what they held is trimmed again.
    if (command.productKey.size() >= 2 && command.productKey.front() == '"' && command.productKey.back() == '"')
        command.productKey = Trimmed(command.productKey.substr(1, command.productKey.size() - 2));
    return !command.productKey.empty();
}
