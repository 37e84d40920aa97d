// An X server of the test's own (Xvfb), for tests that run the real program
// with a window on a real X server.
#pragma once

#include <sys/types.h>

#include <string>

class CXServer {
  public:
    // Starts Xvfb with one 800 x 600 screen on a display it picks (its
    // abstract socket belongs to this network alone) and waits until it
    // listens.
    CXServer();
    // Ends the server (continuing it first, should it be stopped).
    ~CXServer();
    CXServer(const CXServer&) = delete;
    CXServer& operator=(const CXServer&) = delete;

    // ":N", or "" when the server did not come up.
    const std::string& Display() const { return m_display; }
    // The server's process, or -1 when it could not be started.
    pid_t Pid() const { return m_pid; }

  private:
    pid_t m_pid = -1;
    std::string m_display;
};
