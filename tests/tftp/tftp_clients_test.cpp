// Real TFTP clients from Debian's packages (tftp-hpa, atftp, curl) fetching
// from the real program: every size byte for byte, netascii, and the errors
// the clients must report.
#include <gtest/gtest.h>

#include <string>

#include "lang/resource_ids.h"
#include "tests/tftp/tftp_peer.h"

namespace {

struct CClient {
    const char* szName;
    // Command lines that fetch `name` into `out`, in octet and in netascii mode.
    std::string (*octet)(const std::string& name, const std::string& out);
    std::string (*netascii)(const std::string& name, const std::string& out);
    // How the client shows the error with `text` (TFTP error code `code`).
    bool (*reported)(const std::string& output, int status, int code, const std::string& text);
};

void PrintTo(const CClient& client, std::ostream* out) {
    *out << client.szName;
}

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

const CClient kClients[] = {
    {"tftp_hpa",
     [](const std::string& name, const std::string& out) {
         return "tftp 127.0.0.1 -m octet -c get " + Quote(name) + " " + Quote(out);
     },
     [](const std::string& name, const std::string& out) {
         return "tftp 127.0.0.1 -m netascii -c get " + Quote(name) + " " + Quote(out);
     },
     // tftp-hpa exits 0 even after an ERROR; it prints the code and the text.
     [](const std::string& output, int, int code, const std::string& text) {
         return output.find("Error code " + std::to_string(code) + ": " + text) !=
                std::string::npos;
     }},
    {"atftp",
     [](const std::string& name, const std::string& out) {
         return "atftp -g -r " + Quote(name) + " -l " + Quote(out) + " 127.0.0.1";
     },
     [](const std::string& name, const std::string& out) {
         return "printf 'mode netascii\\nget %s %s\\nquit\\n' " + Quote(name) + " " + Quote(out) +
                " | atftp 127.0.0.1";
     },
     [](const std::string& output, int status, int, const std::string& text) {
         return status != 0 &&
                output.find("error received from server <" + text + ">") != std::string::npos;
     }},
    {"curl",
     [](const std::string& name, const std::string& out) {
         return "curl -sS --path-as-is -o " + Quote(out) + " " + Quote("tftp://127.0.0.1/" + name);
     },
     [](const std::string& name, const std::string& out) {
         return "curl -sS --path-as-is -o " + Quote(out) + " " +
                Quote("tftp://127.0.0.1/" + name + ";mode=netascii");
     },
     // curl tells TFTP errors apart by its exit status: 69 for an access
     // violation, 71 for the undefined code 0.
     [](const std::string&, int status, int code, const std::string&) {
         return status == (code == 2 ? 69 : 71);
     }},
};

class TftpClients : public testing::TestWithParam<CClient> {
  protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start()) << "port 69 never opened"; }
    std::string Out(const std::string& name) const { return m_outDir + name; }

    CTftpServer m_server;
    const std::string m_outDir = m_server.Program().Dir() + "fetched/";
};

TEST_P(TftpClients, fetches_every_size_byte_for_byte) {
    const CClient& client = GetParam();
    const std::size_t sizes[] = {0, 511, 512, 513, 1000, 1 << 20, 33553919, 40u << 20};
    for (std::size_t size : sizes) {
        m_server.Put("s" + std::to_string(size), MakeContent(size, static_cast<uint32_t>(size)));
    }
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(m_outDir), nullptr), 0);
    for (std::size_t size : sizes) {
        const std::string name = "s" + std::to_string(size);
        int status = -1;
        std::string output = RunClient(client.octet(name, Out(name)), &status);
        EXPECT_EQ(status, 0) << name << ": " << output;
        std::string fetched = m_server.Program().ReadFile("fetched/" + name);
        EXPECT_EQ(fetched.size(), size) << name << ": " << output;
        EXPECT_TRUE(fetched == MakeContent(size, static_cast<uint32_t>(size)))
            << name << " differs";
    }
    auto log = m_server.StopAndReadLog();
    for (std::size_t size : sizes) {
        std::string path = m_server.Program().PathOf("s" + std::to_string(size));
        EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, path)), 1) << path;
    }
}

TEST_P(TftpClients, netascii_fetch_returns_the_bytes_unchanged) {
    const CClient& client = GetParam();
    // Text as a Unix system keeps it: what goes out unchanged also comes back
    // unchanged through a client's netascii reading.
    std::string text;
    for (int line = 0; line < 200; ++line) {
        text += "line " + std::to_string(line) + ": the quick brown fox\tjumps\n";
    }
    m_server.Put("notes.txt", text);
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(m_outDir), nullptr), 0);
    int status = -1;
    std::string output = RunClient(client.netascii("notes.txt", Out("notes.txt")), &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(m_server.Program().ReadFile("fetched/notes.txt"), text);
}

TEST_P(TftpClients, reports_missing_directory_and_refused_names) {
    const CClient& client = GetParam();
    m_server.Put("sub/inner.bin", "inner");
    m_server.Put("inside.bin", "inside");
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(m_outDir), nullptr), 0);
    const struct {
        std::string name;
        int code;
        std::string text;
    } cases[] = {
        {"missing.bin", 0, "No such file or directory"},
        {"sub", 0, "Is a directory"},
        {"../inside.bin", 2, "Access violation"},
        {"sub/../inside.bin", 2, "Access violation"},
    };
    for (const auto& test : cases) {
        int status = -1;
        std::string output = RunClient(client.octet(test.name, Out("x")), &status);
        EXPECT_TRUE(client.reported(output, status, test.code, test.text))
            << test.name << ": status " << status << ", output: " << output;
    }
    auto log = m_server.StopAndReadLog();
    for (const auto& test : cases) {
        EXPECT_GE(CountOf(log, LogText(IDS_OPEN_FAILED, m_server.Program().PathOf(test.name))), 1)
            << test.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Debian, TftpClients, testing::ValuesIn(kClients),
                         [](const testing::TestParamInfo<CClient>& param) {
                             return std::string(param.param.szName);
                         });

}  // namespace
