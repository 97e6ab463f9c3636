/*
 * Runs programs as child processes for the tests and turns their wait status into an exit code.
 * runProcess() puts the child's standard streams on temporary files, forks, waits for the end and
 * only then reads the output back, so a child that prints much can't block on a full pipe. When
 * memory is measured, the child is traced instead of merely waited for. startProcess() returns at
 * once, and its pid goes to waitForExit() later.
 */
#include "process_runner.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rastek::test {
namespace {

std::string readAll(std::FILE* file)
{
    // The child wrote through a duplicate of this descriptor, which shares its offset, so reading
    // has to go back to the start.
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    return text;
}

[[noreturn]] void execIn(const std::string& directory, const std::string& program,
                         const std::vector<std::string>& arguments)
{
    if (::chdir(directory.c_str()) != 0) std::_Exit(127);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // Reached when execv() fails; _Exit() leaves without flushing the stdio buffers that fork
    // copied from the parent.
    std::_Exit(127);
}

} // namespace

int waitForExit(int pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

long highWaterMarkKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // stol skips the blanks and stops at the unit: "VmHWM:   5120 kB" gives 5120.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return 0;
}

// Waits for a child that traces itself from its exec on, stopping it once more as it exits to
// read its memory high-water mark; other signals are passed on.
int waitMeasuringMemory(int pid, long& peakMemoryKiB)
{
    int status = 0;
    ::waitpid(pid, &status, 0);  // stopped after the exec
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT);
    int signal = 0;
    for (;;) {
        ::ptrace(PTRACE_CONT, pid, nullptr, signal);
        while (::waitpid(pid, &status, 0) < 0) {}
        if (!WIFSTOPPED(status)) break;
        // A SIGTRAP stop comes from the tracing and is swallowed; another signal is delivered by
        // the next PTRACE_CONT.
        signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
            peakMemoryKiB = highWaterMarkKiB(pid);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory, const std::string& input,
                         long fileSizeLimit, bool measurePeakMemory)
{
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    // The input must be in the file before the fork, as the child reads the file and not this
    // stream's buffer.
    std::fflush(in);
    std::rewind(in);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::fileno(in), STDIN_FILENO);
        ::dup2(::fileno(out), STDOUT_FILENO);
        ::dup2(::fileno(err), STDERR_FILENO);
        if (fileSizeLimit > 0) {
            // An ignored signal stays ignored across exec, and the limit below is kept too.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Makes the coming exec stop the child, the first stop waitMeasuringMemory() waits for.
        if (measurePeakMemory) ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execIn(directory, program, arguments);
    }
    ProcessResult result;
    result.exitCode = measurePeakMemory ? waitMeasuringMemory(pid, result.peakMemoryKiB)
                                        : waitForExit(pid);
    result.out = readAll(out);
    result.err = readAll(err);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    return result;
}

int startProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& directory)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        execIn(directory, program, arguments);
    }
    return pid;
}

} // namespace rastek::test
