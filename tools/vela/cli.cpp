/*
 * Implements the command-line plumbing shared by vela's commands: finding a command by name,
 * running it with help handling and fatal-report capture, printing errors in one format, parsing
 * options, and settling which code page texts use. ParseArgs, ParseCodePage and PackageCodePage
 * print their own errors through UsageError or PrintError, so callers only pass on the returned
 * status or false. PackageCodePage builds on ParseCodePage and then weighs the package's recorded
 * code page against it.
 */
#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "foundation/fatal_report_exception.h"

#include "project.h"
#include "text_encoding.h"

namespace vela {

// Linear search over Commands() by exact name; the first match wins, and nullptr means no such
// command.
const Command* FindCommand(std::string_view name) {
    for (const Command& command : Commands())
        if (name == command.name)
            return &command;
    return nullptr;
}

int RunCommand(const Command& command, const std::vector<std::string>& args) {
    // Every argument is scanned, so "--help" or "-h" anywhere shows the usage instead of running,
    // even after "--" or where it would be an option's value.
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h") {
            std::fputs(command.usage, stdout);
            return ExitOk;
        }
    // A damaged package or stream must not end the tool without a word: fatal
    // reports of the codecs become exceptions that the commands catch and report.
    FatalReportsThrow fatalReportsThrow;
    try {
        return command.run(args);
    } catch (const FatalReportException& e) {
        // The system error only adds a detail for the errno values WriteFailureDetail knows; for
        // example, ENOSPC appends " (the disk is full)".
        PrintError(command.name, e.Message() + WriteFailureDetail(e.SystemError()));
        return ExitFailed;
    } catch (const std::bad_alloc&) {
        PrintError(command.name, "out of memory");
        return ExitFailed;
    }
}

// Names and paths in a message may come from a package or a hostile folder:
// their control characters are shown escaped.
void PrintError(std::string_view what, std::string_view why) {
    std::string shown = Printable(std::string(why));
    // %.*s with an explicit length is used because a string_view need not end in a NUL. Only why
    // is escaped; what is printed as given.
    std::fprintf(stderr, "vela: %.*s: %s\n", static_cast<int>(what.size()), what.data(), shown.c_str());
}

int UsageError(const Command& command, std::string_view why) {
    PrintError(command.name, why);
    std::fprintf(stderr, "Try 'vela help %s'.\n", command.name);
    return ExitUsage;
}

bool ParsedArgs::Has(std::string_view name) const {
    return Value(name) != nullptr;
}

const std::string* ParsedArgs::Value(std::string_view name) const {
    // Scans all options rather than stopping at the first match, so "--codepage=1 --codepage=2"
    // yields "2".
    const std::string* found = nullptr;
    for (const auto& option : options)
        if (option.first == name)
            found = &option.second;  // the last one given wins
    return found;
}

bool ParseArgs(const Command& command, const std::vector<std::string>& args,
               const std::vector<OptionSpec>& known, ParsedArgs& out) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
        // A lone "-", anything not starting with '-', and everything after "--" count as
        // positional.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' ) {
            out.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // One or two leading dashes are stripped, so "-name" and "--name" look up the same option.
        std::string body = arg.substr(arg[1] == '-' ? 2 : 1);
        std::string name = body, value;
        bool hasValue = false;
        // Splits at the first '=', so "--a=b=c" gives name "a" and value "b=c".
        if (size_t eq = body.find('='); eq != std::string::npos) {
            name = body.substr(0, eq);
            value = body.substr(eq + 1);
            hasValue = true;
        }
        const OptionSpec* option = nullptr;
        for (const OptionSpec& candidate : known)
            if (name == candidate.name)
                option = &candidate;
        // "-j4": a one-letter option with its value attached.
        if (option == nullptr && arg[1] != '-' && !hasValue)
            for (const OptionSpec& candidate : known)
                if (candidate.takesValue && candidate.name[0] == name[0] && candidate.name[1] == '\0') {
                    option = &candidate;
                    value = name.substr(1);
                    name = candidate.name;
                    hasValue = true;
                }
        if (option == nullptr) {
            UsageError(command, "unknown option '" + arg + "'");
            return false;
        }
        if (option->takesValue && !hasValue) {
            // The next argument is taken as the value even if it starts with '-'.
            if (i + 1 >= args.size()) {
                UsageError(command, "option '" + arg + "' needs a value");
                return false;
            }
            value = args[++i];
        } else if (!option->takesValue && hasValue) {
            UsageError(command, "option '--" + name + "' takes no value");
            return false;
        }
        out.options.emplace_back(name, value);
    }
    return true;
}

int ParseCodePage(const Command& command, const ParsedArgs& args, int& codePage, int fallback) {
    codePage = fallback;
    if (const std::string* value = args.Value("codepage")) {
        char* end = nullptr;
        long n = std::strtol(value->c_str(), &end, 10);
        // Accepts only a whole decimal number from 1 to 65535; "1252x" fails on end, and "" fails
        // on n <= 0.
        if (value->empty() || *end != '\0' || n <= 0 || n > 65535)
            return UsageError(command, "--codepage needs a code page number such as 1252");
        codePage = static_cast<int>(n);
    }
    // The fallback is checked here too, even when no --codepage was given.
    if (!CodePageSupported(codePage)) {
        PrintError(command.name, "code page " + std::to_string(codePage) + " is not known on this system");
        return ExitUsage;
    }
    return ExitOk;
}

int PackageCodePage(const Command& command, const ParsedArgs& args, const TPackageArchive& package, int& codePage) {
    if (int rc = ParseCodePage(command, args, codePage, kUnrecordedCodePage); rc != ExitOk)
        return rc;
    int recorded = package.TextCodePage();
    // Zero means the package records no code page, so the result of ParseCodePage stands.
    if (recorded == 0)
        return ExitOk;
    // Only an explicitly given value can conflict: with 1252 recorded, --codepage=1251 is a usage
    // error while --codepage=1252 passes.
    if (args.Has("codepage") && codePage != recorded)
        return UsageError(command, "the package's texts are in code page " + std::to_string(recorded) +
                                       " (it says so itself); --codepage=" + std::to_string(codePage) +
                                       " contradicts it");
    // An unsupported recorded page ends with ExitFailed, not ExitUsage.
    if (!CodePageSupported(recorded)) {
        PrintError(command.name, "the package's texts are in code page " + std::to_string(recorded) +
                                     ", which is not known on this system");
        return ExitFailed;
    }
    codePage = recorded;
    return ExitOk;
}

std::string WriteFailureDetail(int systemError) {
    switch (systemError) {
    case ENOSPC: return " (the disk is full)";
#ifdef EDQUOT
    case EDQUOT: return " (the disk quota is used up)";
#endif
    case EFBIG: return " (the file is too large for its file system)";
    default: return {};
    }
}

}  // namespace vela
