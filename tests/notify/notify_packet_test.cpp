// Decoding of notification datagrams and the image path, as plain functions.
#include <gtest/gtest.h>

#include <string>

#include "notify/image_presence.h"
#include "notify/notify_handlers.h"
#include "notify/notify_packet.h"

namespace {

// bPacket says whether DecodeNotifyPacket must accept the bytes. type and value are checked only
// when it does.
struct DecodeCase {
    const char* name;
    std::string bytes;
    bool bPacket;
    uint32_t type;
    int32_t value;
};

// Four magic, four type and four value bytes, then eight 0xEE bytes that decoding must ignore.
// With four-byte fields this makes exactly 20 bytes.
std::string Packet(const std::string& magic, const std::string& type, const std::string& value) {
    return magic + type + value + std::string(8, '\xEE');
}

// Bytes 01 02 03 04 must decode to 0x04030201. A type sent as 00 00 00 01 must decode to
// 0x01000000, not 1, which shows the fields are read little-endian. Lengths 19, 21 and 0 are all
// refused.
TEST(NotifyPacket, decodes_only_twenty_bytes_with_the_magic_little_endian) {
    const DecodeCase cases[] = {
        {"type 0", Packet("MVRT", std::string(4, '\0'), std::string(4, '\0')), true, 0, 0},
        {"little-endian fields",
         Packet("MVRT", std::string("\x08\x00\x00\x00", 4), std::string("\x01\x02\x03\x04", 4)),
         true, 8, 0x04030201},
        {"top bits set", Packet("MVRT", "\xFF\xFF\xFF\xFF", "\xFE\xFF\xFF\xFF"), true, 0xFFFFFFFF,
         -2},
        {"type sent big-endian", Packet("MVRT", std::string("\0\0\0\x01", 4), std::string(4, '\0')),
         true, 0x01000000, 0},
        {"wrong magic", Packet("MVRS", std::string(4, '\0'), std::string(4, '\0')), false, 0, 0},
        {"magic reversed", Packet("TRVM", std::string(4, '\0'), std::string(4, '\0')), false, 0, 0},
        {"19 bytes", Packet("MVRT", std::string(4, '\0'), std::string(4, '\0')).substr(0, 19),
         false, 0, 0},
        {"21 bytes", Packet("MVRT", std::string(4, '\0'), std::string(4, '\0')) + "x", false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const DecodeCase& test : cases) {
        SCOPED_TRACE(test.name);
        NotifyPacket packet;
        bool decoded = DecodeNotifyPacket(reinterpret_cast<const uint8_t*>(test.bytes.data()),
                                          test.bytes.size(), &packet);
        EXPECT_EQ(decoded, test.bPacket);
        // Fields are compared only when the bytes were both expected and found to be a packet, so
        // a refused packet's unset fields are never read.
        if (decoded && test.bPacket) {
            EXPECT_EQ(packet.type, test.type);
            EXPECT_EQ(packet.value, test.value);
        }
    }
}

// The same buffer is reused, so the second call must overwrite the magic written by the first with
// zeros.
TEST(NotifyPacket, presence_reply_is_the_magic_or_nothing_and_zeros) {
    uint8_t reply[kNotifyPacketSize];
    BuildPresenceReply(true, reply);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), sizeof reply),
              std::string("MVRT") + std::string(16, '\0'));
    BuildPresenceReply(false, reply);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply), sizeof reply), std::string(20, '\0'));
}

// Types 3, 4, 5, 10 and the high values all map to the same id, and only type 0 replies with
// presence.
TEST(NotifyHandlers, unlisted_types_share_the_other_row) {
    const struct {
        uint32_t type;
        uint32_t stringId;
    } cases[] = {{0, 57684},  {1, 57685},          {2, 57686},         {3, 57692}, {4, 57692},
                 {5, 57692},  {6, 57687},          {7, 57689},         {8, 57690}, {9, 57691},
                 {10, 57692}, {0x80000000, 57692}, {0xFFFFFFFF, 57692}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.type);
        EXPECT_EQ(FindNotifyHandler(test.type).stringId, test.stringId);
        EXPECT_EQ(FindNotifyHandler(test.type).bRepliesPresence, test.type == 0);
    }
}

// A 16-byte buffer holds 15 characters plus its terminator, so the line stops at "429496". The
// second call passes "a%sb" as the peer and expects it back unchanged, so an argument is never
// read as a format.
TEST(NotifyHandlers, line_is_cut_to_its_buffer_and_keeps_a_percent_sign_as_text) {
    char line[16];
    FormatNotifyLine(kOtherNotifyHandler, "%s %u %d", "10.0.0.1", 4294967295u, -1, line,
                     sizeof line);
    EXPECT_STREQ(line, "10.0.0.1 429496");
    char full[64];
    FormatNotifyLine(FindNotifyHandler(8), "peer %s value %d", "a%sb", 0, 42, full, sizeof full);
    EXPECT_STREQ(full, "peer a%sb value 42");
}

TEST(ImagePath, fits_the_path_buffer_or_is_refused) {
    const std::size_t capacity = 260;
    // The length of kImageFileName without its terminator, 11 for "imgfile.bin".
    const std::size_t name = sizeof kImageFileName - 1;
    const struct {
        std::size_t directoryLength;
        bool bFits;
    } cases[] = {{1, true}, {capacity - name - 1, true}, {capacity - name, false}, {0, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.directoryLength);
        std::string directory(test.directoryLength, 'd');
        // The last character becomes '/', so the directory ends in a separator. Length 1 gives
        // just "/".
        if (!directory.empty()) {
            directory.back() = '/';
        }
        char path[capacity];
        EXPECT_EQ(BuildImagePath(directory.c_str(), path, sizeof path), test.bFits);
        // A refused path must leave the buffer as an empty string.
        EXPECT_EQ(std::string(path), test.bFits ? directory + "imgfile.bin" : "");
    }
}

}  // namespace
