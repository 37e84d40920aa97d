// The real program's ERROR replies to names it cannot serve, with and without
// "[tftp] errorcodes=rfc" in lanfeed.ini: the code field tells a missing file
// (1) and a refused one (2) from passing trouble only when switched on, while
// the text is the C library's either way. Seen as bytes and through the
// Debian clients that show the code.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/tftp/tftp_peer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReplyMs = 5000;
constexpr char kRfcIni[] = "[tftp]\nerrorcodes=rfc\n";

// The one reply `name` gets from the program on port 69.
Bytes ReplyTo(const std::string& name) {
    CTftpPeer peer;
    Bytes datagram;
    if (!peer.Send(MakeRequest(1, name)) || !peer.Receive(&datagram, nullptr, kReplyMs)) {
        return {};
    }
    return datagram;
}

TEST(TftpErrorReplies, rfc_codes_tell_missing_from_refused_names_and_the_default_stays_code_0) {
    const std::string longName(300, 'n');
    const struct {
        std::string name;
        uint16_t rfcCode;      // with errorcodes=rfc
        uint16_t defaultCode;  // without
        std::string text;
    } cases[] = {
        {"missing.bin", 1, 0, "No such file or directory"},
        {"nofolder/missing.bin", 1, 0, "No such file or directory"},
        {"dangling", 1, 0, "No such file or directory"},
        {"plain.bin/inner.bin", 1, 0, "Not a directory"},
        {longName, 1, 0, "File name too long"},
        {"sub", 2, 0, "Is a directory"},
        {"loop", 2, 0, "Too many levels of symbolic links"},
        {"locked.bin", 2, 0, "Permission denied"},
        // Refused by the server itself: code 2 and the table's text either way.
        {"zero", 2, 2, "Access violation"},
        {"environ", 2, 2, "Access violation"},
        {"../plain.bin", 2, 2, "Access violation"},
    };
    for (bool bRfc : {true, false}) {
        SCOPED_TRACE(bRfc ? "errorcodes=rfc" : "no key");
        // The program runs as nobody, so that a file without read rights stays
        // unread: root reads every file.
        CTftpServer server;
        ASSERT_TRUE(RunAsUser(server.Program(), kNobodyUid));
        const std::string dir = server.Program().Dir();
        if (bRfc) {
            server.Put("lanfeed.ini", kRfcIni);
        }
        server.Put("plain.bin", "plain");
        server.Put("sub/inner.bin", "inner");
        server.Put("locked.bin", "locked");
        ASSERT_EQ(chmod((dir + "locked.bin").c_str(), 0), 0);
        fs::create_symlink("/nonexistent/target", dir + "dangling");
        fs::create_symlink("loop", dir + "loop");
        fs::create_symlink("/dev/zero", dir + "zero");
        fs::create_symlink("/proc/self/environ", dir + "environ");
        ASSERT_TRUE(server.Start());
        for (const auto& test : cases) {
            EXPECT_EQ(ReplyTo(test.name),
                      MakeError(bRfc ? test.rfcCode : test.defaultCode, test.text))
                << test.name.substr(0, 40);
        }
        // Files that are there are served as ever.
        EXPECT_EQ(ReplyTo("plain.bin"), MakeData(1, "plain"));
        EXPECT_EQ(ReplyTo("sub/inner.bin"), MakeData(1, "inner"));
        ASSERT_TRUE(server.WaitForTransfersToEnd(30000));
        EXPECT_EQ(server.Program().Stop(), 0);
    }
}

TEST(TftpErrorReplies, only_errorcodes_rfc_in_section_tftp_switches_the_code) {
    const struct {
        const char* szWhat;
        const char* szIni;  // null: no lanfeed.ini
        uint16_t code;      // for a missing file
    } cases[] = {
        {"no lanfeed.ini", nullptr, 0},
        {"errorcodes=rfc", kRfcIni, 1},
        {"names and value in any case", "[Tftp]\nERRORCODES = RFC\n", 1},
        {"beside options=1", "[tftp]\noptions=1\nerrorcodes=rfc\n", 1},
        {"errorcodes=0", "[tftp]\nerrorcodes=0\n", 0},
        {"errorcodes=1", "[tftp]\nerrorcodes=1\n", 0},
        {"errorcodes=yes", "[tftp]\nerrorcodes=yes\n", 0},
        {"errorcodes=rfc1350", "[tftp]\nerrorcodes=rfc1350\n", 0},
        {"in another section", "[lang]\nerrorcodes=rfc\n", 0},
        {"options=1 alone", "[tftp]\noptions=1\n", 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.szWhat);
        CTftpServer server;
        if (test.szIni) {
            server.Put("lanfeed.ini", test.szIni);
        }
        ASSERT_TRUE(server.Start());
        EXPECT_EQ(ReplyTo("missing.bin"), MakeError(test.code, "No such file or directory"));
        ASSERT_TRUE(server.WaitForTransfersToEnd());
        EXPECT_EQ(server.Program().Stop(), 0);
    }
}

// Clients that show the code: each tells a missing file and a refused one
// from passing trouble only when the program sends the RFC codes.
TEST(TftpErrorReplies, real_clients_see_the_code_the_switch_chooses) {
    const struct {
        const char* szName;
        std::string (*command)(const std::string& name, const std::string& out);
        bool (*reported)(const std::string& output, int status, int code, const std::string& text);
    } clients[] = {
        {"tftp-hpa",
         [](const std::string& name, const std::string& out) {
             return "tftp 127.0.0.1 -m octet -c get " + name + " '" + out + "'";
         },
         [](const std::string& output, int, int code, const std::string& text) {
             return output.find("Error code " + std::to_string(code) + ": " + text) !=
                    std::string::npos;
         }},
        {"busybox",
         [](const std::string& name, const std::string& out) {
             return "busybox tftp -g -r " + name + " -l '" + out + "' 127.0.0.1";
         },
         [](const std::string& output, int status, int code, const std::string& text) {
             return status != 0 &&
                    output.find("(" + std::to_string(code) + ") " + text) != std::string::npos;
         }},
        // curl tells the codes apart by its exit status alone: 68 for "file
        // not found", 69 for an access violation, 71 for code 0.
        {"curl",
         [](const std::string& name, const std::string& out) {
             return "curl -sS -o '" + out + "' tftp://127.0.0.1/" + name;
         },
         [](const std::string&, int status, int code, const std::string&) {
             return status == (code == 1 ? 68 : code == 2 ? 69 : 71);
         }},
    };
    const struct {
        const char* szName;
        int rfcCode;
        std::string text;
    } names[] = {
        {"missing.bin", 1, "No such file or directory"},
        {"sub", 2, "Is a directory"},
    };
    for (bool bRfc : {true, false}) {
        SCOPED_TRACE(bRfc ? "errorcodes=rfc" : "no key");
        CTftpServer server;
        if (bRfc) {
            server.Put("lanfeed.ini", kRfcIni);
        }
        server.Put("sub/inner.bin", "inner");
        ASSERT_TRUE(server.Start());
        const std::string out = server.Program().Dir() + "fetched";
        for (const auto& client : clients) {
            for (const auto& name : names) {
                int status = -1;
                std::string output = RunClient(client.command(name.szName, out), &status);
                EXPECT_TRUE(client.reported(output, status, bRfc ? name.rfcCode : 0, name.text))
                    << client.szName << " " << name.szName << ": status " << status
                    << ", output: " << output;
            }
        }
        ASSERT_TRUE(server.WaitForTransfersToEnd());
        EXPECT_EQ(server.Program().Stop(), 0);
    }
}

}  // namespace
