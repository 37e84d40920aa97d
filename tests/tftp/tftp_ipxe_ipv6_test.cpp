// A real boot loader fetching over IPv6: Debian's iPXE ROM for QEMU's e1000
// card, in a PC booted by QEMU in this test's own network namespace, runs a
// script that configures IPv6 and fetches a file from the real program with
// "imgfetch tftp://[fec0:1::1]/...".
//
// The script itself comes over IPv4 from QEMU's own TFTP server (10.0.2.2,
// the netdev's tftp= folder), as the boot file QEMU's DHCP names. QEMU's
// user network advertises the prefix fec0::/64 and forwards the guest's UDP
// to addresses outside it through sockets of the host, so the program sees
// the requests on port 69 of fec0:1::1, an address this test gives its
// namespace's loopback. It must be a site-local address: iPXE picks a route
// only where its source address has at least the scope of the destination,
// and the one address QEMU's advertisement gives it is site-local (fec0::),
// so a unique local destination such as fd00::1 never leaves the guest (no
// datagram, not even a neighbour solicitation).
//
// The iPXE build has no sha1sum command: the bytes are checked as they
// reached the guest's card, from QEMU's dump of the card's frames, beside
// iPXE's own "imgstat" size and the program's log.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lang/resource_ids.h"
#include "tests/tftp/qemu_console.h"
#include "tests/tftp/tftp_peer.h"

namespace {

const char kRom[] = "/usr/lib/ipxe/qemu/pxe-e1000.rom";
// Carries the BIOS's text screen to the serial console, where iPXE prints.
const char kSerialTextRom[] = "/usr/share/qemu/sgabios.bin";
const char kServerAddress[] = "fec0:1::1";
const char kFileName[] = "image.bin";
constexpr std::size_t kFileSize = 1000000;
const char kDone[] = "IPXE-FETCH-DONE";
const char kFailed[] = "IPXE-FETCH-FAILED";

// From QEMU's start to the script's last line, on an emulated CPU.
constexpr int kRunMs = 90000;

// The script QEMU's TFTP server hands iPXE as its boot file.
std::string Script() {
    const std::string url = std::string("tftp://[") + kServerAddress + "]/" + kFileName;
    return std::string("#!ipxe\n") +
           "ifconf -c ipv6 net0\n"
           "route\n"
           "imgfetch " +
           url + " || goto failed\n" + "imgstat\n" + "echo " + kDone + "\n" + "exit\n" +
           ":failed\n" + "echo " + kFailed + "\n";
}

// The UDP sockets listening on port 69, as `ss` lists them.
bool Ipv6PortOpen() {
    int status = 0;
    return RunClient("ss -Hnuln 'sport = :69'", &status, 10000).find("[::]:69") !=
           std::string::npos;
}

uint16_t Read16(const std::string& bytes, std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) << 8 |
                                 static_cast<uint8_t>(bytes[at + 1]));
}

uint32_t ReadLittle32(const std::string& bytes, std::size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// The file as it reached the guest's card: the payloads of the TFTP DATA
// blocks in QEMU's dump (pcap, Ethernet frames) that came over IPv6 and UDP
// from `server` and not from port 69, in block order, each block once.
// Nothing when the dump cannot be read or a block is missing.
std::optional<std::string> DataBlocksReceived(const std::string& pcapPath,
                                              const std::string& server) {
    std::ifstream in(pcapPath, std::ios::binary);
    const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (dump.size() < 24 || ReadLittle32(dump, 0) != 0xA1B2C3D4u || ReadLittle32(dump, 20) != 1) {
        return std::nullopt;
    }
    std::string content;
    uint16_t last = 0;
    for (std::size_t at = 24; at + 16 <= dump.size();) {
        const std::size_t length = ReadLittle32(dump, at + 8);
        const std::size_t frame = at + 16;
        at = frame + length;
        if (at > dump.size()) {
            break;
        }
        // Ethernet (14), IPv6 (40) with UDP as its next header, UDP (8),
        // then the TFTP opcode and block number.
        constexpr std::size_t kIp = 14, kUdp = kIp + 40, kTftp = kUdp + 8;
        if (length < kTftp + 4 || Read16(dump, frame + 12) != 0x86DD ||
            static_cast<uint8_t>(dump[frame + kIp + 6]) != 17 ||
            dump.compare(frame + kIp + 8, 16, server) != 0 || Read16(dump, frame + kUdp) == 69 ||
            Read16(dump, frame + kTftp) != 3) {
            continue;
        }
        const uint16_t block = Read16(dump, frame + kTftp + 2);
        if (block == last) {
            continue;  // sent again
        }
        if (block != static_cast<uint16_t>(last + 1)) {
            return std::nullopt;
        }
        last = block;
        const std::size_t udpLength = Read16(dump, frame + kUdp + 4);
        content.append(dump, frame + kTftp + 4, udpLength - 8 - 4);
    }
    return content;
}

struct CIpxeCase {
    const char* szName;
    bool bOptions;  // the program answers iPXE's blksize and tsize
};

void PrintTo(const CIpxeCase& test, std::ostream* out) {
    *out << test.szName;
}

const CIpxeCase kIpxeCases[] = {
    {"options_on", true},
    // No OACK: iPXE falls back to 512-byte blocks.
    {"options_off", false},
};

class TftpIpxeIpv6 : public testing::TestWithParam<CIpxeCase> {
  protected:
    void TearDown() override {
        if (!HasFailure()) {
            return;
        }
        std::printf("---- iPXE's console ----\n%s\n---- end of iPXE's console ----\n",
                    m_console.Output().c_str());
        m_server.Program().Stop();
        std::printf("---- the program's log ----\n%s---- end of the program's log ----\n",
                    m_server.Program().ReadLog().c_str());
    }

    const std::string m_content = MakeContent(kFileSize, 11);
    CTftpServer m_server;
    // After the server, so that QEMU ends first.
    CQemuConsole m_console;
};

TEST_P(TftpIpxeIpv6, imgfetch_over_ipv6_gets_the_file_whole) {
    const CIpxeCase& test = GetParam();
    const std::string qemu = FindInPath("qemu-system-x86_64");
    if (qemu.empty()) {
        GTEST_SKIP() << "qemu-system-x86_64 is not installed (package qemu-system-x86)";
    }
    for (const char* file : {kRom, kSerialTextRom}) {
        if (!std::filesystem::exists(file)) {
            GTEST_SKIP() << file << " is missing (packages ipxe-qemu, qemu-system-data)";
        }
    }
    int status = 0;
    std::string output =
        RunClient(std::string("ip -6 addr replace ") + kServerAddress + "/128 dev lo", &status);
    ASSERT_EQ(status, 0) << output;

    m_server.Put("lanfeed.ini",
                 std::string("[tftp]\nipv6=1\n") + (test.bOptions ? "options=1\n" : ""));
    m_server.Put(kFileName, m_content);
    m_server.Put("qemu_tftp/boot.ipxe", Script());
    ASSERT_TRUE(m_server.Start()) << "port 69 never opened";
    for (int i = 0; i < 100 && !Ipv6PortOpen(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(Ipv6PortOpen()) << "the IPv6 port never opened";

    const std::string dir = m_server.Program().Dir();
    const std::string dump = dir + "guest.pcap";
    std::string why;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        m_console.Start({qemu,          "-accel",
                         "tcg",         "-m",
                         "128",         "-display",
                         "none",        "-serial",
                         "stdio",       "-no-reboot",
                         "-option-rom", kSerialTextRom,
                         "-boot",       "n",
                         "-netdev",     "user,id=n0,tftp=" + dir + "qemu_tftp,bootfile=boot.ipxe",
                         "-device",     std::string("e1000,netdev=n0,romfile=") + kRom,
                         "-object",     "filter-dump,id=dump0,netdev=n0,file=" + dump},
                        &why))
        << why;
    std::size_t found = 0;
    const std::size_t end = m_console.WaitFor({kDone, kFailed}, 0, kRunMs, &found);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    ASSERT_NE(end, std::string::npos) << "the script never ended";
    ASSERT_EQ(found, 0u) << "imgfetch failed";
    std::printf("[ iPXE     ] %s: booted and fetched %zu bytes over IPv6 in %lld ms\n", test.szName,
                kFileSize, static_cast<long long>(ms));
    const std::string& console = m_console.Output();
    EXPECT_NE(console.find(std::string(kFileName) + " : " + std::to_string(kFileSize) + " bytes"),
              std::string::npos)
        << "imgstat shows another size";

    in6_addr server{};
    ASSERT_EQ(inet_pton(AF_INET6, kServerAddress, &server), 1);
    std::optional<std::string> received = DataBlocksReceived(
        dump, std::string(reinterpret_cast<const char*>(&server), sizeof server));
    ASSERT_TRUE(received) << "no whole run of DATA blocks in QEMU's dump of the card";
    EXPECT_EQ(received->size(), kFileSize);
    EXPECT_TRUE(*received == m_content) << "the bytes that reached the guest differ from the file";

    auto log = m_server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, LogText(IDS_REQUEST_TAKEN, std::string(kServerAddress))), 1)
        << "iPXE had to ask more than once, or the log names another requester";
    EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, m_server.Program().PathOf(kFileName))), 1);
    const auto accepted = LogText(IDS_OPTIONS_ACCEPTED, std::string(""));
    bool optionsLine = false;
    for (const std::string& line : log) {
        optionsLine = optionsLine || (accepted && line.rfind(*accepted, 0) == 0);
    }
    EXPECT_EQ(optionsLine, test.bOptions);
}

INSTANTIATE_TEST_SUITE_P(Qemu, TftpIpxeIpv6, testing::ValuesIn(kIpxeCases),
                         [](const testing::TestParamInfo<CIpxeCase>& param) {
                             return std::string(param.param.szName);
                         });

}  // namespace
