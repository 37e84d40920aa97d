// A TFTP requester for tests: a UDP socket on loopback that sends hand-made
// packets to the program under test and looks at every byte that comes back,
// plus the lines the program logs, formatted from its language library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/log_messages.h"
#include "tests/support/program_under_test.h"
#include "tests/support/test_content.h"
#include "tests/support/udp_peer.h"

// Request options as name and value pairs, in the order they go out.
using TftpOptionList = std::vector<std::pair<std::string, std::string>>;

Bytes MakeRequest(uint16_t opcode, const std::string& name, const std::string& mode = "octet",
                  const TftpOptionList& options = {});
Bytes MakeOack(const TftpOptionList& options);
Bytes MakeAck(uint16_t block);
Bytes MakeData(uint16_t block, const std::string& payload);
Bytes MakeError(uint16_t code, const std::string& text);

// A requester: a UDP socket bound to 127.0.0.1 on a port the system picks,
// sending to port 69 unless told otherwise.
class CTftpPeer : public CUdpPeer {
  public:
    explicit CTftpPeer(const char* localAddress = "127.0.0.1") : CUdpPeer(69, localAddress) {}
};

// A device speaking TFTP datagram by datagram: its request on port 69, then
// every packet to the port of the transfer that answered last.
class CRawDevice {
  public:
    explicit CRawDevice(const char* localAddress = "127.0.0.1") : m_peer(localAddress) {}
    // Sends the request and returns the first answer (empty on time-out).
    Bytes Request(uint16_t opcode, const std::string& name, const TftpOptionList& options = {}) {
        m_peer.Send(MakeRequest(opcode, name, "octet", options));
        return Next();
    }
    void Send(const Bytes& packet) const { m_peer.Send(packet, m_port); }
    // Sends a datagram to port 69 without waiting for an answer.
    void SendToPort69(const Bytes& datagram) const { m_peer.Send(datagram); }
    // The next datagram within `timeoutMs`, empty when none comes.
    Bytes Next(int timeoutMs = 3000) {
        Bytes reply;
        uint16_t from = 0;
        if (!m_peer.Receive(&reply, &from, timeoutMs)) {
            return {};
        }
        m_port = from;
        return reply;
    }
    uint16_t Port() const { return m_port; }
    bool HasPending() const { return m_peer.HasPending(); }

  private:
    CTftpPeer m_peer;
    uint16_t m_port = 0;
};

// True when port 69 has no datagram waiting and every thread of `pid` sleeps:
// the listener has taken every request and dealt with it.
bool ListenerIdle(pid_t pid);

// The program under test serving its own directory on port 69.
class CTftpServer {
  public:
    CProgramUnderTest& Program() { return m_program; }
    void Put(const std::string& name, const std::string& content) const {
        m_program.WriteFile(name, content);
    }
    // Starts the program and waits for port 69; false when it never opens.
    bool Start();
    // Puts "[tftp] options=1" into lanfeed.ini beside the program, so that
    // the next Start answers request options.
    void SwitchOptionsOn() const { Put("lanfeed.ini", "[tftp]\noptions=1\n"); }
    // Waits until the listener has taken every datagram sent to port 69 and
    // every transfer thread has ended (the threads are back to those the
    // program had once port 69 was open), so that what they logged and sent
    // is done. False on time-out.
    bool WaitForTransfersToEnd(int timeoutMs = 15000);
    // Stops the program (SIGTERM) and returns the messages of its log file.
    std::vector<std::string> StopAndReadLog(int* exitCode = nullptr);

  private:
    int ProgramThreads() const;

    CProgramUnderTest m_program;
    int m_idleThreads = 0;
};

// The message the program logs for string `id` with the given argument, or
// nothing when the language library beside the program lacks the string.
std::optional<std::string> LogText(uint32_t id);
std::optional<std::string> LogText(uint32_t id, const std::string& text);
std::optional<std::string> LogText(uint32_t id, int value);

// The "busy" lines of a log: how many, the requests they count in all, and
// each line's timestamp.
struct CBusyRecords {
    int lines = 0;
    int total = 0;
    std::vector<std::string> stamps;
};
CBusyRecords BusyRecords(const std::string& logText);

// The number of messages equal to `expected`; -1 when `expected` is unknown.
int CountOf(const std::vector<std::string>& messages, const std::optional<std::string>& expected);

// The user nobody, for a program that must lack root's rights.
inline constexpr int kNobodyUid = 65534;

// The start of a command line that runs the rest as user and group `uid`,
// without root's groups.
std::string AsUser(int uid);

// Makes the program in `program` run as user `uid` (root reads every file and
// ignores limits): the real binary becomes "lanfeed.bin" (so its log stays
// "lanfeed.log") behind a script that drops root's rights, its directories
// become writable for anyone, and this network lets anyone bind port 69.
bool RunAsUser(CProgramUnderTest& program, int uid);

// Makes the program in `program` start with at most `descriptors` open
// files (soft and hard limit), which is what its caps on transfers follow:
// the real binary becomes "lanfeed.bin" behind a script that sets the limit.
bool LimitDescriptors(CProgramUnderTest& program, int descriptors);

// Runs `command` and returns its output with stderr merged; sets *status.
std::string RunClient(const std::string& command, int* status, int timeoutMs = 120000);
