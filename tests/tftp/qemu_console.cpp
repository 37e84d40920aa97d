/*
 * Runs QEMU as a child process with its standard input on one pipe and its output and error
 * together on another, so that a test can type on the guest's console and wait for what it prints.
 * Send writes to the first pipe. WaitFor is the only reader of the second, and it passes each
 * chunk it reads through Append into m_output. Positions that WaitFor returns index that cleaned
 * text, so one can be passed as `from` of the next wait.
 */
#include "tests/tftp/qemu_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // With PATH unset, the search uses /usr/bin and then /bin; an empty entry stands for the
    // current folder. The first executable hit wins.
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

CQemuConsole::~CQemuConsole() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    for (int fd : {m_toQemu, m_fromQemu}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

bool CQemuConsole::Start(const std::vector<std::string>& args, std::string* why) {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    // Both pipes are close-on-exec, so the spawned QEMU keeps only the copies placed on
    // descriptors 0, 1 and 2.
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
        *why = "no pipe for QEMU's console";
        return false;
    }
    // These are stored before spawning, so the destructor closes them even when the spawn fails.
    m_toQemu = input[1];
    m_fromQemu = output[0];
    // A console that QEMU closed must fail the next write, not end this test
    // process.
    signal(SIGPIPE, SIG_IGN);

    // posix_spawn takes non-const char pointers, so the arguments are copied, and the copies must
    // outlive the call.
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    int rc = posix_spawn(&m_pid, copies[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends. Once QEMU exits, no write end of the output pipe is left,
    // and read returns 0.
    close(input[0]);
    close(output[1]);
    if (rc != 0) {
        m_pid = -1;
        *why = "QEMU did not start: " + std::string(std::strerror(rc));
        return false;
    }
    return true;
}

bool CQemuConsole::Send(const std::string& text) const {
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = write(m_toQemu, text.data() + sent, text.size() - sent);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes counts as failure, so the loop cannot spin.
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t CQemuConsole::WaitFor(const std::vector<std::string_view>& texts, std::size_t from,
                                  int timeoutMs, std::size_t* found) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Each pass first searches the text already collected, so a match that came in an earlier read
    // is found without waiting. Only then does it poll, for the time left until the deadline fixed
    // at entry.
    for (;;) {
        std::size_t first = std::string::npos;
        std::size_t which = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            std::size_t at = m_output.find(texts[i], from);
            // The text that starts earliest wins, and on a tie the lower index stays. With texts
            // {"=> ", "login:"} and output "login: => ", *found is 1 and the result is the
            // position of "login:" plus 6.
            if (at != std::string::npos && (first == std::string::npos || at < first)) {
                first = at;
                which = i;
            }
        }
        if (first != std::string::npos) {
            if (found) {
                *found = which;
            }
            return first + texts[which].size();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::string::npos;
        }
        pollfd readable = {m_fromQemu, POLLIN, 0};
        int ready = poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::string::npos;
        }
        char buffer[4096];
        // A match split across two reads is still found, because the search runs over the whole of
        // m_output.
        ssize_t n = read(m_fromQemu, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::string::npos;  // QEMU has ended
        }
        Append(buffer, static_cast<std::size_t>(n));
    }
}

void CQemuConsole::Append(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const char byte = bytes[i];
        // The state survives between calls, so a sequence split across reads is still dropped
        // whole. After ESC, only '[' opens a CSI sequence; any other byte after ESC is dropped
        // along with it.
        if (m_escape == 1) {
            m_escape = byte == '[' ? 2 : 0;
            continue;
        }
        if (m_escape == 2) {
            // Parameters and intermediates run from 0x20 to 0x3F; the final
            // byte (a letter or one of @[\]^_`{|}~) ends the sequence.
            if (byte >= 0x40 && byte <= 0x7E) {
                m_escape = 0;
            }
            continue;
        }
        if (byte == '\x1b') {
            m_escape = 1;
        } else if (byte != '\r') {
            m_output.push_back(byte);
        }
    }
}
