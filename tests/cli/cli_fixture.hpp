#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.hpp"
#include "tests/engine/test_support.hpp"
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
        test::writeFile(dir_ / name, bytes);
    }

    Bytes readFile(const fs::path& name) { return test::readFile(dir_ / name); }

    std::vector<std::string> timFilesIn(const fs::path& name) { return listNames(dir_ / name); }

    TempDirectory scratch_{"rastek-cli"};
    const fs::path& dir_ = scratch_.path();
};

// A command line the program refuses, and what its message says.
struct UsageCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string message;
};

// Tables of cases are named by their cases' `name`.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

} // namespace rastek::test
