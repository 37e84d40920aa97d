// Uploads through the listener and its transfer threads in the test process,
// on the platform's own sockets and files (under Wine for the Windows build):
// a stop in the middle of uploads leaves no file and logs an end for each,
// and no request, in any letter case or by a short alias, reaches an upload's
// temporary file, whether uploads are on or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lang/resource_ids.h"
#include "platform/res_library.h"
#include "platform/res_strings.h"
#include "platform/service_app.h"
#include "platform/thread_handle.h"
#include "platform/upload_file.h"
#include "platform/windows_names.h"
#include "tests/support/private_network.h"
#include "tests/support/short_name.h"
#include "tests/support/store_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_service_app.h"
#include "tests/support/udp_peer.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_listener.h"
#include "tftp/tftp_switches.h"

// Thread handles are never closed: they go with the process.
CThreadHandle* g_uploadListenerHandle = nullptr;

namespace {

using namespace std::chrono_literals;

int ListenerEntry(void* app) {
    return TftpListenThread(static_cast<CServiceApp*>(app));
}

Bytes Request(uint8_t opcode, const std::string& name) {
    std::string text =
        std::string("\0", 1) + static_cast<char>(opcode) + name + '\0' + "octet" + '\0';
    return Bytes(text.begin(), text.end());
}

Bytes Ack(uint16_t block) {
    return {0, 4, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
}

Bytes Data(uint16_t block, std::size_t length, char fill) {
    Bytes data(4 + length, static_cast<uint8_t>(fill));
    data[0] = 0;
    data[1] = 3;
    data[2] = static_cast<uint8_t>(block >> 8);
    data[3] = static_cast<uint8_t>(block);
    return data;
}

const Bytes kAccessViolation = [] {
    std::string text("\0\5\0\2Access violation\0", 21);
    return Bytes(text.begin(), text.end());
}();

std::string Text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

int CountContaining(const std::vector<std::string>& rows, const std::string& text) {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](const std::string& row) {
        return row.find(text) != std::string::npos;
    }));
}

// The line of string `id` (a format with one text, the path) for `path`.
std::string Format(uint32_t id, const std::string& path) {
    char line[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(line, sizeof line, LoadResString(id), path.c_str());
#pragma GCC diagnostic pop
    return line;
}

// The names in `dir`, subfolders not looked into.
std::vector<std::string> NamesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class TftpUploadThreads : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(HasPrivateNetwork()) << "the listener needs a port 69 of its own";
        m_library = LoadResLibrary(LANFEED_LANG_LIBRARY);
        ASSERT_NE(m_library, nullptr);
        SetResStrings(GetResTable(m_library));
        m_listener = g_uploadListenerHandle = StartThread(ListenerEntry, &m_app);
        ASSERT_NE(m_listener, nullptr);
        auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            CUdpPeer probe(69);
            Bytes reply;
            probe.Send(Request(1, "no such file"));
            if (probe.Receive(&reply, nullptr, 100)) {
                break;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "port 69 never answered";
        }
        // After the listener's start, which serves the program's folder.
        ASSERT_TRUE(SetServeDir(m_dir.Path().c_str()));
        // As the lines show it: with the system's own separator at its end.
        char szServed[kMaxPath];
        CopyServeDir(szServed);
        m_served = szServed;
    }
    void TearDown() override {
        g_bAcceptUploads = false;
        m_app.m_bStop = 1;
        EXPECT_TRUE(WaitForThread(m_listener, 10000)) << "the listener did not end";
        FreeResLibrary(m_library);
    }

    CTempDir m_dir;
    std::string m_served;  // m_dir as the served folder
    CTestServiceApp m_app;
    HRESMODULE m_library = nullptr;
    CThreadHandle* m_listener = nullptr;
};

// Uploads whose devices are in the middle of sending, and uploads still
// waiting for their DATA 1, when the program stops: the stop breaks off the
// threads' waits (the devices stay silent, with reply waits far longer than
// the stop), no file is left under any name, and each upload logs its end.
TEST_F(TftpUploadThreads, a_stop_in_the_middle_of_uploads_leaves_nothing_and_logs_each_end) {
    g_bAcceptUploads = true;
    struct CDevice {
        std::string name;
        int blocksSent;  // 0: waiting for DATA 1
        std::unique_ptr<CUdpPeer> peer;
        uint16_t port = 0;
    };
    std::vector<CDevice> devices;
    for (const auto& [name, blocks] : {std::pair<const char*, int>{"running-1.bin", 1},
                                       {"running-3.bin", 3},
                                       {"running-5.bin", 5},
                                       {"pending-a.bin", 0},
                                       {"pending-b.bin", 0}}) {
        devices.push_back({name, blocks, std::make_unique<CUdpPeer>(69)});
    }
    for (CDevice& device : devices) {
        SCOPED_TRACE(device.name);
        ASSERT_TRUE(device.peer->Send(Request(2, device.name)));
        Bytes reply;
        ASSERT_TRUE(device.peer->Receive(&reply, &device.port, 5000));
        ASSERT_EQ(reply, Ack(0));
        for (int block = 1; block <= device.blocksSent; ++block) {
            device.peer->Send(Data(static_cast<uint16_t>(block), 512, 'u'), device.port);
            ASSERT_TRUE(device.peer->Receive(&reply, nullptr, 5000));
            ASSERT_EQ(reply, Ack(static_cast<uint16_t>(block)));
        }
    }
    m_app.m_bStop = 1;
    ASSERT_TRUE(WaitForThread(m_listener, 10000)) << "the stop waited for the devices";
    EXPECT_EQ(NamesIn(m_dir.Path()), std::vector<std::string>{})
        << "neither a file nor a temporary file is left";
    std::vector<std::string> rows = StoreRows(m_app.m_store);
    for (const CDevice& device : devices) {
        EXPECT_EQ(CountContaining(rows, Format(IDS_UPLOAD_STOPPED, m_served + device.name)), 1)
            << device.name;
        EXPECT_EQ(CountContaining(rows, Format(IDS_UPLOAD_TIMED_OUT, m_served + device.name)), 0)
            << device.name;
    }
}

// A leftover of an upload (a stop that could not wait, a crash) lies in the
// served folder. Read and write requests for it, in any letter case of the
// prefix and, where the system makes one, by its 8.3 short alias, are access
// violations, with uploads off and on; the leftover is never sent nor
// replaced.
TEST_F(TftpUploadThreads, no_request_reaches_a_temporary_file_by_any_spelling) {
    const std::string leftover = std::string(kUploadTempPrefix) + "4242-0-77";
    const std::string secret = "half of an upload";
    m_dir.WriteFile(leftover, secret);
    std::vector<std::string> names = {leftover, ".LANFEED-UPLOAD-4242-0-77",
                                      ".Lanfeed-Upload-4242-0-77", "sub/.lanFEED-upload-1"};
    const std::string alias = ShortNameOf(m_dir.Path() + leftover);
    if (!alias.empty()) {
        names.push_back(alias);
    }
    m_dir.WriteFile("sub/.lanFEED-upload-1", secret);
    for (bool bUploads : {false, true}) {
        g_bAcceptUploads = bUploads;
        for (uint8_t opcode : {uint8_t{1}, uint8_t{2}}) {
            for (const std::string& name : names) {
                SCOPED_TRACE((opcode == 1 ? "read " : "write ") + name +
                             (bUploads ? ", uploads on" : ", uploads off"));
                CUdpPeer peer(69);
                ASSERT_TRUE(peer.Send(Request(opcode, name)));
                Bytes reply;
                ASSERT_TRUE(peer.Receive(&reply, nullptr, 5000)) << "no answer";
                EXPECT_EQ(Text(reply), Text(kAccessViolation));
            }
        }
    }
    EXPECT_EQ(m_dir.ReadFile(leftover), secret);
    EXPECT_EQ(NamesIn(m_dir.Path()), (std::vector<std::string>{leftover, "sub"}));
    if (kWindowsNameRules) {
        EXPECT_FALSE(alias.empty()) << "Windows gives the long name a short alias";
    }
}

}  // namespace
