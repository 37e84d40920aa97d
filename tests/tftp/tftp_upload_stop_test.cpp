// Uploads and the program's end, as a user sees them: a stop in the middle
// of uploads into a folder without unnamed files (where each upload has a
// temporary file with a name) leaves nothing behind and logs each upload's
// end. The program runs as the user nobody.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lang/resource_ids.h"
#include "tests/support/lang_strings.h"
#include "tests/tftp/tftp_peer.h"
#include "tests/tftp/upload_server.h"

namespace {

// Uploads in every stage a stop can meet them: lock step and windowed ones
// with blocks stored, and ones whose DATA 1 has not come (after ACK 0, after
// an OACK). The devices then go silent, with reply waits far longer than any
// stop may take.
TEST(TftpUploadStop, a_stop_in_the_middle_of_uploads_leaves_nothing_and_logs_each_end) {
    CUploadServer server;
    CTempDir source;
    CFuseFolder fuse(source.Path(), server.ServedPath("fuse"));
    ASSERT_TRUE(fuse.Mounted());
    ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, kUploadsAndOptionsOn));
    const struct {
        const char* name;
        TftpOptionList options;
        int blocks;  // DATA blocks sent before the stop
    } cases[] = {
        {"lock-step.bin", {}, 3},
        {"one-block.bin", {}, 1},
        {"windowed.bin", {{"blksize", "1024"}, {"windowsize", "4"}, {"timeout", "30"}}, 8},
        {"waiting-after-ack-0.bin", {}, 0},
        {"waiting-after-oack.bin", {{"blksize", "1024"}, {"timeout", "30"}}, 0},
    };
    std::vector<std::unique_ptr<CRawDevice>> devices;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devices.push_back(std::make_unique<CRawDevice>());
        CRawDevice& device = *devices.back();
        Bytes first = device.Request(kWrq, std::string("fuse/") + c.name, c.options);
        ASSERT_EQ(first, c.options.empty() ? MakeAck(0) : MakeOack(c.options));
        std::size_t blockSize = c.options.empty() ? 512 : 1024;
        for (int block = 1; block <= c.blocks; ++block) {
            device.Send(MakeData(static_cast<uint16_t>(block), Block(blockSize, 'u')));
            if (c.options.empty() || block % 4 == 0) {
                ASSERT_EQ(device.Next(), MakeAck(static_cast<uint16_t>(block)));
            }
        }
    }
    // Every upload has its temporary file from its request on.
    EXPECT_EQ(TempLeftovers(source.Path()).size(), std::size(cases));
    int exitCode = -1;
    auto log = server.StopAndReadLog(&exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(TempLeftovers(source.Path()).empty()) << "a stop leaves no temporary file";
    for (const auto& c : cases) {
        EXPECT_FALSE(std::filesystem::exists(source.Path() + c.name)) << c.name;
        const std::string path = server.ServedPath(std::string("fuse/") + c.name);
        EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_STOPPED, path.c_str())), 1)
            << c.name << ": one end line";
        EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_REQUEST, "127.0.0.1", path.c_str())),
                  1)
            << c.name;
    }
}

}  // namespace
