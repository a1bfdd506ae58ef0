/*
 * Turns setup inputs into dialog decisions without touching a window: an option's row, the
 * /install command line, the first reason a package is unusable, the engine's refusal reasons as
 * lines, and the completion text. Each function works only on its arguments and keeps nothing
 * between calls.
 */
#include "setup/setup_flow.h"

#include "archive/package_archive.h"
#include "foundation/decimal.h"

// Counts the offered bits below bit: with offered 13 (bits 1, 4 and 8) and bit 8, the lower bits 1
// and 4 are offered, so the row is 2.
int OptionRow(int32_t offered, int32_t bit) {
    if (bit <= 0 || bit > 8 || (offered & bit) == 0)
        return -1;
    int row = 0;
    for (int32_t lower = 1; lower < bit; lower <<= 1)
        if (offered & lower)
            row++;
    return row;
}

std::string InstallRunCommand(const std::string& installPath, const std::string& createName,
                              const std::string& language) {
    return QuotedCommandPath(installPath + createName) + " /install \"" + language + "\"";
}

std::string PackageProblem(TPackageArchive& package) {
    // The checks run in order and the first hit wins, so a failed archive is reported before any
    // entry lookup.
    if (package.Failed())
        return std::string("The installation package cannot be read: ") + package.FailureText() + ".";
    if (package.FindEntry(kSetupScriptEntry) == nullptr)
        return std::string("The installation package holds no setup script (") + kSetupScriptEntry + ").";
    if (package.FindEntry(kLogoEntry) == nullptr)
        return std::string("The installation package holds no logo (") + kLogoEntry + ").";
    return {};
}

std::string ScriptRefusal(const InstallJob& job) {
    std::string text;
    for (const InstallIssue& issue : ScriptRefusals(job)) {
        if (!text.empty())
            text += "\n";
        text += issue.subject + ": " + issue.message + ".";
    }
    return text;
}

CompletionMessage CompletionText(const InstallResult& result, const std::string& completeText,
                                 const std::string& undoneText, const std::string& failedText,
                                 const std::string& unrecordedText, size_t maxLines) {
    bool unrecorded = false;
    std::vector<const InstallIssue*> lines;
    // Failures are always listed first, followed by the warnings that do not go to the unrecorded
    // note.
    for (const InstallIssue& issue : result.failures)
        lines.push_back(&issue);
    for (const InstallIssue& issue : result.warnings) {
        // After an undo every warning is something that could not be taken back.
        if (!result.undone && (issue.area == InstallIssue::ProductKey || issue.area == InstallIssue::Uninstall))
            unrecorded = true;
        else
            lines.push_back(&issue);
    }
    if (!result.refused && !result.undone && lines.empty() && !unrecorded)
        return {true, completeText};

    // The heading is undoneText after an undo, failedText when there are lines, and otherwise
    // empty so the unrecorded note can stand alone.
    std::string text = result.undone ? undoneText : lines.empty() ? std::string() : failedText;
    size_t shown = 0;
    for (const InstallIssue* issue : lines) {
        // With 15 lines and maxLines 12, twelve are shown and then "(3 more)".
        if (shown == maxLines) {
            text += "\n(" + Decimal(static_cast<uint32_t>(lines.size() - shown)) + " more)";
            break;
        }
        text += "\n" + issue->subject + ": " + issue->message;
        shown++;
    }
    if (unrecorded) {
        if (!text.empty())
            text += "\n\n";
        text += unrecordedText;
    }
    return {false, text};
}
