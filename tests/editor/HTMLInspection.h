#pragma once

#include "CommandOutput.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// HTML written to files and read by an independent HTML5 parser (html5lib, through one of the
// inspectors in tests/editor), one JSON report per file, keyed by its path.
class HTMLInspection : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("quill-html-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string add(const std::string& html)
    {
        std::string path = (folder / ("html" + std::to_string(paths.size()) + ".html")).string();
        std::ofstream(path, std::ios::binary) << html;
        paths.push_back(path);
        return path;
    }

    // `inspector`: the script's file name in tests/editor.
    nlohmann::json inspectAll(const std::string& inspector)
    {
        // The Debian python, which has html5lib (scripts/setup), whatever python comes first on PATH.
        std::string command = "/usr/bin/python3 " QUILL_TESTS_DIR "/" + inspector;
        for (const auto& p : paths)
            command += " '" + p + "'";
        std::string out = commandOutput(command);
        auto reports = nlohmann::json::parse(out, nullptr, false);
        EXPECT_FALSE(reports.is_discarded()) << "the inspector failed: " << out.substr(0, 500);
        return reports;
    }

    std::filesystem::path folder;
    std::vector<std::string> paths;
};
