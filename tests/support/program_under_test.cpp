/*
 * Runs the copied program as a child process and watches it from outside. The constructor fills a
 * fresh directory. Start builds the child's environment and argument vectors, then spawns it with
 * stdout and stderr sent to files in that directory. Running, WaitForExit, Signal and Stop share
 * the pid and the m_exited/m_exitCode pair, which Running sets when it reaps the child. The free
 * functions poll /proc/net/udp for a bound port and run shell commands under a time-out.
 */
#include "tests/support/program_under_test.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The local port follows the second ':' of a row, in hex: "0: 0100007F:0045 ..." gives 0x45 = 69.
// Only /proc/net/udp is read, so sockets listed only in /proc/net/udp6 are not seen.
bool UdpPortBoundIn(const char* table, int port) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // heading
    while (std::getline(in, line)) {
        // "  sl: local_address:port rem_address ..." with hex numbers.
        auto colon = line.find(':', line.find(':') + 1);
        if (colon == std::string::npos) {
            continue;
        }
        int bound = static_cast<int>(std::strtol(line.c_str() + colon + 1, nullptr, 16));
        if (bound == port) {
            return true;
        }
    }
    return false;
}

}  // namespace

CProgramUnderTest::CProgramUnderTest(bool withLibrary) {
    // copy_file without an error_code throws on failure, so a missing build output fails
    // construction.
    fs::copy_file(fs::path(LANFEED_BIN_DIR) / "lanfeed", ProgramPath());
    if (withLibrary) {
        for (const char* library : {"vizize_ze.dll", "vizize_de.dll"}) {
            fs::copy_file(fs::path(LANFEED_BIN_DIR) / library, PathOf(library));
        }
    }
    fs::create_directories(ConfigDir());
}

CProgramUnderTest::~CProgramUnderTest() {
    // Running reaps a child that has already exited, so only a live child is killed here; the wait
    // that follows leaves no zombie.
    if (Running()) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

bool CProgramUnderTest::Start(const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> environment;
    // The test process's own environment is the base, split at the first '='; entries without '='
    // are dropped.
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        if (equals) {
            environment[std::string(*entry, static_cast<std::size_t>(equals - *entry))] =
                equals + 1;
        }
    }
    // The order sets precedence: fixed values first, then the names from UnsetOnStart are removed
    // (these can remove the fixed values too), then `env`, which wins over both.
    environment["QT_QPA_PLATFORM"] = "offscreen";
    environment["XDG_CONFIG_HOME"] = ConfigDir();
    for (const std::string& name : m_unset) {
        environment.erase(name);
    }
    for (const auto& [key, value] : env) {
        environment[key] = value;
    }
    std::vector<std::string> envText;
    for (const auto& [key, value] : environment) {
        envText.push_back(key + "=" + value);
    }
    std::vector<char*> envp;
    // envp and argv point into envText and argText, which must stay unchanged and alive until
    // posix_spawn returns.
    for (auto& text : envText) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    std::string program = ProgramPath();
    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& text : argText) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string out = PathOf("stdout.txt");
    std::string err = PathOf("stderr.txt");
    // The files are truncated on every start, so each run's output replaces the previous run's.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn reports failure through its return value, not errno. Resetting m_pid makes
    // Running and Signal see no process.
    if (rc != 0) {
        m_pid = -1;
        return false;
    }
    // A new process: what an earlier run's exit left here no longer holds.
    m_exited = false;
    m_exitCode = -1;
    return true;
}

bool CProgramUnderTest::Running() {
    if (m_pid <= 0 || m_exited) {
        return false;
    }
    int status = 0;
    pid_t result = waitpid(m_pid, &status, WNOHANG);
    if (result == m_pid) {
        m_exited = true;
        // For example, exit(3) gives 3 and SIGKILL (9) gives 137.
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    // A waitpid error (-1) also reads as not running, but leaves m_exited false.
    return result == 0;
}

bool CProgramUnderTest::WaitForExit(int timeoutMs, int* exitCode) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Running stopped without reaping the child (a waitpid error, or no process at all), so there
    // is no exit code to report.
    if (!m_exited) {
        return false;
    }
    if (exitCode) {
        *exitCode = m_exitCode;
    }
    return true;
}

void CProgramUnderTest::Signal(int signalNumber) const {
    // A reaped pid is never signalled, since the system may have given it to another process.
    if (m_pid > 0 && !m_exited) {
        kill(m_pid, signalNumber);
    }
}

int CProgramUnderTest::Stop(int timeoutMs) {
    Signal(SIGTERM);
    int exitCode = -1;
    return WaitForExit(timeoutMs, &exitCode) ? exitCode : -1;
}

bool WaitForUdpPort(int port, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (UdpPortBoundIn("/proc/net/udp", port)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int RunCommand(const std::string& commandLine, std::string* output, int timeoutMs,
               bool mergeStderr) {
    // mkstemp rewrites the XXXXXX in place, which is why it gets a writable buffer.
    std::string capture = "/tmp/lanfeed-cmd-XXXXXX";
    int fd = mkstemp(capture.data());
    if (fd < 0) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 1);
        if (mergeStderr) {
            dup2(fd, 2);
        }
        close(fd);
        // A process group of its own lets the time-out kill the shell and everything it started
        // with one kill(-pid).
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails; 127 is the shell's own code for a command it cannot run.
        _exit(127);
    }
    close(fd);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int result = -1;
    // When fork failed, pid is -1, the loop is skipped and result stays -1.
    while (pid > 0) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Kills the whole group, then reaps the shell so no zombie remains; result stays -1.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (output) {
        std::ifstream in(capture, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        *output = text.str();
    }
    unlink(capture.c_str());
    return result;
}
