#include "uninstall/uninstall_run.h"

namespace {

bool SameTextNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

}  // namespace

UninstallReport RunUninstall(const UninstallPlan& plan, UninstallPlatform& platform) {
    UninstallReport report;
    report.refused = plan.refused;
    if (!plan.usable)
        return report;
    for (const UninstallStep& step : plan.steps) {
        Removal result = Removal::Missing;
        std::string subject = step.target;
        switch (step.kind) {
        case UninstallStep::RunProgram:
            if (!platform.RunAndWait(step.target, step.detail))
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
                    owned = owned || SameTextNoCase(value, owner);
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
        else if (result == Removal::Failed)
            report.failed.push_back(subject);
    }
    return report;
}
