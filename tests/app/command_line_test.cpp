// rastek95's own options, answered before any window: the real program run with no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/version.hpp"
#include "tests/cli/process_runner.hpp"
#include "tests/support/temp_directory.hpp"

namespace rastek::test {
namespace {

struct InformationCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string firstLine;
};

class DesktopCommandLineTest : public ::testing::TestWithParam<InformationCase> {
protected:
    // No display of any kind: a program that opened its window would fail here.
    static void SetUpTestSuite()
    {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(name);
    }

    TempDirectory scratch_{"rastek95-command-line"};
};

TEST_P(DesktopCommandLineTest, AnswersWithoutAWindow)
{
    const auto result = runProcess(RASTEK95_BINARY, GetParam().arguments, scratch_.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, result.out.find('\n')), GetParam().firstLine);
    EXPECT_EQ(result.err, "");
    // Nothing of a start: no settings file.
    EXPECT_TRUE(std::filesystem::is_empty(scratch_.path()));
}

const std::string kVersionLine = "rastek95 (Rastek for windows 95) " + std::string(kVersion);
const std::string kUsageLine = "Usage: rastek95 [--help] [--version] [Qt options]";

INSTANTIATE_TEST_SUITE_P(
    Information, DesktopCommandLineTest,
    ::testing::Values(InformationCase{"Version", {"--version"}, kVersionLine},
                      InformationCase{"VersionAfterQtOptions", {"-style", "fusion", "--version"},
                                      kVersionLine},
                      InformationCase{"Help", {"--help"}, kUsageLine},
                      InformationCase{"ShortHelp", {"-h"}, kUsageLine}),
    [](const auto& testCase) { return testCase.param.name; });

} // namespace
} // namespace rastek::test
