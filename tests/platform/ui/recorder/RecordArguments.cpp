// Stands in for a desktop application in the launch tests: writes its arguments, one a line,
// to the file named by QUILL_LAUNCH_RECORD (whole, through a rename, so readers never see half).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* record = std::getenv("QUILL_LAUNCH_RECORD");
    if (!record)
        return 2;
    std::string partial = std::string(record) + ".partial";
    FILE* file = std::fopen(partial.c_str(), "w");
    if (!file)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    std::fclose(file);
    return std::rename(partial.c_str(), record) == 0 ? 0 : 1;
}
