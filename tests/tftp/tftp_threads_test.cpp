// The services' threads in the test process, without Qt: the TFTP listener and
// its transfer threads against the served directory changing under them, the
// stop flag, and many threads logging under the log lock. The core-only build
// runs these under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/res_library.h"
#include "platform/res_strings.h"
#include "platform/service_app.h"
#include "platform/thread_handle.h"
#include "platform/windows_names.h"
#include "tests/support/log_messages.h"
#include "tests/support/private_network.h"
#include "tests/support/store_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_service_app.h"
#include "tests/support/udp_peer.h"
#include "tests/tftp/windows_name_cases.h"
#include "tftp/tftp_switches.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_listener.h"

// Thread handles are never closed: they go with the process, kept here where
// neither the optimizer nor a destructor at exit lets go of them.
CThreadHandle* g_listenerHandle = nullptr;

namespace {

using namespace std::chrono_literals;

int ListenerEntry(void* app) {
    return TftpListenThread(static_cast<CServiceApp*>(app));
}

Bytes ReadRequest(const std::string& name) {
    // Opcode 1, the name, the mode, each text with its NUL.
    std::string text = std::string("\0\1", 2) + name + '\0' + "octet" + '\0';
    return Bytes(text.begin(), text.end());
}

Bytes Ack(uint16_t block) {
    return {0, 4, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
}

// Fetches `name` in lock step; returns the bytes, or "!" and what went wrong.
std::string Fetch(const std::string& name) {
    CUdpPeer peer(69);
    if (!peer.Send(ReadRequest(name))) {
        return "!send";
    }
    std::string content;
    for (uint16_t block = 1;; ++block) {
        Bytes datagram;
        uint16_t port = 0;
        if (!peer.Receive(&datagram, &port, 10000)) {
            return "!no DATA " + std::to_string(block);
        }
        if (datagram.size() < 4 || datagram[1] != 3 || datagram[3] != static_cast<uint8_t>(block)) {
            return "!not DATA " + std::to_string(block);
        }
        content.append(datagram.begin() + 4, datagram.end());
        if (!peer.Send(Ack(block), port)) {
            return "!ack";
        }
        if (datagram.size() < 516) {
            return content;
        }
    }
}

// Fetches `name` with the options blksize `blockSize` and windowsize
// `window`, acknowledging the last block of each window. With `bLoseOne`,
// the third window is thrown away the first time it comes, as if the network
// had lost it, so the server must send it again on its own timer. Returns
// the bytes, or "!" and what went wrong.
std::string FetchWindowed(const std::string& name, int blockSize, int window, bool bLoseOne) {
    CUdpPeer peer(69);
    const std::string size = std::to_string(blockSize);
    const std::string count = std::to_string(window);
    std::string text = std::string("\0\1", 2) + name + '\0' + "octet" + '\0' + "blksize" + '\0' +
                       size + '\0' + "windowsize" + '\0' + count + '\0';
    if (!peer.Send(Bytes(text.begin(), text.end()))) {
        return "!send";
    }
    Bytes datagram;
    uint16_t port = 0;
    if (!peer.Receive(&datagram, &port, 10000) || datagram.size() < 2 || datagram[1] != 6) {
        return "!no OACK";
    }
    peer.Send(Ack(0), port);
    std::string content;
    uint16_t expected = 1;
    int windowsDone = 0;
    bool bLost = false;
    for (;;) {
        if (!peer.Receive(&datagram, nullptr, 10000)) {
            return "!no DATA " + std::to_string(expected);
        }
        if (datagram.size() < 4 || datagram[1] != 3) {
            return "!not DATA";
        }
        uint16_t block = static_cast<uint16_t>((datagram[2] << 8) | datagram[3]);
        bool bInLostWindow = bLoseOne && !bLost && windowsDone == 2;
        if (bInLostWindow && (block - 1) % window == window - 1) {
            bLost = true;  // the whole window has gone by unseen
        }
        if (block != expected || bInLostWindow) {
            continue;
        }
        content.append(datagram.begin() + 4, datagram.end());
        ++expected;
        bool bLast = datagram.size() < 4 + static_cast<std::size_t>(blockSize);
        if (bLast || block % window == 0) {
            peer.Send(Ack(block), port);
            ++windowsDone;
        }
        if (bLast) {
            return content;
        }
    }
}

// Puts `content` as `name` in lock step with 512-byte blocks: the write
// request, then DATA n for each ACK n-1. With `stopAfter` > 0 the device
// sends an ERROR instead of DATA `stopAfter` + 1 and goes away. Returns "" when
// the last block was acknowledged, else what went wrong ("ERROR n" for an
// ERROR from the server).
std::string Put(const std::string& name, const std::string& content, int stopAfter = 0) {
    CUdpPeer peer(69);
    std::string text = std::string("\0\2", 2) + name + '\0' + "octet" + '\0';
    if (!peer.Send(Bytes(text.begin(), text.end()))) {
        return "send";
    }
    uint16_t port = 0;
    for (uint16_t block = 0;; ++block) {
        Bytes reply;
        if (!peer.Receive(&reply, &port, 10000)) {
            return "no ACK " + std::to_string(block);
        }
        if (reply.size() >= 4 && reply[1] == 5) {
            return "ERROR " + std::to_string((reply[2] << 8) | reply[3]);
        }
        if (reply != Ack(block)) {
            return "not ACK " + std::to_string(block);
        }
        std::size_t start = static_cast<std::size_t>(block) * 512;
        if (block > 0 && content.size() - (start - 512) < 512) {
            return "";  // the short block has been acknowledged
        }
        if (stopAfter > 0 && block == stopAfter) {
            std::string stop = std::string("\0\5\0\0", 4) + "stopped" + '\0';
            peer.Send(Bytes(stop.begin(), stop.end()), port);
            return "stopped";
        }
        std::size_t length = std::min<std::size_t>(512, content.size() - start);
        Bytes data(4 + length);
        data[1] = 3;
        data[2] = static_cast<uint8_t>((block + 1) >> 8);
        data[3] = static_cast<uint8_t>(block + 1);
        std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(start), length, data.begin() + 4);
        if (!peer.Send(data, port)) {
            return "send DATA";
        }
    }
}

int CountContaining(const std::vector<std::string>& rows, const std::string& text) {
    int count = 0;
    for (const std::string& row : rows) {
        count += row.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

class TftpThreads : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(HasPrivateNetwork()) << "the listener needs a port 69 of its own";
        // The language library gives the lines their texts, as in the program.
        m_library = LoadResLibrary(LANFEED_LANG_LIBRARY);
        ASSERT_NE(m_library, nullptr);
        SetResStrings(GetResTable(m_library));
        m_listener = g_listenerHandle = StartThread(ListenerEntry, &m_app);
        ASSERT_NE(m_listener, nullptr);
        // The listener is up once a request gets an answer of any kind.
        auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            CUdpPeer probe(69);
            Bytes reply;
            probe.Send(ReadRequest("no such file"));
            if (probe.Receive(&reply, nullptr, 100)) {
                break;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "port 69 never answered";
        }
    }
    void TearDown() override {
        m_app.m_bStop = 1;
        EXPECT_TRUE(WaitForThread(m_listener, 5000)) << "the listener did not see the stop flag";
        // The strings were copied when set.
        FreeResLibrary(m_library);
    }

    // Waits until `count` transfers have logged their end.
    bool WaitForDone(int count) {
        const char* done = LoadResString(IDS_TRANSFER_DONE);
        std::string mark(done, std::strcspn(done, "%"));
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (CountContaining(StoreRows(m_app.m_store), mark) < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    CTestServiceApp m_app;
    HRESMODULE m_library = nullptr;
    CThreadHandle* m_listener = nullptr;
};

TEST_F(TftpThreads, fetches_in_parallel_each_get_one_whole_file_while_the_served_folder_changes) {
    CTempDir first;
    CTempDir second;
    const std::string a(3000, 'a');
    const std::string b(3000, 'b');
    first.WriteFile("image.bin", a);
    second.WriteFile("image.bin", b);
    ASSERT_TRUE(SetServeDir(first.Path().c_str()));

    std::atomic<bool> switching{true};
    std::thread switcher([&] {
        for (int round = 0; switching; ++round) {
            SetServeDir((round % 2 ? first : second).Path().c_str());
            std::this_thread::sleep_for(1ms);
        }
    });
    constexpr int kFetchers = 6;
    constexpr int kFetchesEach = 4;
    std::vector<std::string> results(kFetchers * kFetchesEach);
    std::vector<std::thread> fetchers;
    for (int f = 0; f < kFetchers; ++f) {
        fetchers.emplace_back([&, f] {
            for (int k = 0; k < kFetchesEach; ++k) {
                results[static_cast<std::size_t>(f * kFetchesEach + k)] = Fetch("image.bin");
            }
        });
    }
    for (std::thread& fetcher : fetchers) {
        fetcher.join();
    }
    switching = false;
    switcher.join();
    for (const std::string& result : results) {
        EXPECT_TRUE(result == a || result == b) << result.substr(0, 40);
    }
    EXPECT_TRUE(WaitForDone(kFetchers * kFetchesEach));
}

TEST_F(TftpThreads, many_threads_log_whole_lines_into_the_view_and_the_file) {
    CTempDir dir;
    // The file the lines spill into once the view holds more than 2048.
    {
        std::lock_guard<std::mutex> lock(g_csLog);
        if (g_pLogFile) {
            std::fclose(g_pLogFile);
        }
        // Binary, as the program opens it: Windows' text mode would turn
        // each record's CR LF into CR CR LF.
        g_pLogFile = std::fopen((dir.Path() + "log.txt").c_str(), "ab");
        ASSERT_NE(g_pLogFile, nullptr);
    }
    constexpr int kThreads = 4;
    constexpr int kLines = 1500;
    std::vector<std::thread> loggers;
    for (int t = 0; t < kThreads; ++t) {
        loggers.emplace_back([t] {
            for (int n = 0; n < kLines; ++n) {
                LogMessage("thread %d line %d", t, n);
            }
        });
    }
    // A reader of the store beside them, writing copies of its rows to the
    // file as FlushLogView does.
    std::thread reader([] {
        for (int n = 0; n < 50; ++n) {
            FlushLogView();
        }
    });
    for (std::thread& logger : loggers) {
        logger.join();
    }
    reader.join();
    {
        std::lock_guard<std::mutex> lock(g_csLogFile);
        std::fflush(g_pLogFile);
    }
    // Every line is whole, once in the store or in the file (the flushes add
    // copies of rows the store still holds, never a part of one).
    std::vector<std::string> records = StoreRows(m_app.m_store);
    bool wellFormed = false;
    for (std::string& record : SplitRecords(dir.ReadFile("log.txt"), &wellFormed)) {
        records.push_back(std::move(record));
    }
    ASSERT_TRUE(wellFormed) << "a record without its CR LF";
    const std::regex whole(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] thread \d line \d+)");
    std::set<std::string> messages;
    for (const std::string& record : records) {
        if (record.find("thread ") == std::string::npos) {
            continue;  // the listener's own lines
        }
        EXPECT_TRUE(std::regex_match(record, whole)) << record;
        messages.insert(record.substr(22));
    }
    EXPECT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kLines));
}

// A windowed fetch through the listener, the pending transfer and the block
// cycle, once straight and once with a whole window lost: the file comes
// whole either way.
TEST_F(TftpThreads, a_windowed_fetch_comes_whole_also_when_a_window_is_lost) {
    CTempDir dir;
    std::string content;
    for (int i = 0; content.size() < 200000; ++i) {
        content += std::to_string(i) + ',';
    }
    dir.WriteFile("image.bin", content);
    ASSERT_TRUE(SetServeDir(dir.Path().c_str()));
    g_bAnswerTftpOptions = true;
    EXPECT_EQ(FetchWindowed("image.bin", 1024, 8, false), content);
    EXPECT_EQ(FetchWindowed("image.bin", 1428, 16, true), content);
    g_bAnswerTftpOptions = false;
    EXPECT_TRUE(WaitForDone(2));
}

// Uploads through the listener and the receiving cycle, on the platform's own
// way of writing a file whole: a new name is stored byte for byte (CR LF and
// 0x1A as they came), an existing one is refused with ERROR 6 and kept, and an
// upload the device breaks off leaves no file and no temporary file.
TEST_F(TftpThreads, an_upload_is_stored_whole_or_not_at_all) {
    CTempDir dir;
    dir.WriteFile("kept.cfg", "the old configuration");
    ASSERT_TRUE(SetServeDir(dir.Path().c_str()));
    std::string content;
    for (int i = 0; content.size() < 1536; ++i) {
        content += "line " + std::to_string(i) + "\r\n\x1A";
    }
    content.resize(1536);  // three whole blocks, then an empty last one
    g_bAcceptUploads = true;
    EXPECT_EQ(Put("fresh.cfg", content), "");
    EXPECT_EQ(dir.ReadFile("fresh.cfg"), content);
    EXPECT_EQ(Put("small.cfg", "x"), "");
    EXPECT_EQ(dir.ReadFile("small.cfg"), "x");
    EXPECT_EQ(Put("kept.cfg", content), "ERROR 6");
    EXPECT_EQ(dir.ReadFile("kept.cfg"), "the old configuration");
    EXPECT_EQ(Put("broken.cfg", content, 2), "stopped");
    g_bAcceptUploads = false;
    // The broken-off upload's file goes once the server has read the ERROR.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    std::set<std::string> names;
    do {
        std::this_thread::sleep_for(50ms);
        names.clear();
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            names.insert(entry.path().filename().string());
        }
    } while (names.size() != 3 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(names, (std::set<std::string>{"fresh.cfg", "kept.cfg", "small.cfg"}));
}

// Every name of the Windows table through port 69. Where the rule of the
// system the server runs on refuses it, the answer is ERROR 2 "Access
// violation" and nothing else; the file beside the served folder, which
// Windows would reach through "..\\secret", is never sent, whatever the name.
TEST_F(TftpThreads, hostile_names_are_access_violations_where_the_system_would_leave_the_folder) {
    CTempDir dir;
    const std::string secret = "not for the network";
    dir.WriteFile("secret", secret);
    dir.WriteFile("served/boot.img", "firmware");
    ASSERT_TRUE(SetServeDir(dir.MakeDir("served").c_str()));
    const std::string accessViolation = std::string("\0\5\0\2Access violation\0", 21);
    for (const CWindowsNameCase& test : kWindowsNameCases) {
        SCOPED_TRACE(std::string("name \"") + test.szName + "\"");
        CUdpPeer peer(69);
        ASSERT_TRUE(peer.Send(ReadRequest(test.szName)));
        Bytes reply;
        ASSERT_TRUE(peer.Receive(&reply, nullptr, 10000)) << "no answer";
        const std::string answer(reply.begin(), reply.end());
        EXPECT_EQ(answer.find(secret), std::string::npos);
        bool refused = kWindowsNameRules ? test.refusedOnWindows : test.refusedOnLinux;
        if (refused) {
            EXPECT_EQ(answer, accessViolation);
        } else {
            EXPECT_NE(answer, accessViolation);
        }
    }
}

TEST_F(TftpThreads, the_listener_ends_within_a_poll_once_the_stop_flag_is_set) {
    auto asked = std::chrono::steady_clock::now();
    m_app.m_bStop = 1;
    EXPECT_TRUE(WaitForThread(m_listener, 3000));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
    EXPECT_FALSE(m_app.m_bPortUnavailable);
}

}  // namespace
