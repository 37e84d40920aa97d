// What the transfers pane writes in its columns and sorts by, without any
// window system: the same texts whichever back end draws the pane.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/transfer_texts.h"
#include "lang/resource_ids.h"
#include "platform/net_address.h"
#include "tftp/transfer_progress.h"

namespace {

// A colon in the text picks IPv6, otherwise IPv4. The port is stored in network order. Checking
// that inet_pton returns 1 makes a mistyped address fail the test instead of leaving a zeroed
// address.
sockaddr_storage Peer(const char* address, uint16_t port) {
    sockaddr_storage peer{};
    if (std::strchr(address, ':')) {
        auto& six = reinterpret_cast<sockaddr_in6&>(peer);
        six.sin6_family = AF_INET6;
        EXPECT_EQ(inet_pton(AF_INET6, address, &six.sin6_addr), 1) << address;
        six.sin6_port = htons(port);
    } else {
        auto& four = reinterpret_cast<sockaddr_in&>(peer);
        four.sin_family = AF_INET;
        EXPECT_EQ(inet_pton(AF_INET, address, &four.sin_addr), 1) << address;
        four.sin_port = htons(port);
    }
    return peer;
}

// Only size, acknowledged bytes and state are set. Every other field keeps its default from
// CTransferRow.
CTransferRow Row(uint64_t size, uint64_t done, ETransferState state) {
    CTransferRow row;
    row.m_size = size;
    row.m_bytesDone = done;
    row.m_state = state;
    return row;
}

}  // namespace

TEST(TransferTexts, speeds_and_times_change_unit_at_their_thresholds) {
    struct Case {
        double value;
        const char* rate;
        const char* time;
    };
    // The value is read as bytes per second for RateText and as seconds for TimeText. A value of
    // -1 gives empty text for both. Below 1000, rates show whole bytes, rounded: 59.6 gives "60".
    // From 1000 they show one decimal in kB, and 999999 rounds to "1000.0 kB/s" before MB begins.
    // Times round to whole seconds, and hours appear only from 3600, as in "1:00:00". Hours keep
    // counting without wrapping: 3.26e6 gives 905:33:20.
    const Case cases[] = {
        {-1, "", ""},
        {0, "0 B/s", "0:00"},
        {999.4, "999 B/s", "16:39"},
        {1000, "1.0 kB/s", "16:40"},
        {12549, "12.5 kB/s", "3:29:09"},
        {999999, "1000.0 kB/s", "277:46:39"},
        {3.26e6, "3.3 MB/s", "905:33:20"},
        {59.6, "60 B/s", "1:00"},
        {3600, "3.6 kB/s", "1:00:00"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(RateText(test.value), test.rate);
        EXPECT_EQ(TimeText(test.value), test.time);
    }
}

TEST(TransferTexts, progress_counts_what_is_known) {
    struct Case {
        CTransferRow row;
        int permille;
        const char* text;
    };
    // Permille is acknowledged bytes times 1000 divided by size. For example, 10 of 1000 gives 10,
    // shown as "1 %", and 999 gives "99 %", so the text truncates. An unknown size while sending
    // gives -1 and empty text. Done always gives 1000, and a zero size while sending gives 0.
    const Case cases[] = {
        {Row(kUnknownSize, 5000, ETransferState::Sending), -1, ""},
        {Row(kUnknownSize, 5000, ETransferState::Done), 1000, "100 %"},
        {Row(0, 0, ETransferState::Sending), 0, "0 %"},
        {Row(0, 0, ETransferState::Done), 1000, "100 %"},
        {Row(1000, 10, ETransferState::Sending), 10, "1 %"},
        {Row(1000, 999, ETransferState::Sending), 999, "99 %"},
        // A file that grew under the transfer never shows more than all.
        {Row(1000, 1500, ETransferState::Sending), 1000, "100 %"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(ProgressPermille(test.row), test.permille);
        EXPECT_EQ(ProgressText(ProgressPermille(test.row)), test.text);
    }
}

// A format without a second %s simply drops the second count, and an empty format gives the first
// count alone.
TEST(TransferTexts, the_library_format_gets_both_counts_in_order) {
    EXPECT_EQ(BytesOfText("%s of %s", "10", "1,000"), "10 of 1,000");
    EXPECT_EQ(BytesOfText("%s von %s", "10", "1.000"), "10 von 1.000");
    EXPECT_EQ(BytesOfText("", "10", "1,000"), "10") << "a library without the string";
    EXPECT_EQ(BytesOfText("%s", "10", "1,000"), "10");
    // A count is never read as a format.
    EXPECT_EQ(BytesOfText("%s / %s", "%s", "9"), "%s / 9");
}

TEST(TransferTexts, devices_sort_by_family_address_and_port_not_by_their_text) {
    const std::vector<sockaddr_storage> ordered = {
        Peer("10.0.0.2", 69),  Peer("10.0.0.9", 69),   Peer("10.0.0.10", 1),
        Peer("10.0.0.10", 2),  Peer("::1", 4000),      Peer("fd00::9", 999),
        Peer("fd00::9", 1000), Peer("fd00::10", 1000), Peer("fd00:0:0:1::", 5),
    };
    for (std::size_t i = 1; i < ordered.size(); ++i) {
        SCOPED_TRACE(DeviceText(ordered[i]));
        EXPECT_LT(DeviceSortKey(ordered[i - 1]), DeviceSortKey(ordered[i]));
        CTransferRow before, after;
        before.m_peer = ordered[i - 1];
        after.m_peer = ordered[i];
        const CTransferSortKey first = TransferSortKey(before, CTransferColumns::kDevice);
        const CTransferSortKey second = TransferSortKey(after, CTransferColumns::kDevice);
        EXPECT_TRUE(first.m_bText && second.m_bText);
        EXPECT_LT(first.m_text, second.m_text);
    }
    // IPv6 devices are written in brackets before the port, and IPv4 devices are written plain.
    EXPECT_EQ(DeviceText(Peer("fd00::9", 999)), "[fd00::9]:999");
    EXPECT_EQ(DeviceText(Peer("10.0.0.2", 69)), "10.0.0.2:69");
}

TEST(TransferTexts, numeric_columns_sort_as_numbers_and_every_column_has_a_heading) {
    CTransferRow row = Row(1000, 900, ETransferState::Resending);
    row.m_bytesPerSecond = 12.5;
    row.m_secondsLeft = 8;
    struct Case {
        int column;
        double number;
    };
    // The progress column sorts by acknowledged bytes (900), not by permille. The state column
    // sorts by the enum's value.
    const Case cases[] = {
        {CTransferColumns::kBytes, 900},
        {CTransferColumns::kProgress, 900},
        {CTransferColumns::kSpeed, 12.5},
        {CTransferColumns::kTimeLeft, 8},
        {CTransferColumns::kState, static_cast<int>(ETransferState::Resending)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.column);
        const CTransferSortKey key = TransferSortKey(row, test.column);
        EXPECT_FALSE(key.m_bText);
        EXPECT_EQ(key.m_number, test.number);
    }
    // Each column from 0 to kColumnCount - 1 has a heading id. One past the end gives 0.
    for (int column = 0; column < CTransferColumns::kColumnCount; ++column) {
        EXPECT_NE(TransferHeadingId(column), 0u) << column;
    }
    EXPECT_EQ(TransferHeadingId(CTransferColumns::kColumnCount), 0u);
    EXPECT_TRUE(IsFailedState(ETransferState::TimedOut));
    EXPECT_FALSE(IsFailedState(ETransferState::Done));
    EXPECT_FALSE(IsFailedState(ETransferState::Sending));
}
