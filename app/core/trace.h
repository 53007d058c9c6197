// Diagnostic trace lines: "{P:<pid> T:<tid>} | <text>", appended to
// "trace.log" in the application's local data folder and copied to standard
// error when that is a terminal. The previous run's log is kept as
// "trace.log.1".
#pragma once

#include <string>

// Formats one line printf-style ("%s" takes UTF-8 text) and appends it. The
// text is cut to 1023 characters, and so is the whole line, always on a
// character boundary. Callable from any thread, also before a
// QCoreApplication exists; one lock per line; never throws and never fails
// visibly: when the log cannot be written the line is dropped.
void ipcTrace(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));

// The log file's path as the first line opened it; empty while no line has
// been written or when the log could not be opened.
std::string ipcTraceLogPath();

// Closes the log. The next line opens it again, keeping the current file as
// "trace.log.1", in the data folder current at that moment.
void ipcTraceClose() noexcept;
