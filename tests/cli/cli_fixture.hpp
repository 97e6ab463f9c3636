#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process_runner.hpp"
#include "tests/support/temp_directory.hpp"
#include "tools/timgen/tim_builder.hpp"

namespace rastek::test {

namespace fs = std::filesystem;
using timgen::Bytes;

// The real program run in a temporary directory of its own.
class CliTest : public ::testing::Test {
protected:
    ProcessResult rastek(const std::vector<std::string>& arguments, const std::string& input = {},
                         long fileSizeLimit = 0)
    {
        return runProcess(RASTEK_BINARY, arguments, dir_.string(), input, fileSizeLimit);
    }

    void writeFile(const fs::path& name, const Bytes& bytes)
    {
        fs::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    Bytes readFile(const fs::path& name)
    {
        std::ifstream in(dir_ / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<std::string> timFilesIn(const fs::path& name)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_ / name))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDirectory scratch_{"rastek-cli"};
    const fs::path& dir_ = scratch_.path();
};

} // namespace rastek::test
