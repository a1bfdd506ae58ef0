// For programs that must keep going after a fatal run-time report (the packaging
// tool, fuzzers, tests): while a FatalReportsThrow object lives, a fatal report
// throws FatalReportException instead of logging, showing a box and exiting.
// The installer does not link this: it keeps the default behaviour.
#pragma once
#include <exception>
#include <string>

#include "foundation/run_time_error.h"

class FatalReportException : public std::exception {
public:
    // systemError: errno when the report was made, which tells what a failed
    // write met (a full disk) where the report itself only says that it failed.
    FatalReportException(std::string module, int line, std::string message, int systemError = 0)
        : module_(std::move(module)), line_(line), message_(std::move(message)), systemError_(systemError) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Module() const { return module_; }
    int Line() const { return line_; }
    const std::string& Message() const { return message_; }
    int SystemError() const { return systemError_; }

private:
    std::string module_;
    int line_;
    std::string message_;
    int systemError_;
};

class FatalReportsThrow {
public:
    FatalReportsThrow();
    ~FatalReportsThrow();
    FatalReportsThrow(const FatalReportsThrow&) = delete;
    FatalReportsThrow& operator=(const FatalReportsThrow&) = delete;

private:
    FatalReportHandler previous_;
};
