#include "uninstall/uninstall_run.h"

#include "platform/ascii.h"
#include "uninstall/uninstall_plan.h"

UninstallReport RunUninstall(const UninstallPlan& plan, UninstallPlatform& platform) {
    UninstallReport report;
    report.refused = plan.refused;
    if (!plan.usable)
        return report;
    bool leftOver = false;  // a file or folder that could be neither removed nor scheduled
    size_t skip = 0;        // steps left of a class that is not the product's
    for (const UninstallStep& step : plan.steps) {
        if (skip > 0) {
            skip--;
            continue;
        }
        if (step.record && leftOver)
            continue;
        if (step.kind == UninstallStep::CheckClass) {
            std::string command, icon;
            platform.ReadString(step.target + "\\shell\\open\\command", "", command);
            platform.ReadString(step.target + "\\DefaultIcon", "", icon);
            if (!step.detail.empty() &&
                (PathLiesIn(CommandProgram(command), step.detail) || PathLiesIn(IconFile(icon), step.detail)))
                continue;
            // Another program's class now, or one that cannot be told for ours.
            skip = step.guarded;
            if (!command.empty() || !icon.empty())
                report.kept.push_back(step.target);
            continue;
        }
        Removal result = Removal::Missing;
        std::string subject = step.target;
        switch (step.kind) {
        case UninstallStep::RunProgram:
            // A program that does not end within the time limit is left running
            // and reported; the removal goes on (its files may stay in use).
            if (platform.RunAndWait(step.target, step.detail, kProgramTimeLimitMs) != ProgramRun::Ended)
                report.failed.push_back(step.target + " " + step.detail);
            continue;
        case UninstallStep::RemoveFile:
            result = platform.RemoveFile(step.target);
            break;
        case UninstallStep::RemoveOwnFile:
            result = platform.RemoveOwnFile(step.target);
            break;
        case UninstallStep::RemoveFolder:
            result = platform.RemoveEmptyFolder(step.target);
            break;
        case UninstallStep::RemoveKey:
            result = platform.RemoveEmptyKey(step.target);
            break;
        case UninstallStep::CheckClass:
            continue;  // decided above
        case UninstallStep::RemoveOwnedValue: {
            std::string value;
            bool owned = false;
            if (platform.ReadString(step.target, step.detail, value))
                for (const std::string& owner : step.owners)
                    owned = owned || AsciiEqualNoCase(value, owner);
            if (!owned)
                continue;  // gone, or taken over by another program: its key stays
        }
            [[fallthrough]];
        case UninstallStep::RemoveValue:
            // Values are not reported one by one: their keys are.
            if (platform.RemoveValue(step.target, step.detail) == Removal::Failed)
                report.failed.push_back(step.target + (step.detail.empty() ? std::string(" (default)")
                                                                           : ": " + step.detail));
            continue;
        }
        if (result == Removal::Removed)
            report.removed.push_back(subject);
        else if (result == Removal::Kept)
            report.kept.push_back(subject);
        else if (result == Removal::Scheduled)
            report.scheduled.push_back(subject);
        else if (result == Removal::Failed)
            report.failed.push_back(subject);
        if (result == Removal::Failed && step.kind != UninstallStep::RemoveKey)
            leftOver = true;
    }
    return report;
}
