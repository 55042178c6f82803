#pragma once

#include <string>
#include <vector>

// Runs Debian's python3 (which sees python3-aiosmtpd) on a script text or file, feeds it stdin,
// and returns what it printed. A run that fails or outlives its time limit fails the test that
// asked for it (the process is killed, never waited on for ever).
struct PythonResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `python3 -c code args...`.
PythonResult runPythonCode(const std::string& code, const std::string& input = {},
                           const std::vector<std::string>& args = {}, int timeoutSeconds = 60);

// Runs a script of tests/scripts by its file name.
PythonResult runPythonScript(const std::string& scriptName, const std::string& input = {},
                             const std::vector<std::string>& args = {}, int timeoutSeconds = 60);

// Full path of a file in tests/scripts.
std::string testScriptPath(const std::string& scriptName);
