#include "uninstall/uninstall_run.h"

#include "platform/ascii.h"

UninstallReport RunUninstall(const UninstallPlan& plan, UninstallPlatform& platform) {
    UninstallReport report;
    report.refused = plan.refused;
    if (!plan.usable)
        return report;
    bool leftOver = false;  // a file or folder that could be neither removed nor scheduled
    for (const UninstallStep& step : plan.steps) {
        if (step.record && leftOver)
            continue;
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
