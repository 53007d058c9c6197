// Helpers shared by the application core tests.
#pragma once

#include <fstream>
#include <string>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/zelinstance.h"

// The private folder of this test run (home, XDG folders and scratch space).
const std::string& app_test_root();

// The path `name` in the folder `folder` of the run's scratch space; the
// folder is made when missing.
QString app_test_scratch(const QString& folder, const QString& name);

// Runs a tool and waits up to a minute; its standard output goes to `out`
// when asked. False when the tool is missing or fails.
bool run_tool(const QString& program, const QStringList& args, QByteArray* out = nullptr);

// Starts the image library as the application does (through the facade:
// runtime, format drivers, transformations), once.
inline void start_library_for_tests() { _zelinstance::get_instance(); }

// The process's data segment in kB ("VmData" of /proc/self/status), what
// RLIMIT_DATA limits; 0 when it cannot be read.
inline long data_segment_kb() {
    long kb = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmData:", 0) == 0) kb = std::stol(line.substr(7));
    return kb;
}
