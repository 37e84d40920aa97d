/*
 * Builds TFTP packets byte by byte and drives the program under test from outside. Start records a
 * resting thread count in m_idleThreads, and WaitForTransfersToEnd compares against it, so Start
 * must run first. Idleness is judged from /proc: threads named "lanfeed", the state of every
 * thread, and the receive queue of port 69. Other helpers wrap the binary in shell scripts that
 * drop rights or cap descriptors, format expected log lines from the language library, and pick
 * "busy" records out of a log.
 */
#include "tests/tftp/tftp_peer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "lang/resource_ids.h"
#include "tests/support/lang_strings.h"
#include "tests/support/log_messages.h"

namespace {

// Network byte order: 0x1234 gives byte 0x12, then 0x34.
void PutBigEndian16(Bytes* bytes, uint16_t value) {
    bytes->push_back(static_cast<uint8_t>(value >> 8));
    bytes->push_back(static_cast<uint8_t>(value & 0xFF));
}

// Each field ends with a zero byte, so an empty string gives a single 0.
void PutString(Bytes* bytes, const std::string& text) {
    bytes->insert(bytes->end(), text.begin(), text.end());
    bytes->push_back(0);
}

void PutOptions(Bytes* bytes, const TftpOptionList& options) {
    for (const auto& [name, value] : options) {
        PutString(bytes, name);
        PutString(bytes, value);
    }
}

}  // namespace

// The layout is opcode, name, 0, mode, 0, then name, 0, value, 0 for each option. For example,
// opcode 1, "a" and "octet" with no options give 0,1,'a',0,'o','c','t','e','t',0, which is 10
// bytes.
Bytes MakeRequest(uint16_t opcode, const std::string& name, const std::string& mode,
                  const TftpOptionList& options) {
    Bytes packet;
    PutBigEndian16(&packet, opcode);
    PutString(&packet, name);
    PutString(&packet, mode);
    PutOptions(&packet, options);
    return packet;
}

Bytes MakeOack(const TftpOptionList& options) {
    Bytes packet;
    // In TFTP, 6 is the OACK opcode; an OACK carries no file name or mode, only the option pairs.
    PutBigEndian16(&packet, 6);
    PutOptions(&packet, options);
    return packet;
}

Bytes MakeAck(uint16_t block) {
    Bytes packet;
    PutBigEndian16(&packet, 4);
    PutBigEndian16(&packet, block);
    return packet;
}

// The payload gets no terminator, because a DATA packet ends where the datagram ends.
Bytes MakeData(uint16_t block, const std::string& payload) {
    Bytes packet;
    PutBigEndian16(&packet, 3);
    PutBigEndian16(&packet, block);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

Bytes MakeError(uint16_t code, const std::string& text) {
    Bytes packet;
    PutBigEndian16(&packet, 5);
    PutBigEndian16(&packet, code);
    packet.insert(packet.end(), text.begin(), text.end());
    packet.push_back(0);
    return packet;
}

bool CTftpServer::Start() {
    if (!m_program.Start() || !WaitForUdpPort(69, 10000)) {
        return false;
    }
    // Start-up opens port 69 before the notification listener has started
    // (and Qt may still be starting helpers): the resting count is taken
    // once port 9978 is open too and the count has held still for a while.
    if (!WaitForUdpPort(9978, 10000)) {
        return false;
    }
    int steady = 0;
    m_idleThreads = ProgramThreads();
    // This makes at most 200 looks, 10 ms apart, and stops after five looks in a row match the one
    // before. If the count never settles, the last sample is kept and Start still succeeds.
    for (int i = 0; i < 200 && steady < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int count = ProgramThreads();
        steady = count == m_idleThreads ? steady + 1 : 0;
        m_idleThreads = count;
    }
    return true;
}

int CTftpServer::ProgramThreads() const {
    // The program's own threads carry its name; Qt's helpers have names of
    // their own.
    int count = 0;
    // With an error_code, a vanished process makes the iterator empty, so the count is 0 instead
    // of an exception.
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator(
             "/proc/" + std::to_string(m_program.Pid()) + "/task", ignored)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // Only threads whose comm is exactly "lanfeed" are counted.
        count += name == "lanfeed" ? 1 : 0;
    }
    return count;
}

bool CTftpServer::WaitForTransfersToEnd(int timeoutMs) {
    // A datagram still queued, or one the listener has taken but not yet
    // handed to a thread, would pass for an idle server at a single look:
    // so the server must look idle three times in a row.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Any busy look resets the run to 0. The deadline is checked before each look, so a time-out
    // fails even after two idle looks.
    for (int idleInRow = 0; idleInRow < 3;) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The test is "<=", so fewer threads than at rest still count as idle.
        bool idle = ProgramThreads() <= m_idleThreads && ListenerIdle(m_program.Pid());
        idleInRow = idle ? idleInRow + 1 : 0;
    }
    return true;
}

// True when port 69 has no datagram waiting and every thread of `pid` sleeps:
// the listener has taken every request and dealt with it.
bool ListenerIdle(pid_t pid) {
    std::ifstream udp("/proc/net/udp");
    std::string line;
    while (std::getline(udp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        // The columns are slot, local address, remote address, state, and "tx_queue:rx_queue", all
        // in hex. Port 69 appears as ":0045".
        fields >> slot >> local >> remote >> state >> queues;
        if (local.size() > 5 && local.substr(local.size() - 5) == ":0045" &&
            queues.substr(queues.find(':') + 1) != "00000000") {
            return false;
        }
    }
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string content((std::istreambuf_iterator<char>(stat)), {});
        // The state letter sits two characters after the last ')', because the thread name may
        // itself contain parentheses. In "12 (lanfeed) S …", ')' is at 11 and 'S' is at 13.
        std::size_t end = content.rfind(')');
        // Any state other than S, or a stat too short to hold one, counts as busy.
        if (end == std::string::npos || content.size() < end + 3 || content[end + 2] != 'S') {
            return false;
        }
    }
    return true;
}

std::vector<std::string> CTftpServer::StopAndReadLog(int* exitCode) {
    int code = m_program.Stop();
    if (exitCode) {
        *exitCode = code;
    }
    return LogMessages(m_program.ReadLog());
}

std::optional<std::string> LogText(uint32_t id) {
    return FormatLibraryString(id);
}
std::optional<std::string> LogText(uint32_t id, const std::string& text) {
    return FormatLibraryString(id, text.c_str());
}
std::optional<std::string> LogText(uint32_t id, int value) {
    return FormatLibraryString(id, value);
}

int CountOf(const std::vector<std::string>& messages, const std::optional<std::string>& expected) {
    if (!expected) {
        // Returning -1 keeps "string missing from the library" apart from zero matches.
        return -1;
    }
    return static_cast<int>(std::count(messages.begin(), messages.end(), *expected));
}

std::string AsUser(int uid) {
    return "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(uid) +
           " --clear-groups ";
}

bool RunAsUser(CProgramUnderTest& program, int uid) {
    const std::string dir = program.Dir();
    // Writing 0 lets any user bind ports below 1024, such as 69; a failed write goes unnoticed
    // here.
    std::ofstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") << 0;
    std::filesystem::rename(dir + "lanfeed", dir + "lanfeed.bin");
    std::ofstream script(dir + "lanfeed");
    // The script finds lanfeed.bin through dirname "$0", so it works from any working directory,
    // and it passes every argument on.
    script << "#!/bin/sh\nexec " << AsUser(uid) << "\"$(dirname \"$0\")/lanfeed.bin\" \"$@\"\n";
    script.close();
    // Only the exit status of the chmod commands decides the result.
    return RunCommand("chmod 755 '" + dir + "lanfeed' && chmod 777 '" + dir + "' '" +
                          program.ConfigDir() + "'",
                      nullptr) == 0;
}

namespace {

// The count in a "busy" record, or -1 when `message` is none. The text
// around the number comes from the language library.
int BusyCount(const std::string& message) {
    // The format is read once per process. A missing string gives "", which has no "%d", so every
    // record then yields -1.
    static const std::string format = LibraryString(IDS_BUSY_REFUSALS).value_or("");
    std::size_t conversion = format.find("%d");
    if (conversion == std::string::npos) {
        return -1;
    }
    const std::string before = format.substr(0, conversion);
    const std::string after = format.substr(conversion + 2);
    // At least one character must lie between the fixed parts. With a format "Refused %d", the
    // message "Refused 12" gives digits "12" and so 12.
    if (message.size() <= before.size() + after.size() || message.rfind(before, 0) != 0 ||
        message.substr(message.size() - after.size()) != after) {
        return -1;
    }
    const std::string digits =
        message.substr(before.size(), message.size() - before.size() - after.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::stoi(digits);
}

}  // namespace

CBusyRecords BusyRecords(const std::string& logText) {
    CBusyRecords busy;
    bool wellFormed = false;
    for (const std::string& record : SplitRecords(logText, &wellFormed)) {
        // The first 22 characters are the timestamp, and a busy count is looked for only in the
        // rest. Records of 22 characters or fewer are skipped.
        int count = record.size() > 22 ? BusyCount(record.substr(22)) : -1;
        if (count >= 0) {
            ++busy.lines;
            busy.total += count;
            busy.stamps.push_back(record.substr(0, 22));
        }
    }
    return busy;
}

bool LimitDescriptors(CProgramUnderTest& program, int descriptors) {
    const std::string dir = program.Dir();
    std::filesystem::rename(dir + "lanfeed", dir + "lanfeed.bin");
    std::ofstream script(dir + "lanfeed");
    // If ulimit fails, the script exits with 1 and the binary never runs.
    script << "#!/bin/sh\nulimit -n " << descriptors
           << " || exit 1\nexec \"$(dirname \"$0\")/lanfeed.bin\" \"$@\"\n";
    script.close();
    return RunCommand("chmod 755 '" + dir + "lanfeed'", nullptr) == 0;
}

std::string RunClient(const std::string& command, int* status, int timeoutMs) {
    std::string output;
    // The status is stored only when `status` is non-null, and the output is returned either way.
    int code = RunCommand(command, &output, timeoutMs);
    if (status) {
        *status = code;
    }
    return output;
}
