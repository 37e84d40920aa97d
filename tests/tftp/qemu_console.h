// A virtual machine in QEMU whose serial console is on pipes: boot firmware
// (U-Boot, iPXE) run as a real device, its console read with a deadline on
// every wait. The destructor kills and reaps QEMU.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The full path of `name` in one of the folders of PATH; empty when none has it.
std::string FindInPath(const std::string& name);

class CQemuConsole {
  public:
    CQemuConsole() = default;
    ~CQemuConsole();
    CQemuConsole(const CQemuConsole&) = delete;
    CQemuConsole& operator=(const CQemuConsole&) = delete;

    // Starts QEMU with `args` (the program's path first) with its standard
    // input, output and error on pipes. False, with the reason in *why, when
    // it does not start.
    bool Start(const std::vector<std::string>& args, std::string* why);
    // Types `text` on the console; false once QEMU closed its side.
    bool Send(const std::string& text) const;
    // Reads until one of `texts` appears at or after `from`; returns the
    // position where the first of them ends, or npos on time-out or when
    // QEMU closed its side. *found gets the index of the text that came.
    std::size_t WaitFor(const std::vector<std::string_view>& texts, std::size_t from, int timeoutMs,
                        std::size_t* found = nullptr);
    // Everything the console printed so far, without carriage returns and
    // without terminal escape sequences (colours, cursor moves).
    const std::string& Output() const { return m_output; }

  private:
    void Append(const char* bytes, std::size_t size);

    pid_t m_pid = -1;
    int m_toQemu = -1;    // QEMU's stdin
    int m_fromQemu = -1;  // QEMU's stdout and stderr
    std::string m_output;
    // Inside an escape sequence: 1 after ESC, 2 after "ESC [" until its final byte.
    int m_escape = 0;
};
