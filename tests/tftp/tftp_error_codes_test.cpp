// The error codes of ERROR packets that carry a C-library error: code 0 unless
// the user switched the RFC codes on in "lanfeed.ini", then 1 for a missing
// file, 2 for a refused one and 0 for passing trouble, always with the C
// library's text. Plain functions over bytes, one socket pair and real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system_text.h"
#include "platform/udp_socket.h"
#include "tests/support/temp_dir.h"
#include "tftp/tftp_errors.h"
#include "tftp/tftp_switches.h"

namespace {

// The "busy" text of a library without its own.
constexpr char kEnglishBusyText[] = "Server busy, try again later";

using Bytes = std::vector<uint8_t>;

// Lays out a TFTP ERROR packet as opcode 5 and the code, each as two big-endian bytes, then the
// text and a closing zero. The buffer starts zeroed, so the opcode's high byte and the final byte
// need no writes. For example, code 1 with text "ab" gives 00 05 00 01 61 62 00.
Bytes ErrorBytes(uint16_t code, const std::string& text) {
    Bytes packet(4 + text.size() + 1, 0);
    packet[1] = 5;
    // High byte first: code 2 gives 00 02.
    packet[2] = static_cast<uint8_t>(code >> 8);
    packet[3] = static_cast<uint8_t>(code & 0xFF);
    std::copy(text.begin(), text.end(), packet.begin() + 4);
    return packet;
}

// Copies only the length that BuildErrorReply reports, so the compared vector holds no leftover
// bytes from the larger buffer.
Bytes Reply(int code) {
    uint8_t packet[kTftpMaxPacket];
    std::size_t length = BuildErrorReply(code, packet);
    return Bytes(packet, packet + length);
}

// Sets the switch for one test and puts back what it was.
class CRfcCodes {
  public:
    // exchange sets the new value and returns the old one in one atomic step, and the destructor
    // stores the old value back. Each test therefore leaves the switch as it found it, even when
    // an EXPECT fails. Copying is deleted so the restore runs only once.
    explicit CRfcCodes(bool on) : m_bWas(g_bRfcErrorCodes.exchange(on)) {}
    ~CRfcCodes() { g_bRfcErrorCodes.store(m_bWas); }
    CRfcCodes(const CRfcCodes&) = delete;
    CRfcCodes& operator=(const CRfcCodes&) = delete;

  private:
    bool m_bWas;
};

TEST(TftpErrorCodes, each_c_library_error_gets_the_code_of_its_meaning_only_when_switched_on) {
    const struct {
        const char* szWhat;
        int error;
        uint16_t code;  // with the switch on
    } cases[] = {
        {"ENOENT", ENOENT, 1},
        {"ENOTDIR", ENOTDIR, 1},
        {"ENAMETOOLONG", ENAMETOOLONG, 1},
        {"EACCES", EACCES, 2},
        {"EPERM", EPERM, 2},
        {"EISDIR", EISDIR, 2},
        {"ELOOP", ELOOP, 2},
        {"EMFILE", EMFILE, 0},
        {"ENFILE", ENFILE, 0},
        {"ENOMEM", ENOMEM, 0},
        {"EIO", EIO, 0},
        {"EAGAIN", EAGAIN, 0},
        // Not in the table: passing trouble as well.
        {"EINTR", EINTR, 0},
        {"ENOSPC", ENOSPC, 0},
        {"EBUSY", EBUSY, 0},
        {"ENXIO", ENXIO, 0},
        {"no error", 0, 0},
        {"a negative number", -1, 0},
        {"a number no system has", 4000, 0},
    };
    for (const auto& test : cases) {
        // Labels every failure inside this pass with the case's name, such as "EACCES".
        SCOPED_TRACE(test.szWhat);
        EXPECT_EQ(TftpCodeForErrno(test.error), test.code);
        // The text the system gives for the number, as the server sends it.
        char scratch[256];
        // The expected text comes from ErrorText for the same number rather than from a literal,
        // so the test holds whatever words the platform's C library uses.
        const std::string text = ErrorText(test.error, scratch, sizeof scratch);
        {
            // Each guard lives in its own block, so the switch is back to its earlier value before
            // the next block sets it.
            CRfcCodes on(true);
            // kErrnoCodeBase plus the error number is how a C-library error reaches
            // BuildErrorReply. With the switch on, only the code field follows the table above;
            // the text stays the same.
            EXPECT_EQ(Reply(kErrnoCodeBase + test.error), ErrorBytes(test.code, text));
        }
        {
            CRfcCodes off(false);
            // With the switch off, every C-library error, including 0 and unknown numbers, carries
            // code 0.
            EXPECT_EQ(Reply(kErrnoCodeBase + test.error), ErrorBytes(0, text));
        }
    }
}

TEST(TftpErrorCodes, switched_on_only_the_code_field_changes) {
    using std::string_literals::operator""s;
    const struct {
        int code;
        bool on;
        std::string packet;
    } cases[] = {
        {kErrnoCodeBase + ENOENT, true, "\0\5\0\1No such file or directory\0"s},
        {kErrnoCodeBase + ENOENT, false, "\0\5\0\0No such file or directory\0"s},
        {kErrnoCodeBase + EISDIR, true, "\0\5\0\2Is a directory\0"s},
        {kErrnoCodeBase + EACCES, true, "\0\5\0\2Permission denied\0"s},
        {kErrnoCodeBase + EMFILE, true, "\0\5\0\0Too many open files\0"s},
        // The C library's words: "File name too long" here, "Filename too
        // long" on Windows.
        {kErrnoCodeBase + ENAMETOOLONG, true, "\0\5\0\1"s + std::strerror(ENAMETOOLONG) + "\0"s},
    };
    for (const auto& test : cases) {
        // A new guard for each case, so the previous case's setting is put back before this one
        // sets its own.
        CRfcCodes codes(test.on);
        EXPECT_EQ(Reply(test.code), Bytes(test.packet.begin(), test.packet.end()))
            << "code " << test.code << (test.on ? ", switched on" : ", switched off");
    }
}

TEST(TftpErrorCodes, table_codes_and_the_busy_reply_stay_as_they_are_when_switched_on) {
    CRfcCodes on(true);
    // The table ends at the row whose m_code is -1. Each row must keep its own code and text while
    // the switch is on.
    for (const TftpErrorRow* row = TftpErrorTable; row->m_code != -1; ++row) {
        EXPECT_EQ(Reply(row->m_code), ErrorBytes(static_cast<uint16_t>(row->m_code), row->m_szText))
            << "code " << row->m_code;
    }
    // Under the C-library range: error number -92, known to no table.
    EXPECT_EQ(Reply(8), ErrorBytes(0, "Unknown error -92"));
    uint8_t packet[kTftpMaxPacket];
    // The busy reply keeps code 0 even with the switch on.
    std::size_t length = BuildBusyReply(packet);
    EXPECT_EQ(Bytes(packet, packet + length), ErrorBytes(0, kEnglishBusyText));
}

TEST(TftpErrorCodes, send_error_packet_sends_the_switched_code) {
    // The transfer's socket, connected to a requester's on loopback.
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    CSocket transfer;
    CSocket requester;
    sockaddr_in requesterAddress{};
    // Port 0 lets the system pick any free port for each socket.
    ASSERT_EQ(OpenUdpSocketAt(loopback, 0, &transfer), 0);
    ASSERT_EQ(OpenUdpSocketAt(loopback, 0, &requester), 0);
    ASSERT_TRUE(GetLocalAddress(requester.Get(), &requesterAddress));
    // Connecting lets SendErrorPacket, which gets only the socket, reach the requester.
    ASSERT_TRUE(ConnectSocket(transfer.Get(), requesterAddress));
    // Both switch states use the same socket pair. Each pass reads its datagram before the next
    // pass sends, so the replies cannot be mixed up.
    for (bool on : {true, false}) {
        CRfcCodes codes(on);
        SendErrorPacket(transfer.Get(), kErrnoCodeBase + ENOENT);
        uint8_t received[kTftpMaxPacket + 1];
        // Waiting first makes a lost datagram fail here instead of blocking the receive.
        ASSERT_EQ(WaitForDatagram(requester.Get(), 5000), EPortWait::Readable);
        sockaddr_in from{};
        int error = 0;
        auto length = ReceiveDatagram(requester.Get(), received, &from, &error);
        ASSERT_GT(length, 0) << (on ? "switched on" : "switched off");
        EXPECT_EQ(Bytes(received, received + length),
                  ErrorBytes(on ? 1 : 0, "No such file or directory"))
            << (on ? "switched on" : "switched off");
    }
}

TEST(TftpErrorCodesSwitch, only_errorcodes_rfc_in_section_tftp_turns_the_codes_on) {
    const struct {
        const char* szWhat;
        const char* szIni;  // null: no file
        bool on;
    } cases[] = {
        {"no file", nullptr, false},
        {"no section", "[lang]\nrc=vizize_ze.dll\n", false},
        {"errorcodes=rfc", "[tftp]\nerrorcodes=rfc\n", true},
        {"value in any case", "[tftp]\nerrorcodes=RFC\n", true},
        {"names in any case, spaces around", "[TFTP]\n ErrorCodes = Rfc \n", true},
        {"quoted", "[tftp]\nerrorcodes=\"rfc\"\n", true},
        {"beside the options key", "[tftp]\noptions=1\nerrorcodes=rfc\n", true},
        {"errorcodes=0", "[tftp]\nerrorcodes=0\n", false},
        {"errorcodes=1", "[tftp]\nerrorcodes=1\n", false},
        {"errorcodes=yes", "[tftp]\nerrorcodes=yes\n", false},
        {"errorcodes=rfc1350", "[tftp]\nerrorcodes=rfc1350\n", false},
        {"longer than the value buffer", "[tftp]\nerrorcodes=rfc     x\n", false},
        {"rfc with a prefix", "[tftp]\nerrorcodes=xrfc\n", false},
        {"empty value", "[tftp]\nerrorcodes=\n", false},
        {"key in another section", "[lang]\nerrorcodes=rfc\n[tftp]\n", false},
        {"first key counts", "[tftp]\nerrorcodes=default\nerrorcodes=rfc\n", false},
        {"the options key alone", "[tftp]\noptions=1\n", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.szWhat);
        // A fresh folder for each case, so no file from an earlier case is left behind.
        CTempDir dir;
        std::string path = dir.Path() + "lanfeed.ini";
        // With no text, no file is written and the path names a file that is not there.
        if (test.szIni) {
            dir.WriteFile("lanfeed.ini", test.szIni);
        }
        // The switch starts at the opposite of the expected result. The case passes only if the
        // read itself sets the value, including turning the switch off.
        CRfcCodes before(!test.on);
        ReadTftpErrorCodesSwitch(path.c_str());
        EXPECT_EQ(g_bRfcErrorCodes.load(), test.on);
    }
}

}  // namespace
