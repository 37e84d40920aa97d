// The transfers pane of the real program, driven as a user does it through
// the menu and watched through the box clicker's records: hidden with no
// trace of it until it is asked for, kept in the profile for the next start,
// and its rows for devices that fetch at their own pace, with exactly the
// bytes they acknowledged, how each transfer ended, and then no row; an
// IPv6 device's row names it by its IPv6 address.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lang/resource_ids.h"
#include "tests/shell/shell_program_support.h"
#include "tests/support/program_under_test.h"
#include "tests/support/udp_peer.h"
#include "tests/tftp/tftp_peer.h"

namespace {

using namespace std::chrono_literals;

constexpr uint16_t kTftpPort = 69;

struct CPaneRow {
    std::string device;
    std::string file;
    unsigned long long bytes = 0;
    std::string state;
};

std::vector<CPaneRow> ParseRows(const CShownRecord& record) {
    std::vector<CPaneRow> rows;
    std::istringstream all(record.fields.empty() ? std::string() : record.fields[0]);
    std::string text;
    while (std::getline(all, text, ';')) {
        std::istringstream fields(text);
        CPaneRow row;
        std::string bytes;
        std::getline(fields, row.device, ',');
        std::getline(fields, row.file, ',');
        std::getline(fields, bytes, ',');
        std::getline(fields, row.state);
        row.bytes = std::stoull(bytes.empty() ? "0" : bytes);
        rows.push_back(row);
    }
    return rows;
}

// The first record of `kind` (from the start of this run's records) for
// which `match` holds, waiting up to `timeout` for it.
std::optional<CShownRecord> WaitForRecord(const CProgramUnderTest& program, const std::string& kind,
                                          const std::function<bool(const CShownRecord&)>& match,
                                          std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const CShownRecord& record : ReadShown(program)) {
            if (record.kind == kind && match(record)) {
                return record;
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

// The pane's state as this run first recorded it ("none", "shown", "hidden").
std::string FirstPaneState(const CProgramUnderTest& program) {
    auto record = WaitForRecord(program, "transfers", [](const CShownRecord&) { return true; });
    return record && !record->fields.empty() ? record->fields[0] : "(no record)";
}

bool WaitForPaneState(const CProgramUnderTest& program, const std::string& state) {
    return WaitForRecord(program, "transfers",
                         [&](const CShownRecord& record) {
                             return !record.fields.empty() && record.fields[0] == state;
                         })
        .has_value();
}

class TransfersPaneTest : public testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directories(m_program.ConfigDir()); }

    // Starts the program with a fresh record of what it shows.
    void Start() {
        std::filesystem::remove(m_program.PathOf("shown.txt"));
        ASSERT_TRUE(StartWatched(m_program, {},
                                 {{"LANFEED_RECORD_TRANSFERS", "1"},
                                  {"LANFEED_MENU_WHEN", m_program.PathOf("menu.txt")}}));
        ASSERT_TRUE(WaitForUdpPort(kTftpPort, 15000));
        ASSERT_FALSE(WaitForShown(m_program, "window").kind.empty());
    }
    // Chooses Options > Transfers as a user does.
    void ChooseTransfersItem() {
        m_program.WriteFile("menu.tmp", std::to_string(ID_VIEW_TRANSFERS));
        std::filesystem::rename(m_program.PathOf("menu.tmp"), m_program.PathOf("menu.txt"));
    }
    std::string Profile() const { return m_program.ReadFile("config/lanfeed.ini"); }

    CProgramUnderTest m_program;
};

}  // namespace

TEST_F(TransfersPaneTest, is_hidden_until_chosen_and_the_choice_is_kept_for_the_next_start) {
    Start();
    // A first start: the window as it always was, the item in the Options menu.
    CShownRecord window = WaitForShown(m_program, "window");
    ASSERT_GE(window.fields.size(), 3u);
    EXPECT_NE(window.fields[2].find("Options[Settings...|Transfers]"), std::string::npos)
        << window.fields[2];
    EXPECT_EQ(FirstPaneState(m_program), "none");

    ChooseTransfersItem();
    EXPECT_TRUE(WaitForPaneState(m_program, "shown"));
    EXPECT_NE(Profile().find("[Settings]\nTransfers=1\n"), std::string::npos) << Profile();
    EXPECT_EQ(m_program.Stop(), 0);

    // Shown again at the next start; hiding it is kept too.
    Start();
    EXPECT_EQ(FirstPaneState(m_program), "shown");
    ChooseTransfersItem();
    EXPECT_TRUE(WaitForPaneState(m_program, "hidden"));
    EXPECT_NE(Profile().find("[Settings]\nTransfers=0\n"), std::string::npos) << Profile();
    EXPECT_EQ(m_program.Stop(), 0);

    Start();
    EXPECT_EQ(FirstPaneState(m_program), "none");
    EXPECT_EQ(m_program.Stop(), 0);
}

TEST_F(TransfersPaneTest, rows_show_acknowledged_bytes_and_how_each_fetch_ended_then_go) {
    const std::size_t kSize = 20 * 512 + 100;  // 21 blocks, the last 100 bytes
    m_program.WriteFile("big.bin", std::string(kSize, 'x'));
    m_program.WriteFile("config/lanfeed.ini", "[Settings]\nTransfers=1\n");
    Start();
    ASSERT_EQ(FirstPaneState(m_program), "shown");

    // Device A acknowledges five blocks and pauses; device B acknowledges two
    // and gives up with an ERROR.
    CUdpPeer deviceA(kTftpPort, "127.0.0.2");
    CUdpPeer deviceB(kTftpPort, "127.0.0.3");
    uint16_t portA = 0;
    uint16_t portB = 0;
    Bytes data;
    ASSERT_TRUE(deviceA.Send(MakeRequest(1, "big.bin")));
    ASSERT_TRUE(deviceA.Receive(&data, &portA, 5000));
    for (uint16_t block = 1; block <= 5; ++block) {
        ASSERT_TRUE(deviceA.Send(MakeAck(block), portA));
        ASSERT_TRUE(deviceA.Receive(&data, &portA, 5000));
    }
    ASSERT_TRUE(deviceB.Send(MakeRequest(1, "big.bin")));
    ASSERT_TRUE(deviceB.Receive(&data, &portB, 5000));
    ASSERT_TRUE(deviceB.Send(MakeAck(1), portB));
    ASSERT_TRUE(deviceB.Receive(&data, &portB, 5000));
    ASSERT_TRUE(deviceB.Send(MakeAck(2), portB));
    ASSERT_TRUE(deviceB.Receive(&data, &portB, 5000));
    ASSERT_TRUE(deviceB.Send(MakeError(0, "checksum wrong"), portB));

    const std::string nameA = "127.0.0.2:" + std::to_string(deviceA.Port());
    const std::string nameB = "127.0.0.3:" + std::to_string(deviceB.Port());
    auto rowOf = [](const CShownRecord& record, const std::string& device) {
        std::optional<CPaneRow> found;
        for (const CPaneRow& row : ParseRows(record)) {
            if (row.device == device) {
                found = row;
            }
        }
        return found;
    };

    // While A pauses: exactly what it acknowledged, never what went out ahead.
    auto paused = WaitForRecord(m_program, "rows", [&](const CShownRecord& record) {
        auto a = rowOf(record, nameA);
        auto b = rowOf(record, nameB);
        return a && b && b->state == "Failed: device sent ERROR";
    });
    ASSERT_TRUE(paused.has_value());
    for (const CShownRecord& record : ReadShown(m_program)) {
        if (auto a = record.kind == "rows" ? rowOf(record, nameA) : std::nullopt) {
            EXPECT_LE(a->bytes, 5u * 512) << "a row showed more than device A acknowledged";
        }
    }
    CPaneRow a = *rowOf(*paused, nameA);
    CPaneRow b = *rowOf(*paused, nameB);
    EXPECT_EQ(a.file, "big.bin");
    EXPECT_EQ(a.bytes, 5u * 512);
    EXPECT_TRUE(a.state == "Sending" || a.state == "Resending after a loss") << a.state;
    EXPECT_EQ(b.bytes, 2u * 512);

    // A goes on to the end: done with the whole file.
    for (uint16_t block = 6; block <= 21; ++block) {
        ASSERT_TRUE(deviceA.Send(MakeAck(block), portA));
        if (block < 21) {
            ASSERT_TRUE(deviceA.Receive(&data, &portA, 5000));
        }
    }
    EXPECT_EQ(data.size(), 4u + 100);
    auto done = WaitForRecord(m_program, "rows", [&](const CShownRecord& record) {
        auto row = rowOf(record, nameA);
        return row && row->state == "Done";
    });
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(rowOf(*done, nameA)->bytes, kSize);

    // A few seconds later both rows are gone.
    bool bDoneSeen = false;
    auto gone = WaitForRecord(
        m_program, "rows",
        [&](const CShownRecord& record) {
            auto row = rowOf(record, nameA);
            bDoneSeen = bDoneSeen || (row && row->state == "Done");
            return bDoneSeen && !row && !rowOf(record, nameB);
        },
        10s);
    EXPECT_TRUE(gone.has_value());
    EXPECT_EQ(m_program.Stop(), 0);
}

// With IPv6 switched on, a device that fetches over ::1 gets its row as an
// IPv4 one does, named "[::1]:port", with the bytes it acknowledged.
TEST_F(TransfersPaneTest, an_ipv6_fetch_shows_its_row_named_by_its_ipv6_address) {
    const std::size_t kSize = 8 * 512 + 10;  // 9 blocks
    m_program.WriteFile("six.bin", std::string(kSize, 's'));
    m_program.WriteFile("config/lanfeed.ini", "[Settings]\nTransfers=1\n");
    // The switch lives in lanfeed.ini beside the program, the pane in the profile.
    m_program.WriteFile("lanfeed.ini", "[tftp]\nipv6=1\n");
    Start();
    ASSERT_EQ(FirstPaneState(m_program), "shown");

    CUdpPeer device(kTftpPort, "::1");
    ASSERT_NE(device.Port(), 0) << "no IPv6 socket on ::1";
    uint16_t port = 0;
    Bytes data;
    // The IPv6 port may open a moment after the IPv4 one: ask until it answers.
    bool bAnswered = false;
    for (int attempt = 0; attempt < 30 && !bAnswered; ++attempt) {
        ASSERT_TRUE(device.Send(MakeRequest(1, "six.bin")));
        bAnswered = device.Receive(&data, &port, 200);
    }
    ASSERT_TRUE(bAnswered) << "no DATA over IPv6";
    for (uint16_t block = 1; block <= 3; ++block) {
        ASSERT_TRUE(device.Send(MakeAck(block), port));
        ASSERT_TRUE(device.Receive(&data, &port, 5000));
    }

    const std::string name = "[::1]:" + std::to_string(device.Port());
    auto rowOf = [&](const CShownRecord& record) {
        std::optional<CPaneRow> found;
        for (const CPaneRow& row : ParseRows(record)) {
            if (row.device == name) {
                found = row;
            }
        }
        return found;
    };
    auto paused = WaitForRecord(m_program, "rows", [&](const CShownRecord& record) {
        auto row = rowOf(record);
        return row && row->bytes == 3u * 512;
    });
    ASSERT_TRUE(paused.has_value()) << "no row for " << name;
    EXPECT_EQ(rowOf(*paused)->file, "six.bin");

    for (uint16_t block = 4; block <= 9; ++block) {
        ASSERT_TRUE(device.Send(MakeAck(block), port));
        if (block < 9) {
            ASSERT_TRUE(device.Receive(&data, &port, 5000));
        }
    }
    auto done = WaitForRecord(m_program, "rows", [&](const CShownRecord& record) {
        auto row = rowOf(record);
        return row && row->state == "Done";
    });
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(rowOf(*done)->bytes, kSize);
    EXPECT_EQ(m_program.Stop(), 0);
}
