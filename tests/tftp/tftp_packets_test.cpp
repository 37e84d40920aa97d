// The byte-level parts of the TFTP service: requests, DATA headers, replies,
// ERROR packets, request paths and the served directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lang/lang_resources.h"
#include "lang/resource_ids.h"
#include "platform/res_strings.h"
#include "platform/windows_names.h"
#include "tests/tftp/windows_name_cases.h"
#include "tftp/request_path.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_errors.h"
#include "tftp/tftp_packets.h"

namespace {

// The "busy" text of a library without its own.
constexpr char kEnglishBusyText[] = "Server busy, try again later";

using Bytes = std::vector<uint8_t>;

// Copies the characters, embedded NULs included, into a byte vector.
Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// One parse case. m_opcode, m_szName and m_szMode must come out as given, and null means the
// pointer must stay null.
struct CRequestCase {
    const char* szWhat;
    std::string datagram;
    ERequestShape shape;
    uint16_t opcode;
    const char* szName;  // null: no name expected
    const char* szMode;  // null: no mode expected
};

// ParseRequest does not check the opcode. An ACK ("\0\4\0\1") parses as Complete with the empty
// name before its NUL, and "\xff\xfe" gives opcode 0xFFFE. A write request is Complete without a
// mode, while a read request needs one. A name is reported even when the mode that follows is
// unterminated.
TEST(TftpPackets, parse_request_reads_only_the_received_bytes) {
    using std::string_literals::operator""s;
    const CRequestCase cases[] = {
        {"empty datagram", ""s, ERequestShape::TooShort, 0, nullptr, nullptr},
        {"one byte", "\0"s, ERequestShape::TooShort, 0, nullptr, nullptr},
        {"opcode only", "\0\1"s, ERequestShape::NameUnterminated, 1, nullptr, nullptr},
        {"name without NUL", "\0\1abc"s, ERequestShape::NameUnterminated, 1, nullptr, nullptr},
        {"rrq without mode", "\0\1abc\0"s, ERequestShape::ModeUnterminated, 1, "abc", nullptr},
        {"rrq mode without NUL", "\0\1abc\0octet"s, ERequestShape::ModeUnterminated, 1, "abc",
         nullptr},
        {"rrq", "\0\1abc\0octet\0"s, ERequestShape::Complete, 1, "abc", "octet"},
        {"rrq with options", "\0\1a/b\0netascii\0blksize\0001428\0"s, ERequestShape::Complete, 1,
         "a/b", "netascii"},
        {"rrq empty name", "\0\1\0octet\0"s, ERequestShape::Complete, 1, "", "octet"},
        {"wrq needs no mode", "\0\2abc\0"s, ERequestShape::Complete, 2, "abc", nullptr},
        {"wrq", "\0\2abc\0octet\0"s, ERequestShape::Complete, 2, "abc", "octet"},
        {"ack as request", "\0\4\0\1"s, ERequestShape::Complete, 4, "", nullptr},
        {"ack without NUL", "\0\4\1\1"s, ERequestShape::NameUnterminated, 4, nullptr, nullptr},
        {"high opcode", "\xff\xfex\0"s, ERequestShape::Complete, 0xFFFE, "x", nullptr},
    };
    for (const CRequestCase& test : cases) {
        SCOPED_TRACE(test.szWhat);
        // The datagram sits in a larger buffer whose next bytes are not NUL, as
        // stale bytes of a reused block would be.
        Bytes buffer = ToBytes(test.datagram);
        buffer.resize(buffer.size() + 8, 'Z');
        CTftpRequest request;
        // The length passed is the datagram's own, not the padded buffer's, so a NUL-free tail
        // must end the parse as unterminated.
        EXPECT_EQ(ParseRequest(buffer.data(), test.datagram.size(), &request), test.shape);
        EXPECT_EQ(request.m_opcode, test.opcode);
        if (test.szName) {
            ASSERT_NE(request.m_szName, nullptr);
            EXPECT_STREQ(request.m_szName, test.szName);
        } else {
            EXPECT_EQ(request.m_szName, nullptr);
        }
        if (test.szMode) {
            ASSERT_NE(request.m_szMode, nullptr);
            EXPECT_STREQ(request.m_szMode, test.szMode);
        } else {
            EXPECT_EQ(request.m_szMode, nullptr);
        }
    }
}

// Only the low 16 bits of the counter are written, in big-endian order. 65536 wraps to 0, and
// 81921 = 65536 + 0x4001 gives 0x40 0x01.
TEST(TftpPackets, data_header_carries_the_low_16_bits_of_the_block_counter) {
    const struct {
        uint32_t block;
        Bytes header;
    } cases[] = {
        {1, {0, 3, 0, 1}},           {255, {0, 3, 0, 0xFF}}, {256, {0, 3, 1, 0}},
        {65535, {0, 3, 0xFF, 0xFF}}, {65536, {0, 3, 0, 0}},  {65537, {0, 3, 0, 1}},
        {81921, {0, 3, 0x40, 0x01}},
    };
    for (const auto& test : cases) {
        // The 0xAA fill makes the check fail unless all four bytes are written.
        Bytes header(4, 0xAA);
        WriteDataHeader(header.data(), test.block);
        EXPECT_EQ(header, test.header) << "block " << test.block;
    }
}

// Four bytes are the minimum. Any opcode is decoded and extra bytes are ignored, so the ERROR
// packet {0, 5, 0, 1, 'x', 0} yields opcode 5 and block 1.
TEST(TftpPackets, decode_reply_needs_four_bytes) {
    const struct {
        Bytes reply;
        bool decoded;
        uint16_t opcode;
        uint16_t block;
    } cases[] = {
        {{}, false, 0, 0},
        {{0, 4, 0}, false, 0, 0},
        {{0, 4, 0, 1}, true, 4, 1},
        {{0, 4, 0xFF, 0xFF}, true, 4, 65535},
        {{0, 5, 0, 1, 'x', 0}, true, 5, 1},
        {{0x12, 0x34, 0x56, 0x78, 9}, true, 0x1234, 0x5678},
    };
    // Both outputs start at 0, and the rows that fail to decode expect 0, so a short reply must
    // leave them at 0.
    for (const auto& test : cases) {
        uint16_t opcode = 0;
        uint16_t block = 0;
        EXPECT_EQ(DecodeReply(test.reply.data(), test.reply.size(), &opcode, &block), test.decoded);
        EXPECT_EQ(opcode, test.opcode);
        EXPECT_EQ(block, test.block);
    }
}

// Builds an ERROR packet: byte 0 stays 0 from the fill, byte 1 is opcode 5, the code follows
// big-endian, and the text ends in a NUL. "File not found" gives 4 + 14 + 1 = 19 bytes.
Bytes ErrorBytes(uint16_t code, const std::string& text) {
    // Sized once: growing a 4-byte vector by insert trips a false -Warray-bounds
    // in GCC 12's library code.
    Bytes packet(4 + text.size() + 1, 0);
    packet[1] = 5;
    packet[2] = static_cast<uint8_t>(code >> 8);
    packet[3] = static_cast<uint8_t>(code & 0xFF);
    std::copy(text.begin(), text.end(), packet.begin() + 4);
    return packet;
}

// Codes 0 to 7 take the table text. Any other code is sent as 0, with the C library's text for the
// code minus 100: 8 gives "Unknown error -92", -1 gives "Unknown error -101", and 100 + ENOENT
// gives "No such file or directory".
TEST(TftpErrors, error_reply_uses_the_table_or_the_c_library_text) {
    const struct {
        int code;
        Bytes packet;
    } cases[] = {
        {0, ErrorBytes(0, "Undefined error code")},
        {1, ErrorBytes(1, "File not found")},
        {2, ErrorBytes(2, "Access violation")},
        {3, ErrorBytes(3, "Disk full or allocation exceeded")},
        {4, ErrorBytes(4, "Illegal TFTP operation")},
        {5, ErrorBytes(5, "Unknown transfer ID")},
        {6, ErrorBytes(6, "File already exists")},
        {7, ErrorBytes(7, "No such user")},
        {8, ErrorBytes(0, "Unknown error -92")},
        {-1, ErrorBytes(0, "Unknown error -101")},
        {100 + ENOENT, ErrorBytes(0, "No such file or directory")},
        {100 + EACCES, ErrorBytes(0, "Permission denied")},
        {100 + EISDIR, ErrorBytes(0, "Is a directory")},
        // The C library's own words: "File name too long" on Linux,
        // "Filename too long" on Windows.
        {100 + ENAMETOOLONG, ErrorBytes(0, std::strerror(ENAMETOOLONG))},
        {100 + 4000, ErrorBytes(0, "Unknown error 4000")},
    };
    for (const auto& test : cases) {
        // 516 bytes hold the 4-byte header and the longest text with its NUL.
        uint8_t packet[516];
        std::size_t length = BuildErrorReply(test.code, packet);
        EXPECT_EQ(Bytes(packet, packet + length), test.packet) << "code " << test.code;
    }
    EXPECT_EQ(ErrorBytes(1, "File not found").size(), 19u);
    EXPECT_EQ(ErrorBytes(0, "Undefined error code").size(), 25u);
}

// 600 characters are cut to 511 so the packet ends in a NUL at its 516th byte.
TEST(TftpErrors, error_packet_text_is_cut_to_fit_its_buffer) {
    std::string text(600, 'x');
    uint8_t packet[516];
    EXPECT_EQ(WriteErrorPacket(packet, 0, text.c_str()), 516u);
    EXPECT_EQ(packet[515], 0);
}

// Each thread builds replies for its own errno 2000 times while the others do the same. A text
// from another thread showing up in a packet counts as wrong.
TEST(TftpErrors, threads_failing_at_once_each_send_their_own_text) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int error : {2, 13, 21, 36}) {
        threads.emplace_back([error, &wrong] {
            const std::string expected = std::strerror(error);
            for (int i = 0; i < 2000; ++i) {
                uint8_t packet[516];
                std::size_t length = BuildErrorReply(100 + error, packet);
                // length - 5 drops the 4-byte header and the final NUL, leaving just the text.
                if (std::string(reinterpret_cast<char*>(packet + 4), length - 5) != expected) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

// The busy text comes from IDS_SERVER_BUSY in the installed string table, run through the
// formatter, so "%%" prints as "%". It falls back to the English text when the string is absent,
// empty, or asks for an argument.
TEST(TftpErrors, busy_reply_takes_the_library_text_or_falls_back_when_the_library_lacks_it) {
    const struct {
        const char* name;
        std::vector<LangString> strings;
        std::string text;
    } cases[] = {
        {"the library's text, formatted",
         {{IDS_SERVER_BUSY, "Busy: 100%% taken"}},
         "Busy: 100% taken"},
        {"a library made before the string", {{IDS_SENDING, "Sending %s"}}, kEnglishBusyText},
        {"an empty text", {{IDS_SERVER_BUSY, ""}}, kEnglishBusyText},
        {"a text that wants an argument", {{IDS_SERVER_BUSY, "Busy %s"}}, kEnglishBusyText},
    };
    for (const auto& test : cases) {
        // The table is built with the current version so that SetResStrings takes it. Its strings
        // point into test.strings, which lives until the reply is built.
        LangResources table{};
        table.version = kLangResourcesVersion;
        table.strings = test.strings.data();
        table.stringCount = static_cast<uint32_t>(test.strings.size());
        SetResStrings(&table);
        uint8_t packet[kTftpMaxPacket];
        std::size_t length = BuildBusyReply(packet);
        EXPECT_EQ(Bytes(packet, packet + length), ErrorBytes(0, test.text)) << test.name;
    }
    // The installed table points into the case data, so it is cleared here. This also checks the
    // English fallback when no table is installed at all.
    SetResStrings(nullptr);
    uint8_t packet[kTftpMaxPacket];
    std::size_t length = BuildBusyReply(packet);
    EXPECT_EQ(Bytes(packet, packet + length), ErrorBytes(0, kEnglishBusyText)) << "no library";
}

TEST(TftpRequestPath, names_are_refused_outside_the_served_directory_or_when_too_long) {
    const std::string dir = "/srv/tftp/";
    // The directory has 10 characters and the name 249, so the whole path is exactly 259. One more
    // character is TooLong.
    const std::string longName(259 - dir.size(), 'n');
    const struct {
        std::string name;
        ERequestPath result;
    } cases[] = {
        {"boot.img", ERequestPath::Inside},
        {"sub/boot.img", ERequestPath::Inside},
        {"sub//boot.img", ERequestPath::Inside},
        {"./boot.img", ERequestPath::Inside},
        // Windows strips trailing dots: there these names are refused.
        {"...", kWindowsNameRules ? ERequestPath::Outside : ERequestPath::Inside},
        {"..boot", ERequestPath::Inside},
        {"boot..", kWindowsNameRules ? ERequestPath::Outside : ERequestPath::Inside},
        {"a..b/c", ERequestPath::Inside},
        {"", ERequestPath::Inside},
        {"..", ERequestPath::Outside},
        {"../x", ERequestPath::Outside},
        {"sub/../../x", ERequestPath::Outside},
        {"sub/..", ERequestPath::Outside},
        {"a/../b", ERequestPath::Outside},
        {"/etc/passwd", ERequestPath::Outside},
        {"//etc/passwd", ERequestPath::Outside},
        {longName, ERequestPath::Inside},
        {longName + "x", ERequestPath::TooLong},
        {std::string(513, 'y'), ERequestPath::TooLong},
    };
    for (const auto& test : cases) {
        // The path buffer is filled in all cases, refused names included, as the check below
        // requires.
        char path[kFullPathCapacity];
        EXPECT_EQ(BuildRequestPath(dir.c_str(), test.name.c_str(), path), test.result)
            << "name \"" << test.name << "\"";
        // The whole path is kept for the log, also when it cannot be opened.
        EXPECT_EQ(std::string(path), dir + test.name);
    }
    char path[kFullPathCapacity];
    // An empty directory is refused as TooLong rather than served as the current one.
    EXPECT_EQ(BuildRequestPath("", "boot.img", path), ERequestPath::TooLong);
}

// A component counts when it starts with ".lanfeed-upload-" in any letter case, dash included, at
// the start of the whole name or after a separator. Text before the prefix, or a missing dash,
// does not count.
TEST(TftpRequestPath, names_of_upload_temporary_files_are_recognised_in_any_component) {
    const struct {
        const char* szName;
        bool named;
    } cases[] = {
        {".lanfeed-upload-123", true},
        {".lanfeed-upload-", true},
        {"sub/.lanfeed-upload-9", true},
        {".lanfeed-upload-x/inner.bin", true},
        {"a/b/.lanfeed-upload-", true},
        {"sub\\.lanfeed-upload-1", kWindowsNameRules},  // a separator on Windows only
        // Any letter case: a case-insensitive folder opens the leftover by each.
        {".LANFEED-UPLOAD-1", true},
        {"sub/.Lanfeed-Upload-2", true},
        {".lanfeed-UPLOAD-", true},
        {".LANFEED-UPLOAD", false},
        {".lanfeed-upload", false},
        {"lanfeed-upload-1", false},
        {"x.lanfeed-upload-1", false},
        {"sub/x.lanfeed-upload-1", false},
        {"", false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(NamesUploadTemp(test.szName), test.named) << test.szName;
    }
}

TEST(WindowsNames, refuses_names_that_windows_takes_outside_the_served_folder) {
    for (const auto& test : kWindowsNameCases) {
        // Each name must be judged by its Windows column, whatever the platform the test runs on.
        EXPECT_EQ(IsUnsafeWindowsName(test.szName), test.refusedOnWindows)
            << "name \"" << test.szName << "\"";
        // Keeps the table consistent: any name refused on Linux must also be refused on Windows.
        if (test.refusedOnLinux) {
            EXPECT_TRUE(test.refusedOnWindows) << "name \"" << test.szName << "\"";
        }
    }
}

TEST(TftpRequestPath, applies_the_windows_name_rule_only_where_the_program_runs_on_windows) {
    const std::string dir = kWindowsNameRules ? "C:\\srv\\tftp\\" : "/srv/tftp/";
    for (const auto& test : kWindowsNameCases) {
        // Only the rule of the platform the build runs on applies here.
        bool refused = kWindowsNameRules ? test.refusedOnWindows : test.refusedOnLinux;
        char path[kFullPathCapacity];
        EXPECT_EQ(BuildRequestPath(dir.c_str(), test.szName, path),
                  refused ? ERequestPath::Outside : ERequestPath::Inside)
            << "name \"" << test.szName << "\"";
        EXPECT_EQ(std::string(path), dir + test.szName);
    }
}

// Trailing separators collapse to one, and the stored value with its separator must be at most 259
// characters. A refused value leaves the previous directory in place.
TEST(TftpServeDir, stores_exactly_one_trailing_separator_and_refuses_what_does_not_fit) {
    const std::string longest(258, 'd');  // with its separator: 259 characters
    const std::string separator(1, kPathSeparator);
    const std::string before = "/before" + separator;
    const struct {
        std::string path;
        bool stored;
        std::string value;
    } cases[] = {
        {"/srv/tftp", true, "/srv/tftp" + separator},
        {"/srv/tftp/", true, "/srv/tftp" + separator},
        {"/srv/tftp///", true, "/srv/tftp" + separator},
        {"/", true, separator},
        {"//", true, separator},
        {"", false, before},
        {"/" + longest.substr(1), true, "/" + longest.substr(1) + separator},
        {"/" + longest, false, before},
        {"/" + longest + "/", false, before},
        // A backslash separates on Windows only; on Linux it is part of a name.
        {"C:\\srv\\tftp\\", true, kPathSeparator == '\\' ? "C:\\srv\\tftp\\" : "C:\\srv\\tftp\\/"},
    };
    for (const auto& test : cases) {
        // Resetting to "/before" before each row makes a refusal visible as "/before" plus its
        // separator.
        ASSERT_TRUE(SetServeDir("/before"));
        EXPECT_EQ(SetServeDir(test.path.c_str()), test.stored) << test.path;
        char copy[kMaxPath];
        CopyServeDir(copy);
        EXPECT_EQ(std::string(copy), test.value) << test.path;
    }
}

// The directory is switched between 201 and 2 characters. A reader copying while it changes must
// get one of the two whole values, never a mix of the two.
TEST(TftpServeDir, readers_see_the_old_or_the_new_directory_whole) {
    const std::string first = "/" + std::string(200, 'a');
    const std::string second = "/b";
    std::atomic<bool> stop{false};
    std::atomic<int> mixtures{0};
    ASSERT_TRUE(SetServeDir(second.c_str()));
    std::thread writer([&] {
        while (!stop) {
            SetServeDir(first.c_str());
            SetServeDir(second.c_str());
        }
    });
    // 200000 copies race the writer's loop. Any value other than the two whole directories is
    // counted.
    for (int i = 0; i < 200000; ++i) {
        char copy[kMaxPath];
        CopyServeDir(copy);
        std::string value = copy;
        if (value != first + kPathSeparator && value != second + kPathSeparator) {
            ++mixtures;
        }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(mixtures, 0);
}

}  // namespace
