/*
 * A FatalReportsThrow installs a handler that throws each fatal report as an exception, and puts
 * the earlier handler back when destroyed.
 */
#include "foundation/fatal_report_exception.h"

#include <cerrno>

namespace {

void ThrowReport(const RunTimeReport& report) {
    int systemError = errno;
    // A report from ShowRunTimeError has no message, so its text stands in.
    throw FatalReportException(report.module != nullptr ? report.module : "",
                               report.line, report.message != nullptr ? report.message : report.text, systemError);
}

}  // namespace

FatalReportsThrow::FatalReportsThrow() : previous_(SetFatalReportHandler(ThrowReport)) {}

FatalReportsThrow::~FatalReportsThrow() {
    SetFatalReportHandler(previous_);
}
