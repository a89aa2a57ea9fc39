// A program run by the tests through the shell: its exit status and its standard output's lines.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
    int status = -1;  // -1 when it could not be run or did not exit
    std::vector<std::string> lines;
};

// Runs `cmd` with its standard error thrown away; each line without its line end.
inline ProgramRun RunProgram(const std::string& cmd)
{
    ProgramRun out;
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string line = buf;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        out.lines.push_back(line);
    }
    const int raw = pclose(p);
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

} // namespace testsupport
