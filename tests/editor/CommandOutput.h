#pragma once

#include <cstdio>
#include <string>

// What a shell command writes to its standard output (the tests check pages and files with
// independent tools: html5lib, plistlib, fc-scan).
inline std::string commandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}
