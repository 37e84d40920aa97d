// IPv6 through the listener and its transfer threads in the test process,
// without Qt, so that the Windows build runs it under Wine too: with the
// switch on, a device on ::1 fetches in lock step and with options and a
// window, and puts a file, byte for byte, and the lines name it "::1"; the
// switch turned off closes the IPv6 port while IPv4 serves on, and turned on
// again opens it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lang/resource_ids.h"
#include "platform/res_library.h"
#include "platform/res_strings.h"
#include "platform/service_app.h"
#include "platform/thread_handle.h"
#include "platform/udp_socket.h"
#include "tests/support/private_network.h"
#include "tests/support/store_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_content.h"
#include "tests/support/test_service_app.h"
#include "tests/support/udp_peer.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_listener.h"
#include "tftp/tftp_switches.h"

// Never closed: the handle goes with the process (see tftp_threads_test).
CThreadHandle* g_ipv6ListenerHandle = nullptr;

namespace {

using namespace std::chrono_literals;

int ListenerEntry(void* app) {
    return TftpListenThread(static_cast<CServiceApp*>(app));
}

// A request of `opcode` for `name`, in octet mode, with `options` (name,
// value, name, value ...).
Bytes Request(uint8_t opcode, const std::string& name,
              const std::vector<std::string>& options = {}) {
    std::string text =
        std::string("\0", 1) + static_cast<char>(opcode) + name + '\0' + "octet" + '\0';
    for (const std::string& option : options) {
        text += option + '\0';
    }
    return Bytes(text.begin(), text.end());
}

Bytes Ack(uint16_t block) {
    return {0, 4, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
}

uint16_t BlockOf(const Bytes& datagram) {
    return static_cast<uint16_t>((datagram[2] << 8) | datagram[3]);
}

// Fetches `name` from `device` with blocks of `blockSize` and windows of
// `window` (both as options unless 512 and 1), acknowledging each window's
// last block. Returns the bytes, or "!" and what went wrong.
std::string Fetch(const CUdpPeer& device, const std::string& name, int blockSize, int window) {
    std::vector<std::string> options;
    if (blockSize != 512 || window != 1) {
        options = {"blksize", std::to_string(blockSize), "windowsize", std::to_string(window)};
    }
    if (!device.Send(Request(1, name, options))) {
        return "!send";
    }
    Bytes datagram;
    uint16_t port = 0;
    if (!options.empty()) {
        if (!device.Receive(&datagram, &port, 10000) || datagram.size() < 2 || datagram[1] != 6) {
            return "!no OACK";
        }
        device.Send(Ack(0), port);
    }
    std::string content;
    uint16_t expected = 1;
    for (;;) {
        if (!device.Receive(&datagram, &port, 10000)) {
            return "!no DATA " + std::to_string(expected);
        }
        if (datagram.size() < 4 || datagram[1] != 3) {
            return "!not DATA " + std::to_string(expected);
        }
        if (BlockOf(datagram) != expected) {
            continue;
        }
        content.append(datagram.begin() + 4, datagram.end());
        const bool bLast = datagram.size() < 4 + static_cast<std::size_t>(blockSize);
        if (bLast || expected % window == 0) {
            device.Send(Ack(expected), port);
        }
        if (bLast) {
            return content;
        }
        ++expected;
    }
}

// Puts `content` as `name` from `device` in lock step with 512-byte blocks.
// Returns "" when the last block was acknowledged, else what went wrong.
std::string Put(const CUdpPeer& device, const std::string& name, const std::string& content) {
    if (!device.Send(Request(2, name))) {
        return "send";
    }
    uint16_t port = 0;
    for (uint16_t block = 0;; ++block) {
        Bytes reply;
        if (!device.Receive(&reply, &port, 10000)) {
            return "no ACK " + std::to_string(block);
        }
        if (reply != Ack(block)) {
            return "not ACK " + std::to_string(block);
        }
        const std::size_t start = static_cast<std::size_t>(block) * 512;
        if (block > 0 && content.size() - (start - 512) < 512) {
            return "";
        }
        const std::size_t length = std::min<std::size_t>(512, content.size() - start);
        Bytes data(4 + length);
        data[1] = 3;
        data[2] = static_cast<uint8_t>((block + 1) >> 8);
        data[3] = static_cast<uint8_t>(block + 1);
        std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(start), length, data.begin() + 4);
        if (!device.Send(data, port)) {
            return "send DATA";
        }
    }
}

// True when a request from `localAddress` ("::1" or "127.0.0.1") gets an
// answer of any kind within `timeoutMs`.
bool Answers(const char* localAddress, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        CUdpPeer probe(69, localAddress);
        Bytes reply;
        probe.Send(Request(1, "no such file"));
        if (probe.Receive(&reply, nullptr, 100)) {
            return true;
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// True when no socket holds port 69 for IPv6: one of the test's own can take it.
bool Ipv6PortIsFree() {
    CSocket sock;
    return OpenUdpPort6(69, 0, &sock) == 0;
}

// The text of `id` up to its first argument.
std::string TextBeforeArgument(uint32_t id) {
    const char* text = LoadResString(id);
    return std::string(text, std::strcspn(text, "%"));
}

int CountContaining(const std::vector<std::string>& rows, const std::string& text) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](const std::string& row) {
        return row.find(text) != std::string::npos;
    }));
}

class TftpIpv6Threads : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(HasPrivateNetwork()) << "the listener needs a port 69 of its own";
        m_library = LoadResLibrary(LANFEED_LANG_LIBRARY);
        ASSERT_NE(m_library, nullptr);
        SetResStrings(GetResTable(m_library));
        g_bServeIpv6 = true;
        m_listener = g_ipv6ListenerHandle = StartThread(ListenerEntry, &m_app);
        ASSERT_NE(m_listener, nullptr);
        ASSERT_TRUE(Answers("127.0.0.1", 10000)) << "port 69 never answered over IPv4";
        ASSERT_TRUE(Answers("::1", 10000)) << "port 69 never answered over IPv6";
        // After the listener's start, which serves the program's folder.
        ASSERT_TRUE(SetServeDir(m_dir.Path().c_str()));
    }
    void TearDown() override {
        g_bServeIpv6 = false;
        g_bAcceptUploads = false;
        g_bAnswerTftpOptions = false;
        m_app.m_bStop = 1;
        EXPECT_TRUE(WaitForThread(m_listener, 10000)) << "the listener did not end";
        FreeResLibrary(m_library);
    }

    CTempDir m_dir;
    CTestServiceApp m_app;
    HRESMODULE m_library = nullptr;
    CThreadHandle* m_listener = nullptr;
};

}  // namespace

TEST_F(TftpIpv6Threads, a_device_on_loopback_fetches_and_puts_byte_for_byte) {
    g_bAnswerTftpOptions = true;
    g_bAcceptUploads = true;
    const std::string image = MakeContent(300 * 1024 + 77, 3);
    const std::string small = MakeContent(700, 4);
    m_dir.WriteFile("image.bin", image);
    m_dir.WriteFile("small.bin", small);
    const struct {
        const char* what;
        const char* name;
        int blockSize;
        int window;
        const std::string& content;
    } fetches[] = {
        {"lock step", "small.bin", 512, 1, small},
        {"lock step, many blocks", "image.bin", 512, 1, image},
        {"blocks of 1468 in windows of 16", "image.bin", 1468, 16, image},
        {"blocks of 8192 in windows of 4", "image.bin", 8192, 4, image},
    };
    for (const auto& fetch : fetches) {
        SCOPED_TRACE(fetch.what);
        CUdpPeer device(69, "::1");
        ASSERT_NE(device.Port(), 0) << "no IPv6 socket on ::1";
        const std::string got = Fetch(device, fetch.name, fetch.blockSize, fetch.window);
        EXPECT_EQ(got.size(), fetch.content.size()) << got.substr(0, 40);
        EXPECT_TRUE(got == fetch.content);
    }

    const std::string upload = MakeContent(5 * 512 + 11, 5);
    {
        CUdpPeer device(69, "::1");
        EXPECT_EQ(Put(device, "up.bin", upload), "");
    }
    // The file is renamed into place once its last block is in.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (m_dir.ReadFile("up.bin") != upload && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(m_dir.ReadFile("up.bin") == upload) << "the upload over IPv6";

    const std::vector<std::string> rows = StoreRows(m_app.m_store);
    EXPECT_GE(CountContaining(rows, TextBeforeArgument(IDS_REQUEST_TAKEN) + "::1"), 4);
    EXPECT_GE(CountContaining(rows, TextBeforeArgument(IDS_UPLOAD_REQUEST) + "::1 "), 1);
}

TEST_F(TftpIpv6Threads, the_switch_closes_and_opens_the_ipv6_port_while_ipv4_serves_on) {
    const std::string content = MakeContent(2000, 6);
    m_dir.WriteFile("boot.bin", content);
    EXPECT_FALSE(Ipv6PortIsFree()) << "the listener holds [::]:69";

    g_bServeIpv6 = false;
    bool bFreed = false;
    for (int i = 0; i < 40 && !bFreed; ++i) {
        std::this_thread::sleep_for(50ms);
        bFreed = Ipv6PortIsFree();
    }
    EXPECT_TRUE(bFreed) << "[::]:69 still held 2 s after the switch went off";
    {
        CUdpPeer device(69, "127.0.0.1");
        EXPECT_TRUE(Fetch(device, "boot.bin", 512, 1) == content) << "IPv4 while IPv6 is off";
    }

    g_bServeIpv6 = true;
    EXPECT_TRUE(Answers("::1", 2000)) << "no answer on ::1 2 s after the switch went on";
    CUdpPeer device(69, "::1");
    EXPECT_TRUE(Fetch(device, "boot.bin", 512, 1) == content) << "IPv6 switched on again";
}
