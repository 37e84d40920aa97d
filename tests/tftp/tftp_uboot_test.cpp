// A real boot loader as the requester: Debian's U-Boot for QEMU's arm64
// "virt" board, run in QEMU, loads a file from the real program with its
// "tftpboot" command and checks it with its own "crc32". QEMU's user network
// carries the board's datagrams to 127.0.0.1 port 69 of this test's own
// network. The board's network card decides what a burst of blocks costs:
// e1000 drops what its few receive buffers cannot hold and goes on, while
// virtio-net receives nothing more at all once more frames arrive than it has
// drained. U-Boot waits 5 s before it acknowledges again and prints "T " for
// each such wait, so every time-out it prints is a stall a device would see.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lang/resource_ids.h"
#include "tests/tftp/qemu_console.h"
#include "tests/tftp/tftp_peer.h"

namespace {

const char kUbootImage[] = "/usr/lib/u-boot/qemu_arm64/u-boot.bin";
// Where the board's RAM lies free for a loaded file.
const char kLoadAddress[] = "0x40400000";
const char kPrompt[] = "\n=> ";

// Time limits, each well below the test's own (ctest gives it 120 s).
constexpr int kBootMs = 20000;
constexpr int kCommandMs = 5000;
constexpr int kFetchMs = 45000;
constexpr int kChecksumMs = 15000;

// The CRC-32 of zlib, Ethernet and U-Boot's "crc32" (reflected polynomial
// 0xEDB88320, all ones in and out).
uint32_t Crc32(const std::string& bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit) {
                value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            }
            entries[i] = value;
        }
        return entries;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc = table[(crc ^ static_cast<uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

// U-Boot's console in QEMU, read with a deadline on every wait.
class CUbootConsole {
  public:
    // Starts `qemu` with `card` as the board's network card (a -device
    // value), stops the autoboot and waits for the prompt. False, with the
    // reason in *why, when U-Boot never gets there.
    bool Boot(const std::string& qemu, const std::string& card, std::string* why);
    // Types `line` and waits for the prompt that follows it. Returns what the
    // command printed (its echo first), or nothing when the prompt does not
    // come within timeoutMs, QEMU ends, or `stop` (when given) comes first.
    std::optional<std::string> Command(const std::string& line, int timeoutMs,
                                       std::string_view stop = {});
    // Everything the console printed so far, without carriage returns.
    const std::string& Output() const { return m_qemu.Output(); }

  private:
    CQemuConsole m_qemu;
};

bool CUbootConsole::Boot(const std::string& qemu, const std::string& card, std::string* why) {
    if (!m_qemu.Start({qemu, "-M", "virt", "-cpu", "cortex-a57", "-m", "256", "-nographic", "-bios",
                       kUbootImage, "-netdev", "user,id=n0", "-device", card},
                      why)) {
        return false;
    }
    std::size_t end = m_qemu.WaitFor({"Hit any key to stop autoboot"}, 0, kBootMs);
    if (end == std::string::npos) {
        *why = "U-Boot never offered to stop its autoboot";
        return false;
    }
    if (!m_qemu.Send("\n") || m_qemu.WaitFor({kPrompt}, end, kCommandMs) == std::string::npos) {
        *why = "no prompt after stopping the autoboot";
        return false;
    }
    return true;
}

std::optional<std::string> CUbootConsole::Command(const std::string& line, int timeoutMs,
                                                  std::string_view stop) {
    const std::size_t from = m_qemu.Output().size();
    if (!m_qemu.Send(line + "\n")) {
        return std::nullopt;
    }
    std::vector<std::string_view> texts = {kPrompt};
    if (!stop.empty()) {
        texts.push_back(stop);
    }
    std::size_t found = 0;
    std::size_t end = m_qemu.WaitFor(texts, from, timeoutMs, &found);
    if (end == std::string::npos || found != 0) {
        return std::nullopt;
    }
    return m_qemu.Output().substr(from, end - from);
}

// U-Boot's time-outs in what "tftpboot" printed: each is a "T " among its
// progress marks ('#'), after "Loading:" or at the start of a line.
int CountTimeouts(const std::string& output) {
    int count = 0;
    for (std::size_t at = output.find("T "); at != std::string::npos;
         at = output.find("T ", at + 1)) {
        const char before = at == 0 ? '\n' : output[at - 1];
        count += (before == '\n' || before == ' ' || before == '\t' || before == '#') ? 1 : 0;
    }
    return count;
}

// The speed "tftpboot" printed ("2.5 MiB/s"), or empty.
std::string SpeedOf(const std::string& output) {
    // "iB/s" after "K" or "M", one space after the number.
    std::size_t unit = output.find("iB/s");
    if (unit == std::string::npos || unit < 3) {
        return "";
    }
    std::size_t start = output.find_last_of(" \t\n", unit - 3);
    start = start == std::string::npos ? 0 : start + 1;
    return output.substr(start, unit + 4 - start);
}

// The value "crc32" printed after its "==> ", or nothing.
std::optional<uint32_t> ChecksumOf(const std::string& output) {
    std::size_t arrow = output.find("==> ");
    if (arrow == std::string::npos) {
        return std::nullopt;
    }
    char* end = nullptr;
    const char* digits = output.c_str() + arrow + 4;
    unsigned long value = std::strtoul(digits, &end, 16);
    if (end == digits) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

// The options of an "Options accepted: blksize 1468, timeout 5" log line by
// name; nothing when the program logged no such line.
std::optional<std::map<std::string, std::string>> AcceptedOptions(
    const std::vector<std::string>& log) {
    const std::string prefix = LogText(IDS_OPTIONS_ACCEPTED, std::string("")).value_or("?");
    for (const std::string& line : log) {
        if (line.rfind(prefix, 0) != 0) {
            continue;
        }
        std::map<std::string, std::string> options;
        std::istringstream items(line.substr(prefix.size()));
        std::string item;
        while (std::getline(items, item, ',')) {
            std::istringstream words(item);
            std::string name, value;
            words >> name >> value;
            options[name] = value;
        }
        return options;
    }
    return std::nullopt;
}

const char kE1000[] = "e1000,netdev=n0,romfile=";
const char kVirtio[] = "virtio-net-device,netdev=n0";

constexpr std::size_t kFileSize = 4000000;
const char kFileName[] = "image.bin";

// A board booted to U-Boot's prompt with its network set up, and the program
// serving kFileName (kFileSize random bytes) from its directory. On a
// failure the whole console and the program's log are printed.
class CUbootFixture {
  protected:
    // Starts the program with `ini` as its lanfeed.ini (none when empty), boots
    // the board with `card` and types the network settings and `settings`.
    void BootBoard(const char* szCard, const std::string& ini,
                   const std::vector<std::string>& settings) {
        m_qemu = FindInPath("qemu-system-aarch64");
        if (m_qemu.empty()) {
            GTEST_SKIP() << "qemu-system-aarch64 is not installed (package qemu-system-arm)";
        }
        if (!std::filesystem::exists(kUbootImage)) {
            GTEST_SKIP() << kUbootImage << " is missing (package u-boot-qemu)";
        }
        if (!ini.empty()) {
            m_server.Put("lanfeed.ini", ini);
        }
        m_server.Put(kFileName, m_content);
        ASSERT_TRUE(m_server.Start()) << "port 69 never opened";
        std::string why;
        ASSERT_TRUE(m_console.Boot(m_qemu, szCard, &why)) << why;
        std::vector<std::string> lines = {"setenv ipaddr 10.0.2.15", "setenv netmask 255.255.255.0",
                                          "setenv gatewayip 10.0.2.2",
                                          // Not 10.0.2.2: QEMU answers TFTP there itself.
                                          "setenv serverip 127.0.0.1"};
        lines.insert(lines.end(), settings.begin(), settings.end());
        for (const std::string& line : lines) {
            ASSERT_TRUE(m_console.Command(line, kCommandMs)) << line << ": no prompt";
        }
    }

    void PrintWhenFailed() {
        if (!testing::Test::HasFailure()) {
            return;
        }
        std::printf("---- U-Boot's console ----\n%s\n---- end of U-Boot's console ----\n",
                    m_console.Output().c_str());
        // The program writes its log file in batches: all of it is there
        // once the program has ended.
        m_server.Program().Stop();
        std::printf("---- the program's log ----\n%s---- end of the program's log ----\n",
                    m_server.Program().ReadLog().c_str());
    }

    const std::string m_content = MakeContent(kFileSize, 7);
    std::string m_qemu;
    CTftpServer m_server;
    // After the server, so that QEMU ends first.
    CUbootConsole m_console;
};

struct CFetchCase {
    const char* szName;
    const char* szCard;  // QEMU's -device for the board's network card
    bool bOptions;       // the program answers request options
    int blockSize;       // tftpblocksize; 0 leaves U-Boot's own choice
    int windowSize;      // tftpwindowsize; 0 leaves it unset: one block per ACK
};

void PrintTo(const CFetchCase& test, std::ostream* out) {
    *out << test.szName;
}

const CFetchCase kFetchCases[] = {
    // U-Boot's own request: blksize 1468 and timeout 5, no window, so one
    // block per ACK.
    {"e1000_lock_step", kE1000, true, 0, 0},
    // No OACK: U-Boot falls back to 512-byte blocks.
    {"e1000_options_off", kE1000, false, 0, 0},
    // The card takes about two frames at once: windows of every size lose
    // blocks, and the sending must learn how much it can take.
    {"e1000_window_8", kE1000, true, 1468, 8},
    {"e1000_window_16", kE1000, true, 1468, 16},
    {"e1000_window_64", kE1000, true, 1468, 64},
    // The driver takes up to 32 frames between two of its own sends and then
    // stops receiving for good; 16 leave it room even on a loaded machine
    // (32 went through at full speed alone, and stalled for good once under
    // the load of a parallel test run).
    {"virtio_window_16", kVirtio, true, 1468, 16},
};

class TftpUbootFetch : public testing::TestWithParam<CFetchCase>, protected CUbootFixture {
  protected:
    void SetUp() override {
        const CFetchCase& test = GetParam();
        std::vector<std::string> settings;
        if (test.blockSize) {
            settings.push_back("setenv tftpblocksize " + std::to_string(test.blockSize));
        }
        if (test.windowSize) {
            settings.push_back("setenv tftpwindowsize " + std::to_string(test.windowSize));
        }
        BootBoard(test.szCard, test.bOptions ? "[tftp]\noptions=1\n" : "", settings);
    }
    void TearDown() override { PrintWhenFailed(); }
};

TEST_P(TftpUbootFetch, tftpboot_loads_the_file_whole_without_stalling) {
    const CFetchCase& test = GetParam();
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::string> fetch =
        m_console.Command(std::string("tftpboot ") + kLoadAddress + " " + kFileName, kFetchMs);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    ASSERT_TRUE(fetch) << "tftpboot did not end within " << kFetchMs / 1000 << " s";
    const int timeouts = CountTimeouts(*fetch);
    const std::string speed = SpeedOf(*fetch);
    RecordProperty("fetch_ms", static_cast<int>(ms));
    RecordProperty("uboot_speed", speed);
    RecordProperty("uboot_timeouts", timeouts);
    std::printf("[ U-Boot   ] %s: %zu bytes in %lld ms, U-Boot says %s, %d time-out(s)\n",
                test.szName, kFileSize, static_cast<long long>(ms), speed.c_str(), timeouts);
    EXPECT_NE(fetch->find("Bytes transferred = " + std::to_string(kFileSize) + " "),
              std::string::npos);
    EXPECT_LE(timeouts, 1) << "U-Boot waited in vain for blocks";

    std::optional<std::string> crc =
        m_console.Command(std::string("crc32 ") + kLoadAddress + " ${filesize}", kChecksumMs);
    ASSERT_TRUE(crc) << "crc32 did not end";
    std::optional<uint32_t> checksum = ChecksumOf(*crc);
    ASSERT_TRUE(checksum) << *crc;
    EXPECT_EQ(*checksum, Crc32(m_content)) << "the loaded bytes differ from the file";

    auto log = m_server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, m_server.Program().PathOf(kFileName))), 1)
        << "U-Boot had to ask more than once";
    auto accepted = AcceptedOptions(log);
    if (!test.bOptions) {
        EXPECT_FALSE(accepted) << "options answered while switched off";
        return;
    }
    ASSERT_TRUE(accepted) << "no OACK to U-Boot's options";
    EXPECT_EQ((*accepted)["blksize"], std::to_string(test.blockSize ? test.blockSize : 1468));
    EXPECT_EQ((*accepted)["timeout"], "5");
    if (test.windowSize) {
        EXPECT_EQ((*accepted)["windowsize"], std::to_string(test.windowSize));
    } else {
        EXPECT_EQ(accepted->count("windowsize"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Qemu, TftpUbootFetch, testing::ValuesIn(kFetchCases),
                         [](const testing::TestParamInfo<CFetchCase>& param) {
                             return std::string(param.param.szName);
                         });

// Requests U-Boot must not repeat: with netretry=yes it asks again after any
// ERROR but 1 (File not found) and 2 (Access violation), for ever.
struct CRefusalCase {
    const char* szName;
    const char* szFile;  // what tftpboot asks for
    int code;            // the ERROR code U-Boot must get
};

void PrintTo(const CRefusalCase& test, std::ostream* out) {
    *out << test.szName;
}

const CRefusalCase kRefusalCases[] = {
    {"missing_file", "absent.bin", 1},
    {"name_outside_the_folder", "../image.bin", 2},
};

class TftpUbootRefusal : public testing::TestWithParam<CRefusalCase>, protected CUbootFixture {
  protected:
    void SetUp() override {
        BootBoard(kE1000, "[tftp]\noptions=1\nerrorcodes=rfc\n", {"setenv netretry yes"});
    }
    void TearDown() override { PrintWhenFailed(); }
};

TEST_P(TftpUbootRefusal, tftpboot_stops_at_the_error_without_asking_again) {
    const CRefusalCase& test = GetParam();
    std::optional<std::string> fetch = m_console.Command(
        std::string("tftpboot ") + kLoadAddress + " " + test.szFile, kFetchMs, "Starting again");
    ASSERT_TRUE(fetch) << "U-Boot started again (or never ended)";
    EXPECT_NE(fetch->find("TFTP error: '"), std::string::npos);
    EXPECT_NE(fetch->find("' (" + std::to_string(test.code) + ")"), std::string::npos);
    EXPECT_NE(fetch->find("Not retrying"), std::string::npos);
    EXPECT_EQ(fetch->find("Bytes transferred"), std::string::npos);
    EXPECT_EQ(CountTimeouts(*fetch), 0);
}

INSTANTIATE_TEST_SUITE_P(Qemu, TftpUbootRefusal, testing::ValuesIn(kRefusalCases),
                         [](const testing::TestParamInfo<CRefusalCase>& param) {
                             return std::string(param.param.szName);
                         });

}  // namespace
