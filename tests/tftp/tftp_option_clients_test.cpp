// Real clients that ask for options (curl, atftp, busybox) fetching from the
// real program byte for byte, with option answers switched on and off.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "lang/resource_ids.h"
#include "tests/tftp/tftp_peer.h"

namespace {

struct COptionClient {
    const char* szName;
    // The command line that fetches `name` into `out`.
    std::string (*fetch)(const std::string& name, const std::string& out);
};

void PrintTo(const COptionClient& client, std::ostream* out) {
    *out << client.szName;
}

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

const COptionClient kClients[] = {
    // curl asks for tsize, blksize and timeout.
    {"curl_blksize_1468",
     [](const std::string& name, const std::string& out) {
         return "curl -sS --tftp-blksize 1468 -o " + Quote(out) + " " +
                Quote("tftp://127.0.0.1/" + name);
     }},
    {"atftp_blksize_windowsize_tsize",
     [](const std::string& name, const std::string& out) {
         return "atftp --option 'blksize 1428' --option 'windowsize 16' --option 'tsize 0' -g -r " +
                Quote(name) + " -l " + Quote(out) + " 127.0.0.1";
     }},
    {"busybox_blksize_1468",
     [](const std::string& name, const std::string& out) {
         return "busybox tftp -g -b 1468 -r " + Quote(name) + " -l " + Quote(out) + " 127.0.0.1";
     }},
    // busybox asks for tsize alone unless given a block size.
    {"busybox_plain",
     [](const std::string& name, const std::string& out) {
         return "busybox tftp -g -r " + Quote(name) + " -l " + Quote(out) + " 127.0.0.1";
     }},
};

enum class EOptions { Off, On };

using CParam = std::tuple<COptionClient, EOptions>;

class TftpOptionClients : public testing::TestWithParam<CParam> {
  protected:
    void SetUp() override {
        if (std::get<EOptions>(GetParam()) == EOptions::On) {
            m_server.SwitchOptionsOn();
        }
        ASSERT_TRUE(m_server.Start()) << "port 69 never opened";
    }

    CTftpServer m_server;
};

TEST_P(TftpOptionClients, fetch_every_size_byte_for_byte) {
    const COptionClient& client = std::get<COptionClient>(GetParam());
    const bool bOptions = std::get<EOptions>(GetParam()) == EOptions::On;
    // Empty, exactly one and two large blocks (ending on an empty block), and
    // a few megabytes that end on a short one.
    const std::size_t sizes[] = {0, 1428, 2 * 1468, (3u << 20) + 7};
    for (std::size_t size : sizes) {
        m_server.Put("s" + std::to_string(size), MakeContent(size, static_cast<uint32_t>(size)));
    }
    const std::string outDir = m_server.Program().Dir() + "fetched/";
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(outDir), nullptr), 0);
    for (std::size_t size : sizes) {
        const std::string name = "s" + std::to_string(size);
        int status = -1;
        std::string output = RunClient(client.fetch(name, outDir + name), &status);
        EXPECT_EQ(status, 0) << name << ": " << output;
        std::string fetched = m_server.Program().ReadFile("fetched/" + name);
        EXPECT_EQ(fetched.size(), size) << name << ": " << output;
        EXPECT_TRUE(fetched == MakeContent(size, static_cast<uint32_t>(size)))
            << name << " differs";
    }
    auto log = m_server.StopAndReadLog();
    const std::string prefix = LogText(IDS_OPTIONS_ACCEPTED, std::string("")).value_or("?");
    int negotiated = 0;
    for (const std::string& line : log) {
        negotiated += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    // Every one of these clients asks at least for tsize, which an empty file
    // leaves unanswered; curl asks for more.
    const bool bEmptyNegotiates = std::string(client.szName) != "busybox_plain";
    const int expected = static_cast<int>(std::size(sizes)) - (bEmptyNegotiates ? 0 : 1);
    EXPECT_EQ(negotiated, bOptions ? expected : 0);
    for (std::size_t size : sizes) {
        std::string path = m_server.Program().PathOf("s" + std::to_string(size));
        EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, path)), 1) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Debian, TftpOptionClients,
    testing::Combine(testing::ValuesIn(kClients), testing::Values(EOptions::Off, EOptions::On)),
    [](const testing::TestParamInfo<CParam>& param) {
        return std::string(std::get<COptionClient>(param.param).szName) +
               (std::get<EOptions>(param.param) == EOptions::On ? "_options_on" : "_options_off");
    });

}  // namespace
