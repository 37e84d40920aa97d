#include "tests/shell/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace {

// Reads a line from `fd` within 15 s; false on time-out or at the end of
// the stream before the line ended.
bool ReadLine(int fd, std::string* line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) != 1) {
            return false;
        }
        char byte = 0;
        if (read(fd, &byte, 1) != 1) {
            return false;
        }
        if (byte == '\n') {
            return true;
        }
        line->push_back(byte);
    }
}

}  // namespace

CXServer::CXServer() {
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        dup2(fds[1], 3);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "800x600x24",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the number once it listens, then the line end in a write of
    // its own, and ends when that write fails: the pipe stays open until the
    // whole line is in.
    std::string number;
    if (m_pid > 0 && ReadLine(fds[0], &number)) {
        m_display = ":" + number;
    }
    close(fds[0]);
}

CXServer::~CXServer() {
    if (m_pid > 0) {
        // A stopped server would keep SIGTERM pending and the wait below
        // would never return.
        kill(m_pid, SIGCONT);
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}
