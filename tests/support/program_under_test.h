// The real program, copied with its language library into a fresh directory of
// its own, started as a process and watched from outside.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

class CProgramUnderTest {
  public:
    // Makes the directory and copies build/bin/lanfeed and the language
    // libraries vizize_ze.dll and vizize_de.dll into it. `withLibrary` false
    // leaves the libraries out.
    explicit CProgramUnderTest(bool withLibrary = true);
    ~CProgramUnderTest();  // kills the process if it still runs; removes the directory

    CProgramUnderTest(const CProgramUnderTest&) = delete;
    CProgramUnderTest& operator=(const CProgramUnderTest&) = delete;

    // The program's directory, with its trailing '/'.
    const std::string& Dir() const { return m_dir.Path(); }
    std::string PathOf(const std::string& name) const { return Dir() + name; }
    std::string ProgramPath() const { return Dir() + "lanfeed"; }
    std::string LogPath() const { return Dir() + "lanfeed.log"; }
    // The profile directory handed to the program as XDG_CONFIG_HOME.
    std::string ConfigDir() const { return Dir() + "config/"; }

    void WriteFile(const std::string& name, const std::string& content) const {
        m_dir.WriteFile(name, content);
    }
    std::string ReadFile(const std::string& name) const { return m_dir.ReadFile(name); }
    std::string ReadLog() const { return ReadFile("lanfeed.log"); }

    // Starts the program with QT_QPA_PLATFORM=offscreen (unless `env` says
    // otherwise) and XDG_CONFIG_HOME=ConfigDir(). stdout and stderr go to
    // files in the directory ("stdout.txt", "stderr.txt").
    bool Start(const std::vector<std::string>& args = {},
               const std::map<std::string, std::string>& env = {});
    // Names of environment variables that later starts leave out, unless
    // `env` of Start names them.
    void UnsetOnStart(std::vector<std::string> names) { m_unset = std::move(names); }
    pid_t Pid() const { return m_pid; }
    bool Running();

    // Waits for the process to end; returns false on time-out. `exitCode` gets
    // the exit status, or 128 + signal number when a signal ended it.
    bool WaitForExit(int timeoutMs, int* exitCode);
    // Sends a signal to the process this object started.
    void Signal(int signalNumber) const;
    // SIGTERM, then waits; returns the exit code or -1 on time-out.
    int Stop(int timeoutMs = 15000);

  private:
    CTempDir m_dir;
    std::vector<std::string> m_unset;
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_exitCode = -1;
};

// Waits until some socket in this network is bound to UDP `port` (read from
// /proc/net/udp). Returns false on time-out.
bool WaitForUdpPort(int port, int timeoutMs);

// Runs a command line through /bin/sh, returns its exit status; its stdout
// (and stderr when `mergeStderr`) go into *output when output is given.
// Gives up after timeoutMs (the command is then killed and -1 returned).
int RunCommand(const std::string& commandLine, std::string* output, int timeoutMs = 60000,
               bool mergeStderr = true);
