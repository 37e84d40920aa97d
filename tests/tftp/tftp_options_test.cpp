// Which read-request options the server accepts and what its OACK says, and
// the user's switch for them in "lanfeed.ini". Plain functions over bytes and
// real files.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tftp/tftp_switches.h"
#include "tftp/tftp_options.h"

namespace {

using COptionList = std::vector<std::pair<std::string, std::string>>;

// The option area of a request: name, NUL, value, NUL, ...
std::vector<uint8_t> OptionBytes(const COptionList& options) {
    // Each pair is written as name, NUL, value, NUL, so an empty value still adds its NUL:
    // {"multicast", ""} becomes "multicast\0\0".
    std::vector<uint8_t> bytes;
    for (const auto& [name, value] : options) {
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.push_back(0);
    }
    return bytes;
}

// Opcode 6 goes first as two big-endian bytes, then the pairs in the same layout as a request. For
// example, {{"blksize", "1468"}} gives 2 + 8 + 5 = 15 bytes.
std::vector<uint8_t> Oack(const COptionList& options) {
    std::vector<uint8_t> packet = {0, 6};
    std::vector<uint8_t> pairs = OptionBytes(options);
    packet.insert(packet.end(), pairs.begin(), pairs.end());
    return packet;
}

// 8 MiB (2^23), so every tsize answer for an ordinary file reads "8388608".
constexpr int64_t kSize = 8388608;

// One row of the table: the options asked for, in order; the file size handed to NegotiateOptions;
// the pairs the OACK must hold; and the block size, window, reply wait and log text that must
// result.
struct CNegotiationCase {
    const char* szWhat;
    COptionList asked;
    int64_t fileSize;
    COptionList answered;  // empty: no OACK
    std::size_t blockSize;
    std::size_t windowSize;
    // The wait is 2000 ms unless a timeout is accepted, and then it is that many seconds in ms:
    // timeout 1 gives 1000, and timeout 255 gives 255000.
    int replyWaitMs;
    // Names are in lower case, in the order they were asked, joined by ", ". This holds even where
    // the OACK echoes another spelling, as the row "names in any case" shows.
    const char* szLogged;
};

// From the rows: blksize accepts 8 to 65464 and answers larger numbers, even ones past 64 bits,
// with 65464. Anything below 8, or not plain digits (sign, space, empty), is refused. timeout
// accepts only 1 to 255. A windowsize above 0 is cut to fit whole packets of block plus 4-byte
// header: 2032 × 516 = 1,048,512 and 16 × 65468 = 1,047,488, both within 1,048,576, which one more
// packet would pass. A refused option leaves its default: 512, 1 or 2000.
const CNegotiationCase kCases[] = {
    {"no options", {}, kSize, {}, 512, 1, 2000, ""},
    {"block size as asked",
     {{"blksize", "1468"}},
     kSize,
     {{"blksize", "1468"}},
     1468,
     1,
     2000,
     "blksize 1468"},
    {"smallest block size", {{"blksize", "8"}}, kSize, {{"blksize", "8"}}, 8, 1, 2000, "blksize 8"},
    {"block size under 8", {{"blksize", "7"}}, kSize, {}, 512, 1, 2000, ""},
    {"largest block size",
     {{"blksize", "65464"}},
     kSize,
     {{"blksize", "65464"}},
     65464,
     1,
     2000,
     "blksize 65464"},
    {"block size over the largest",
     {{"blksize", "65465"}},
     kSize,
     {{"blksize", "65464"}},
     65464,
     1,
     2000,
     "blksize 65464"},
    {"block size past 64 bits",
     {{"blksize", "99999999999999999999999"}},
     kSize,
     {{"blksize", "65464"}},
     65464,
     1,
     2000,
     "blksize 65464"},
    {"block size not a number", {{"blksize", "big"}}, kSize, {}, 512, 1, 2000, ""},
    {"block size empty", {{"blksize", ""}}, kSize, {}, 512, 1, 2000, ""},
    {"block size signed", {{"blksize", "+1024"}}, kSize, {}, 512, 1, 2000, ""},
    {"block size with a space", {{"blksize", " 1024"}}, kSize, {}, 512, 1, 2000, ""},
    {"transfer size answered with the file's",
     {{"tsize", "0"}},
     kSize,
     {{"tsize", "8388608"}},
     512,
     1,
     2000,
     "tsize 8388608"},
    {"transfer size of an empty file left out",
     {{"tsize", "0"}, {"blksize", "1024"}},
     0,
     {{"blksize", "1024"}},
     1024,
     1,
     2000,
     "blksize 1024"},
    {"transfer size without a size to tell", {{"tsize", "0"}}, -1, {}, 512, 1, 2000, ""},
    {"time-out of 1 s", {{"timeout", "1"}}, kSize, {{"timeout", "1"}}, 512, 1, 1000, "timeout 1"},
    {"time-out of 255 s",
     {{"timeout", "255"}},
     kSize,
     {{"timeout", "255"}},
     512,
     1,
     255000,
     "timeout 255"},
    {"time-out of 0", {{"timeout", "0"}}, kSize, {}, 512, 1, 2000, ""},
    {"time-out of 256", {{"timeout", "256"}}, kSize, {}, 512, 1, 2000, ""},
    {"window of 16",
     {{"windowsize", "16"}},
     kSize,
     {{"windowsize", "16"}},
     512,
     16,
     2000,
     "windowsize 16"},
    {"window of 0", {{"windowsize", "0"}}, kSize, {}, 512, 1, 2000, ""},
    // Past the bound the bound is answered (then cut to the buffer), as for blksize.
    {"window over 65535",
     {{"windowsize", "65536"}},
     kSize,
     {{"windowsize", "2032"}},
     512,
     2032,
     2000,
     "windowsize 2032"},
    {"largest window cut to the buffer",
     {{"windowsize", "65535"}},
     kSize,
     {{"windowsize", "2032"}},
     512,
     2032,
     2000,
     "windowsize 2032"},
    {"window cut by the block size asked after it",
     {{"windowsize", "64"}, {"blksize", "65464"}},
     kSize,
     {{"windowsize", "16"}, {"blksize", "65464"}},
     65464,
     16,
     2000,
     "windowsize 16, blksize 65464"},
    {"names in any case, echoed as spelled",
     {{"BLKSIZE", "1468"}, {"WindowSize", "8"}, {"TSize", "0"}},
     kSize,
     {{"BLKSIZE", "1468"}, {"WindowSize", "8"}, {"TSize", "8388608"}},
     1468,
     8,
     2000,
     "blksize 1468, windowsize 8, tsize 8388608"},
    {"unknown options left out",
     {{"multicast", ""}, {"rollover", "0"}, {"blksize", "1024"}, {"utimeout", "5000"}},
     kSize,
     {{"blksize", "1024"}},
     1024,
     1,
     2000,
     "blksize 1024"},
    {"only unknown options", {{"multicast", ""}, {"rollover", "0"}}, kSize, {}, 512, 1, 2000, ""},
    {"a repeated option counts once, the first",
     {{"blksize", "1024"}, {"BLKSIZE", "2048"}},
     kSize,
     {{"blksize", "1024"}},
     1024,
     1,
     2000,
     "blksize 1024"},
    {"a refused option does not hide the others",
     {{"blksize", "4"}, {"tsize", "0"}, {"timeout", "300"}, {"windowsize", "4"}},
     kSize,
     {{"tsize", "8388608"}, {"windowsize", "4"}},
     512,
     4,
     2000,
     "tsize 8388608, windowsize 4"},
    {"all four at once",
     {{"blksize", "1428"}, {"windowsize", "16"}, {"tsize", "0"}, {"timeout", "3"}},
     kSize,
     {{"blksize", "1428"}, {"windowsize", "16"}, {"tsize", "8388608"}, {"timeout", "3"}},
     1428,
     16,
     3000,
     "blksize 1428, windowsize 16, tsize 8388608, timeout 3"},
};

TEST(TftpOptions, accepted_options_shape_the_oack_the_transfer_and_the_log_line) {
    for (const CNegotiationCase& test : kCases) {
        SCOPED_TRACE(test.szWhat);
        std::vector<uint8_t> bytes = OptionBytes(test.asked);
        // A fresh result for each row, so no OACK or parameter can carry over from the row before.
        CNegotiation result;
        NegotiateOptions(bytes, test.fileSize, &result);
        // Only m_oackLength bytes are compared, so an unanswered request must leave that length at
        // 0.
        std::vector<uint8_t> oack(result.m_oack, result.m_oack + result.m_oackLength);
        EXPECT_EQ(oack, test.answered.empty() ? std::vector<uint8_t>{} : Oack(test.answered));
        EXPECT_EQ(result.m_params.m_blockSize, test.blockSize);
        EXPECT_EQ(result.m_params.m_windowSize, test.windowSize);
        EXPECT_EQ(result.m_params.m_replyWaitMs, test.replyWaitMs);
        EXPECT_STREQ(result.m_szAccepted, test.szLogged);
    }
}

// Reading stops at the first pair that lacks its value or a NUL, but pairs already complete still
// count. That is why the torn windowsize after a whole blksize 1024 still leaves 1024.
TEST(TftpOptions, unterminated_or_odd_option_areas_are_read_no_further) {
    using std::string_literals::operator""s;
    const struct {
        const char* szWhat;
        std::string bytes;
        std::size_t blockSize;
    } cases[] = {
        {"a name without its value", "blksize\0"s, 512},
        {"a value without its NUL", "blksize\0001024"s, 512},
        {"a name without its NUL", "blksize"s, 512},
        {"a good pair, then a torn one", "blksize\0001024\0windowsize\0"s, 1024},
        {"a lone NUL", "\0"s, 512},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.szWhat);
        // The "s literals keep their embedded NULs. "\0001024" is the octal escape \000 followed
        // by "1024", so the digits are not read as part of the escape.
        std::vector<uint8_t> bytes(test.bytes.begin(), test.bytes.end());
        CNegotiation result;
        NegotiateOptions(bytes, kSize, &result);
        EXPECT_EQ(result.m_params.m_blockSize, test.blockSize);
        // No row asks for 512, so an OACK must exist exactly when a block size other than the
        // default was taken.
        EXPECT_EQ(result.m_oackLength > 0, test.blockSize != 512);
    }
}

TEST(TftpOptions, the_longest_request_fits_the_oack) {
    // A request near its 516 bytes: a long unknown name is left out, and every
    // option that is answered gets its widest value.
    COptionList asked = {{std::string(400, 'x'), "1"},
                         {"TSIZE", "0"},
                         {"blksize", "65464"},
                         {"timeout", "255"},
                         {"windowsize", "65535"}};
    // The 400-character unknown name is dropped from the answer, which leaves room in the OACK for
    // every accepted option at its widest value.
    std::vector<uint8_t> bytes = OptionBytes(asked);
    CNegotiation result;
    // INT64_MAX as the file size makes the tsize answer 19 digits long. windowsize 65535 is then
    // cut to 16 by the block size 65464 that follows it.
    NegotiateOptions(bytes, INT64_MAX, &result);
    EXPECT_EQ(std::vector<uint8_t>(result.m_oack, result.m_oack + result.m_oackLength),
              Oack({{"TSIZE", "9223372036854775807"},
                    {"blksize", "65464"},
                    {"timeout", "255"},
                    {"windowsize", "16"}}));
    // The log lowers "TSIZE" to "tsize" while the OACK above keeps the client's spelling.
    EXPECT_STREQ(result.m_szAccepted,
                 "tsize 9223372036854775807, blksize 65464, timeout 255, windowsize 16");
}

// Receiving an upload, tsize is the device's to announce: echoed when above
// 0 and kept for the check against the room there is; every other option is
// answered as for a read.
TEST(TftpOptions, receiving_echoes_the_announced_size_and_keeps_it) {
    // declared is the m_declaredSize expected afterwards; -1 means no size was kept.
    const struct {
        const char* szWhat;
        COptionList asked;
        COptionList answered;
        int64_t declared;
        std::size_t blockSize;
        std::size_t windowSize;
    } cases[] = {
        {"a size", {{"tsize", "18422"}}, {{"tsize", "18422"}}, 18422, 512, 1},
        {"size 0 goes unanswered", {{"tsize", "0"}}, {}, -1, 512, 1},
        {"no size", {{"blksize", "1468"}}, {{"blksize", "1468"}}, -1, 1468, 1},
        {"beyond any bound, saturated",
         {{"TSIZE", "99999999999999999999999"}},
         {{"TSIZE", "4611686018427387904"}},
         int64_t{1} << 62,
         512,
         1},
        {"with a window",
         {{"blksize", "1468"}, {"windowsize", "16"}, {"tsize", "5000000000"}},
         {{"blksize", "1468"}, {"windowsize", "16"}, {"tsize", "5000000000"}},
         5000000000,
         1468,
         16},
    };
    // Each row passes -1 as the file size and EOptionSide::Receive. The tsize answer then comes
    // from the client's own value: 0 is not answered, and a number past any bound is saturated to
    // 2^62 = 4611686018427387904.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.szWhat);
        std::vector<uint8_t> bytes = OptionBytes(test.asked);
        CNegotiation result;
        NegotiateOptions(bytes, -1, &result, EOptionSide::Receive);
        std::vector<uint8_t> oack(result.m_oack, result.m_oack + result.m_oackLength);
        EXPECT_EQ(oack, test.answered.empty() ? std::vector<uint8_t>{} : Oack(test.answered));
        EXPECT_EQ(result.m_declaredSize, test.declared);
        EXPECT_EQ(result.m_params.m_blockSize, test.blockSize);
        EXPECT_EQ(result.m_params.m_windowSize, test.windowSize);
    }
    // Sending, the size asked for is no size at all: the file's own is told.
    std::vector<uint8_t> bytes = OptionBytes({{"tsize", "18422"}});
    // On the sending side, the client's 18422 is ignored. The file size 700 is answered, and
    // m_declaredSize stays at -1.
    CNegotiation result;
    NegotiateOptions(bytes, 700, &result);
    EXPECT_EQ(std::vector<uint8_t>(result.m_oack, result.m_oack + result.m_oackLength),
              Oack({{"tsize", "700"}}));
    EXPECT_EQ(result.m_declaredSize, -1);
}

// The rows show that only a value of exactly "1", optionally quoted, in a [tftp] section turns
// answers on. Section and key names match in any case, and spaces around them are ignored. Only
// the first options key counts.
TEST(TftpOptionsSwitch, only_options_1_in_section_tftp_turns_answers_on) {
    const struct {
        const char* szWhat;
        const char* szIni;  // null: no file
        bool on;
    } cases[] = {
        {"no file", nullptr, false},
        {"no section", "[lang]\nrc=vizize_ze.dll\n", false},
        {"options=1", "[tftp]\noptions=1\n", true},
        {"names in any case, spaces around", "[TFTP]\n Options = 1 \n", true},
        {"quoted", "[tftp]\noptions=\"1\"\n", true},
        {"options=0", "[tftp]\noptions=0\n", false},
        {"options=yes", "[tftp]\noptions=yes\n", false},
        {"options=10", "[tftp]\noptions=10\n", false},
        {"empty value", "[tftp]\noptions=\n", false},
        {"key in another section", "[lang]\noptions=1\n[tftp]\n", false},
        {"first key counts", "[tftp]\noptions=0\noptions=1\n", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.szWhat);
        CTempDir dir;
        // The path is built even when no file is written, so the "no file" row reads a name that
        // does not exist.
        std::string path = dir.Path() + "lanfeed.ini";
        if (test.szIni) {
            dir.WriteFile("lanfeed.ini", test.szIni);
        }
        // Storing the opposite of the expected value first means a read that leaves the flag
        // untouched fails the check. A missing file or section must actively turn answers off.
        g_bAnswerTftpOptions.store(!test.on);
        ReadTftpOptionsSwitch(path.c_str());
        EXPECT_EQ(g_bAnswerTftpOptions.load(), test.on);
    }
}

}  // namespace
