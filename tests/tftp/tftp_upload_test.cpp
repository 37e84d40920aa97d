// Uploads (write requests), switched on by the user: real clients from
// Debian's packages put files byte for byte, the refusals a device must hear,
// a device that stops or a disk that fills leaving nothing behind, a name
// taken meanwhile, a lost last ACK, and the switch off answering as before.
// The program runs as the user nobody, so permissions and the naming of the
// unnamed file behave as they do for a user.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lang/resource_ids.h"
#include "platform/upload_file.h"
#include "tests/support/lang_strings.h"
#include "tests/tftp/tftp_peer.h"
#include "tests/tftp/upload_server.h"
#include "tftp/admission_limits.h"
#include "tftp/tftp_errors.h"
#include "tftp/write_request.h"

namespace {

// One real client putting a file.
struct CPutClient {
    const char* szName;
    std::string (*command)(const std::string& local, const std::string& remote);
    std::size_t blockSize;  // what the client asks for
};

void PrintTo(const CPutClient& client, std::ostream* out) {
    *out << client.szName;
}

const CPutClient kPutClients[] = {
    {"tftp_hpa",
     [](const std::string& local, const std::string& remote) {
         return "tftp 127.0.0.1 -m octet -c put " + Quote(local) + " " + Quote(remote);
     },
     512},
    {"atftp",
     [](const std::string& local, const std::string& remote) {
         return "atftp --put -l " + Quote(local) + " -r " + Quote(remote) + " 127.0.0.1";
     },
     512},
    {"atftp_blksize",
     [](const std::string& local, const std::string& remote) {
         return "atftp --option 'blksize 1468' --put -l " + Quote(local) + " -r " + Quote(remote) +
                " 127.0.0.1";
     },
     1468},
    {"atftp_blksize_windowsize",
     [](const std::string& local, const std::string& remote) {
         return "atftp --option 'blksize 1468' --option 'windowsize 16' --put -l " + Quote(local) +
                " -r " + Quote(remote) + " 127.0.0.1";
     },
     1468},
    {"curl",
     [](const std::string& local, const std::string& remote) {
         return "curl -sS -T " + Quote(local) + " " + Quote("tftp://127.0.0.1/" + remote);
     },
     512},
    {"busybox",
     [](const std::string& local, const std::string& remote) {
         return "busybox tftp -p -l " + Quote(local) + " -r " + Quote(remote) + " 127.0.0.1";
     },
     512},
};

class TftpUploadClients : public testing::TestWithParam<CPutClient> {};

TEST_P(TftpUploadClients, put_every_size_byte_for_byte_with_a_line_for_request_and_end) {
    const CPutClient& client = GetParam();
    CUploadServer server;
    server.Put("lanfeed.ini", server.WithFolder(kUploadsAndOptionsOn));
    ASSERT_TRUE(RunAsUser(server.Program(), kNobodyUid));
    ASSERT_TRUE(StartWithUmask(&server, "022")) << "port 69 never opened";
    CTempDir sources;
    // Empty, around one block, a multiple of the client's block size, and
    // one block past 65535 blocks (the block number wraps to 0).
    const std::size_t sizes[] = {
        0, 511, 512, 513, 64 * client.blockSize, 65536 * client.blockSize + 1};
    for (std::size_t size : sizes) {
        const std::string name = "up" + std::to_string(size) + ".bin";
        const std::string local = sources.WriteFile(name, MakeContent(size, 7 + size));
        int status = -1;
        std::string output = RunClient(client.command(local, name), &status);
        EXPECT_EQ(status, 0) << name << ": " << output;
        std::string stored = server.ReadServed(name);
        EXPECT_EQ(stored.size(), size) << name << ": " << output;
        EXPECT_TRUE(stored == MakeContent(size, 7 + size)) << name << " differs";
        struct stat status_ {};
        ASSERT_EQ(stat(server.ServedPath(name).c_str(), &status_), 0) << name;
        EXPECT_EQ(status_.st_mode & 0777, 0644u)
            << name << ": readable, never executable, less the umask 022";
        EXPECT_EQ(status_.st_uid, static_cast<uid_t>(kNobodyUid)) << name;
    }
    EXPECT_TRUE(TempLeftovers(server.ServedDir()).empty());
    auto log = server.StopAndReadLog();
    for (std::size_t size : sizes) {
        const std::string path = server.ServedPath("up" + std::to_string(size) + ".bin");
        EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_REQUEST, "127.0.0.1", path.c_str())),
                  1)
            << path;
        EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_DONE, path.c_str(),
                                                   std::to_string(size).c_str())),
                  1)
            << path;
    }
    // Another umask, another mode: the program's umask decides, not a fixed
    // mode.
    ASSERT_TRUE(StartWithUmask(&server, "077"));
    const std::string local = sources.WriteFile("private.bin", MakeContent(700, 5));
    int status = -1;
    std::string output = RunClient(client.command(local, "private.bin"), &status);
    EXPECT_EQ(server.ReadServed("private.bin"), MakeContent(700, 5)) << output;
    struct stat privateStatus {};
    ASSERT_EQ(stat(server.ServedPath("private.bin").c_str(), &privateStatus), 0);
    EXPECT_EQ(privateStatus.st_mode & 0777, 0600u) << "0644 less the umask 077";
}

INSTANTIATE_TEST_SUITE_P(Debian, TftpUploadClients, testing::ValuesIn(kPutClients),
                         [](const testing::TestParamInfo<CPutClient>& param) {
                             return std::string(param.param.szName);
                         });

TEST(TftpUpload,
     lock_step_acknowledges_each_block_and_a_repeated_one_again_without_a_second_write) {
    CUploadServer server;
    ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, kUploadsOn));
    CRawDevice device;
    EXPECT_EQ(device.Request(kWrq, "raw.bin"), MakeAck(0));
    EXPECT_NE(device.Port(), 69) << "the transfer answers from a port of its own";
    const struct {
        Bytes sent;
        Bytes expected;
    } steps[] = {
        {MakeData(1, Block(512, 'a')), MakeAck(1)},
        {MakeData(1, Block(512, 'a')), MakeAck(1)},  // its ACK was lost: acknowledged again
        {MakeData(2, Block(512, 'b')), MakeAck(2)},
        {MakeData(3, Block(100, 'c')), MakeAck(3)},
        {MakeData(3, Block(100, 'c')), MakeAck(3)},  // the last one again, after the end
    };
    for (const auto& step : steps) {
        device.Send(step.sent);
        EXPECT_EQ(device.Next(), step.expected);
    }
    EXPECT_FALSE(device.HasPending()) << "one answer to each DATA";
    EXPECT_EQ(server.ReadServed("raw.bin"), Block(512, 'a') + Block(512, 'b') + Block(100, 'c'));
    auto log = server.StopAndReadLog();
    const std::string path = server.ServedPath("raw.bin");
    EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_REQUEST, "127.0.0.1", path.c_str())), 1);
    EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_DONE, path.c_str(), "1124")), 1);
}

TEST(TftpUpload, refusals_answer_with_their_code_and_leave_everything_as_it_was) {
    CUploadServer server;
    CTempDir outside;
    ASSERT_EQ(RunCommand("chmod 777 " + Quote(outside.Path()), nullptr), 0);
    server.PutServed("exists.bin", "old content");
    server.PutServed("sub/inner.bin", "inner");
    const std::string dir = server.ServedDir();
    ASSERT_EQ(RunCommand("cd " + Quote(dir) + " && ln -s " + Quote(outside.Path()) +
                             " outlink && ln -s nowhere dangling && mkdir ro && chmod 555 ro",
                         nullptr),
              0);
    ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, kUploadsOn));
    const std::string kExists = "File already exists";
    const std::string kNotFound = "File not found";
    const std::string kAccess = "Access violation";
    const struct {
        std::string name;
        uint16_t code;
        std::string text;
    } cases[] = {
        {"exists.bin", 6, kExists},
        {"dangling", 6, kExists},  // a link is a name that is taken, wherever it leads
        {"sub", 6, kExists},
        {"missing/new.bin", 1, kNotFound},
        {"exists.bin/new.bin", 1, kNotFound},
        {"../new.bin", 2, kAccess},
        {"sub/../../new.bin", 2, kAccess},
        {"/tmp/new.bin", 2, kAccess},
        {"outlink/new.bin", 2, kAccess},  // a link to a folder outside is not followed
        {"ro/new.bin", 2, kAccess},
        {"sub/", 2, kAccess},
        {std::string(kUploadTempPrefix) + "1", 2, kAccess},
        {"sub/" + std::string(kUploadTempPrefix) + "1", 2, kAccess},
    };
    for (const auto& test : cases) {
        CRawDevice device;
        EXPECT_EQ(Text(device.Request(kWrq, test.name)), Text(MakeError(test.code, test.text)))
            << test.name;
    }
    // A fetch of a temporary name is refused like a name outside.
    server.PutServed(std::string(kUploadTempPrefix) + "2", "half an upload");
    CRawDevice fetcher;
    EXPECT_EQ(Text(fetcher.Request(kRrq, std::string(kUploadTempPrefix) + "2")),
              Text(MakeError(2, kAccess)));

    EXPECT_EQ(server.ReadServed("exists.bin"), "old content");
    EXPECT_TRUE(std::filesystem::is_empty(outside.Path()));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "ro"));
    EXPECT_FALSE(std::filesystem::exists(dir + "new.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir + "sub/new.bin"));
    auto log = server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_EXISTS, "127.0.0.1",
                                               (dir + "exists.bin").c_str())),
              1)
        << "the line names the device";
    EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_REFUSED,
                                               (dir + "missing/new.bin").c_str(), ENOENT)),
              1);
}

// The switch counts only as "uploads=1" in section [tftp]; off, a write
// request is answered as it always was. Names with the prefix of the
// temporary files are the exception: leftovers go at every start, and a read
// or a write of such a name, in any letter case, is an access violation.
TEST(TftpUpload, switched_off_write_requests_get_the_answers_they_always_had) {
    const std::string kIniFiles[] = {
        "",
        "[tftp]\nuploads=0\n",
        "[tftp]\nuploads=yes\noptions=1\n",
        "[other]\nuploads=1\n",
    };
    for (const std::string& ini : kIniFiles) {
        CUploadServer server;
        server.PutServed("exists.bin", "old content");
        const std::string leftover = std::string(kUploadTempPrefix) + "9";
        server.PutServed(leftover, "left by a crash");
        // Not a name the program makes: kept, but no more served.
        const std::string upperCase = ".LANFEED-UPLOAD-9";
        server.PutServed(upperCase, "not touched");
        ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, ini));
        EXPECT_FALSE(std::filesystem::exists(server.ServedPath(leftover))) << ini;
        CRawDevice existing;
        EXPECT_TRUE(existing.Request(kWrq, "exists.bin").empty()) << ini << ": no answer";
        CRawDevice fresh;
        EXPECT_EQ(Text(fresh.Request(kWrq, "new.bin")),
                  Text(MakeError(0, "No such file or directory")))
            << ini;
        for (const auto& [opcode, name] :
             {std::pair{kRrq, upperCase}, std::pair{kWrq, upperCase}, std::pair{kWrq, leftover}}) {
            CRawDevice device;
            EXPECT_EQ(Text(device.Request(opcode, name)), Text(MakeError(2, "Access violation")))
                << ini << ": " << opcode << " " << name;
        }
        EXPECT_EQ(server.ReadServed(upperCase), "not touched") << ini;
        EXPECT_FALSE(std::filesystem::exists(server.ServedPath("new.bin"))) << ini;
        auto log = server.StopAndReadLog();
        EXPECT_EQ(CountOf(log, LogText(IDS_REQUEST_TAKEN, std::string("127.0.0.1"))), 5) << ini;
        EXPECT_EQ(CountOf(log, LogText(IDS_NOT_READ_REQUEST, 2)), 1) << ini;
        EXPECT_EQ(CountOf(log, LogText(IDS_OPEN_FAILED, server.ServedPath("new.bin"))), 1) << ini;
        EXPECT_EQ(server.ReadServed("exists.bin"), "old content") << ini;
    }
}

TEST(TftpUpload, temporary_files_a_crash_left_are_removed_at_start) {
    CUploadServer server;
    const std::string prefix = kUploadTempPrefix;
    server.PutServed(prefix + "1", "left by a crash");
    server.PutServed("sub/" + prefix + "2", "left by a crash");
    server.PutServed("keep.bin", "kept");
    server.PutServed(".lanfeed-upload", "not the prefix");
    ASSERT_EQ(RunCommand("chmod 777 " + Quote(server.ServedPath("sub")), nullptr), 0);
    ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, kUploadsOn));
    EXPECT_TRUE(TempLeftovers(server.ServedDir()).empty());
    EXPECT_EQ(server.ReadServed("keep.bin"), "kept");
    EXPECT_EQ(server.ReadServed(".lanfeed-upload"), "not the prefix");
}

// A device that stops in the middle: nothing of its file is left, under its
// name or any other.
TEST(TftpUpload, a_device_that_stops_halfway_leaves_nothing) {
    enum class EStop {
        SilentBeforeData,
        SilentAfterTwoBlocks,
        ErrorAfterTwoBlocks,
        StraysAfterTwoBlocks,   // then only datagrams that are no DATA, 3 a second
        RepeatsAfterTwoBlocks,  // then block 2 again and again, 3 times a second
    };
    const struct {
        const char* name;
        EStop stop;
        uint32_t line;
    } cases[] = {
        {"silent_before_data.bin", EStop::SilentBeforeData, IDS_UPLOAD_TIMED_OUT},
        {"silent.bin", EStop::SilentAfterTwoBlocks, IDS_UPLOAD_TIMED_OUT},
        {"error.bin", EStop::ErrorAfterTwoBlocks, IDS_UPLOAD_PEER_ERROR},
        {"strays.bin", EStop::StraysAfterTwoBlocks, IDS_UPLOAD_TIMED_OUT},
        {"repeats.bin", EStop::RepeatsAfterTwoBlocks, IDS_UPLOAD_TIMED_OUT},
    };
    CUploadServer server;
    ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, kUploadsOn));
    std::vector<std::unique_ptr<CRawDevice>> devices;
    for (const auto& test : cases) {
        devices.push_back(std::make_unique<CRawDevice>());
        CRawDevice& device = *devices.back();
        EXPECT_EQ(device.Request(kWrq, test.name), MakeAck(0)) << test.name;
        if (test.stop == EStop::SilentBeforeData) {
            continue;
        }
        device.Send(MakeData(1, Block(512, '1')));
        EXPECT_EQ(device.Next(), MakeAck(1)) << test.name;
        device.Send(MakeData(2, Block(512, '2')));
        EXPECT_EQ(device.Next(), MakeAck(2)) << test.name;
        if (test.stop == EStop::ErrorAfterTwoBlocks) {
            device.Send(MakeError(0, "cancelled"));
        }
    }
    // Datagrams that move nothing on do not put off the end.
    std::atomic<bool> bStop{false};
    std::thread chatter([&] {
        while (!bStop) {
            devices[3]->Send(MakeAck(7));
            devices[4]->Send(MakeData(2, Block(512, '2')));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    // Like a read's requester: the device that never sent data hears ACK 0
    // twice in all; the one that went silent hears its last ACK again after
    // each wait of 2 s, four times, and the fifth wait ends the upload.
    for (std::size_t quiet : {std::size_t{1}, std::size_t{3}}) {
        int resends = 0;
        while (devices[quiet]->Next(3000) == MakeAck(2)) {
            ++resends;
        }
        EXPECT_EQ(resends, 4) << cases[quiet].name;
    }
    // Each copy of block 2 is acknowledged again until the upload ends.
    int copies = 0;
    while (devices[4]->Next(1500) == MakeAck(2)) {
        ++copies;
    }
    bStop = true;
    chatter.join();
    EXPECT_GE(copies, 20);
    EXPECT_LE(copies, 50);
    EXPECT_EQ(devices[0]->Next(0), MakeAck(0));
    EXPECT_TRUE(devices[0]->Next(0).empty());
    auto lineOf = [&](const auto& test) {
        return FormatLibraryString(test.line, server.ServedPath(test.name).c_str());
    };
    for (const auto& test : cases) {
        EXPECT_FALSE(std::filesystem::exists(server.ServedPath(test.name))) << test.name;
    }
    EXPECT_TRUE(TempLeftovers(server.ServedDir()).empty());
    auto log = server.StopAndReadLog();
    for (const auto& test : cases) {
        EXPECT_EQ(CountOf(log, lineOf(test)), 1) << test.name;
    }
}

TEST(TftpUpload, a_server_stopped_in_the_middle_of_uploads_leaves_nothing) {
    CUploadServer server;
    ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, kUploadsOn));
    CRawDevice pending;  // its DATA 1 has not come yet
    EXPECT_EQ(pending.Request(kWrq, "pending.bin"), MakeAck(0));
    CRawDevice running;
    EXPECT_EQ(running.Request(kWrq, "running.bin"), MakeAck(0));
    running.Send(MakeData(1, Block(512, 'r')));
    EXPECT_EQ(running.Next(), MakeAck(1));
    EXPECT_EQ(server.Program().Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(server.ServedPath("pending.bin")));
    EXPECT_FALSE(std::filesystem::exists(server.ServedPath("running.bin")));
    EXPECT_TRUE(TempLeftovers(server.ServedDir()).empty());
}

TEST(TftpUpload, a_name_created_while_the_data_comes_is_not_replaced) {
    CUploadServer server;
    ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, kUploadsOn));
    CRawDevice device;
    EXPECT_EQ(device.Request(kWrq, "race.bin"), MakeAck(0));
    device.Send(MakeData(1, Block(512, 'd')));
    EXPECT_EQ(device.Next(), MakeAck(1));
    server.PutServed("race.bin", "theirs");
    device.Send(MakeData(2, Block(10, 'd')));
    EXPECT_EQ(Text(device.Next()), Text(MakeError(6, "File already exists")));
    EXPECT_EQ(server.ReadServed("race.bin"), "theirs");
    EXPECT_TRUE(TempLeftovers(server.ServedDir()).empty());
    auto log = server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_EXISTS, "127.0.0.1",
                                               server.ServedPath("race.bin").c_str())),
              1);
}

TEST(TftpUpload, options_are_answered_with_an_oack_that_data_1_follows) {
    CUploadServer server;
    ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, kUploadsAndOptionsOn));

    CRawDevice device;
    EXPECT_EQ(
        device.Request(kWrq, "opt.bin", {{"blksize", "1024"}, {"tsize", "1500"}, {"timeout", "3"}}),
        MakeOack({{"blksize", "1024"}, {"tsize", "1500"}, {"timeout", "3"}}));
    device.Send(MakeData(1, Block(1024, 'o')));
    EXPECT_EQ(device.Next(), MakeAck(1));
    device.Send(MakeData(2, Block(476, 'p')));
    EXPECT_EQ(device.Next(), MakeAck(2));
    EXPECT_EQ(server.ReadServed("opt.bin"), Block(1024, 'o') + Block(476, 'p'));

    // A window of 4 blocks of 8 bytes: the end of each window is
    // acknowledged, and a gap once with the last block in order.
    CRawDevice windowed;
    EXPECT_EQ(windowed.Request(kWrq, "win.bin", {{"blksize", "8"}, {"windowsize", "4"}}),
              MakeOack({{"blksize", "8"}, {"windowsize", "4"}}));
    std::string expected;
    auto send = [&](uint16_t block, std::size_t size) {
        windowed.Send(MakeData(block, Block(size, static_cast<char>('a' + block))));
    };
    for (uint16_t block = 1; block <= 3; ++block) {
        send(block, 8);
    }
    EXPECT_TRUE(windowed.Next(300).empty()) << "no ACK within a window";
    send(4, 8);
    EXPECT_EQ(windowed.Next(), MakeAck(4));
    send(5, 8);
    send(7, 8);  // 6 went missing
    send(8, 8);
    EXPECT_EQ(windowed.Next(), MakeAck(5));
    EXPECT_TRUE(windowed.Next(300).empty()) << "a gap is acknowledged once";
    for (uint16_t block = 6; block <= 8; ++block) {
        send(block, 8);
    }
    send(9, 3);
    EXPECT_EQ(windowed.Next(), MakeAck(9));
    for (uint16_t block = 1; block <= 8; ++block) {
        expected += Block(8, static_cast<char>('a' + block));
    }
    expected += Block(3, 'a' + 9);
    EXPECT_EQ(server.ReadServed("win.bin"), expected);

    // An announced size beyond the largest upload is refused at once.
    CRawDevice huge;
    EXPECT_EQ(
        Text(huge.Request(kWrq, "huge.bin", {{"tsize", std::to_string(kMaxUploadBytes + 1)}})),
        Text(MakeError(3, "Disk full or allocation exceeded")));
    EXPECT_FALSE(std::filesystem::exists(server.ServedPath("huge.bin")));
    auto log = server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, LogText(IDS_OPTIONS_ACCEPTED,
                                   std::string("blksize 1024, tsize 1500, timeout 3"))),
              1);
}

// A small disk of its own for the test: a tmpfs mounted in the test's own
// mount namespace, which the program started afterwards shares.
bool MountSmallDisk(const std::string& path, const char* size) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    std::filesystem::create_directories(path);
    std::string options = std::string("size=") + size + ",mode=0777";
    return mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TEST(TftpUpload, a_disk_that_fills_gives_error_3_and_leaves_nothing) {
    CUploadServer server;
    const std::string small = server.ServedPath("small");
    ASSERT_TRUE(MountSmallDisk(small, "256k")) << std::strerror(errno);
    ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, kUploadsAndOptionsOn));

    // Announced: refused before any data.
    CRawDevice announced;
    EXPECT_EQ(Text(announced.Request(kWrq, "small/big.bin", {{"tsize", "1000000"}})),
              Text(MakeError(3, "Disk full or allocation exceeded")));

    // Not announced: the data runs into the full disk.
    CRawDevice device;
    EXPECT_EQ(device.Request(kWrq, "small/big.bin"), MakeAck(0));
    Bytes reply;
    for (uint16_t block = 1; block <= 2000; ++block) {
        device.Send(MakeData(block, Block(block == 2000 ? 10 : 512, 'f')));
        reply = device.Next();
        if (reply != MakeAck(block)) {
            break;
        }
    }
    EXPECT_EQ(Text(reply), Text(MakeError(3, "Disk full or allocation exceeded")));
    EXPECT_TRUE(std::filesystem::is_empty(small));
    // The same disk still takes what fits.
    CTempDir sources;
    const std::string local = sources.WriteFile("fits.bin", MakeContent(100000, 3));
    int status = -1;
    std::string output =
        RunClient("tftp 127.0.0.1 -m octet -c put " + Quote(local) + " small/fits.bin", &status);
    EXPECT_EQ(server.ReadServed("small/fits.bin"), MakeContent(100000, 3)) << output;
    auto log = server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_WRITE_FAILED,
                                               (small + "/big.bin").c_str(), ENOSPC)),
              1);
}

TEST(TftpUpload, a_folder_without_unnamed_files_takes_uploads_through_a_named_temporary_file) {
    CUploadServer server;
    CTempDir source;
    source.MakeDir("ro");
    CFuseFolder fuse(source.Path(), server.ServedPath("fuse"));
    ASSERT_TRUE(fuse.Mounted());
    ASSERT_EQ(RunCommand("chmod 555 " + Quote(source.Path() + "ro"), nullptr), 0);
    ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, kUploadsOn));
    const std::string prefix = kUploadTempPrefix;

    // Whole: stored under its name, nothing else left.
    CTempDir sources;
    const std::string local = sources.WriteFile("cfg.bin", MakeContent(100000, 9));
    int status = -1;
    std::string output =
        RunClient("tftp 127.0.0.1 -m octet -c put " + Quote(local) + " fuse/cfg.bin", &status);
    EXPECT_EQ(server.ReadServed("fuse/cfg.bin"), MakeContent(100000, 9)) << output;
    EXPECT_TRUE(TempLeftovers(source.Path()).empty());
    CRawDevice again;
    EXPECT_EQ(Text(again.Request(kWrq, "fuse/cfg.bin")), Text(MakeError(6, "File already exists")));

    // Under way: the temporary file is there, and no request reaches it.
    CRawDevice device;
    EXPECT_EQ(device.Request(kWrq, "fuse/half.bin"), MakeAck(0));
    device.Send(MakeData(1, Block(512, 'h')));
    EXPECT_EQ(device.Next(), MakeAck(1));
    std::vector<std::string> temporary = TempLeftovers(source.Path());
    ASSERT_EQ(temporary.size(), 1u);
    const std::string tempName = "fuse/" + std::filesystem::path(temporary[0]).filename().string();
    CRawDevice fetcher;
    EXPECT_EQ(Text(fetcher.Request(kRrq, tempName)), Text(MakeError(2, "Access violation")));
    CRawDevice writer;
    EXPECT_EQ(Text(writer.Request(kWrq, tempName)), Text(MakeError(2, "Access violation")));
    // Broken off by the device: nothing left.
    device.Send(MakeError(0, "cancelled"));
    EXPECT_TRUE(device.Next(500).empty());
    EXPECT_TRUE(TempLeftovers(source.Path()).empty());
    EXPECT_FALSE(std::filesystem::exists(source.Path() + "half.bin"));

    // A crash in the middle leaves the temporary file; the next start removes it.
    CRawDevice crashed;
    EXPECT_EQ(crashed.Request(kWrq, "fuse/crash.bin"), MakeAck(0));
    crashed.Send(MakeData(1, Block(512, 'c')));
    EXPECT_EQ(crashed.Next(), MakeAck(1));
    server.Program().Signal(SIGKILL);
    int exitCode = 0;
    ASSERT_TRUE(server.Program().WaitForExit(10000, &exitCode));
    EXPECT_EQ(TempLeftovers(source.Path()).size(), 1u);
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(TempLeftovers(source.Path()).empty());
    EXPECT_FALSE(std::filesystem::exists(source.Path() + "crash.bin"));
    EXPECT_EQ(server.ReadServed("fuse/cfg.bin"), MakeContent(100000, 9));
    // A folder there that may not be written is refused as such.
    CRawDevice readOnly;
    EXPECT_EQ(Text(readOnly.Request(kWrq, "fuse/ro/x.bin")),
              Text(MakeError(2, "Access violation")));
    auto log = server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_REFUSED,
                                               server.ServedPath("fuse/ro/x.bin").c_str(), EACCES)),
              1);
}

TEST(TftpUpload, a_lost_last_ack_is_sent_again_and_the_client_hears_the_file_is_stored) {
    CUploadServer server;
    ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, kUploadsOn));
    // The first ACK of block 2 (the last of a 1000-byte file) is dropped once
    // on its way to the client.
    ASSERT_EQ(RunCommand("nft -f - <<'EOF'\n"
                         "table netdev lastack {\n"
                         "  chain in { type filter hook ingress device lo priority 0;\n"
                         "    meta l4proto udp @th,64,32 0x00040002 limit rate 1/hour burst 1 "
                         "packets counter drop\n"
                         "  }\n"
                         "}\n"
                         "EOF",
                         nullptr),
              0);
    CTempDir sources;
    const std::string local = sources.WriteFile("cfg.txt", MakeContent(1000, 11));
    int status = -1;
    // The client resends its last block after a second without an answer.
    std::string output = RunClient(
        "printf 'mode octet\\nrexmt 1\\nput " + local + " cfg.txt\\nquit\\n' | tftp 127.0.0.1",
        &status);
    EXPECT_EQ(output.find("rror"), std::string::npos) << output;
    EXPECT_EQ(output.find("imed out"), std::string::npos) << output;
    EXPECT_EQ(server.ReadServed("cfg.txt"), MakeContent(1000, 11));
    std::string rules;
    RunCommand("nft list table netdev lastack", &rules);
    EXPECT_NE(rules.find("counter packets 1 "), std::string::npos)
        << "the ACK was dropped once: " << rules;
    auto log = server.StopAndReadLog();
    const std::string path = server.ServedPath("cfg.txt");
    EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_DONE, path.c_str(), "1000")), 1);
    EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_TIMED_OUT, path.c_str())), 0);
}

TEST(TftpUpload, a_language_library_made_before_uploads_gives_the_english_lines) {
    CUploadServer server;
    std::filesystem::copy_file(LANFEED_NO_UPLOAD_TEXTS_LANG,
                               server.Program().PathOf("old_texts.dll"));
    ASSERT_NO_FATAL_FAILURE(
        StartAsNobody(&server, "[lang]\nrc=old_texts.dll\n[tftp]\nuploads=1\n"));
    CTempDir sources;
    const std::string local = sources.WriteFile("cfg.txt", MakeContent(700, 2));
    int status = -1;
    std::string output =
        RunClient("tftp 127.0.0.1 -m octet -c put " + Quote(local) + " cfg.txt", &status);
    EXPECT_EQ(server.ReadServed("cfg.txt"), MakeContent(700, 2)) << output;
    CRawDevice device;
    EXPECT_EQ(Text(device.Request(kWrq, "cfg.txt")), Text(MakeError(6, "File already exists")));
    auto log = server.StopAndReadLog();
    const std::string path = server.ServedPath("cfg.txt");
    const struct {
        std::string line;
        int count;
    } expected[] = {
        {"Upload request from 127.0.0.1 for " + path, 2},
        {"Stored " + path + " completely, 700 bytes", 1},
        {"Upload from 127.0.0.1 refused: " + path + " already exists", 1},
    };
    for (const auto& test : expected) {
        EXPECT_EQ(CountOf(log, test.line), test.count) << test.line;
    }
}

TEST(TftpUpload, uploads_take_at_most_a_quarter_of_the_running_places) {
    constexpr int kDescriptors = 200;
    constexpr int kUploadPlaces = UploadPlaces(kDescriptors);
    CUploadServer server;
    server.Put("lanfeed.ini", server.WithFolder(kUploadsOn));
    server.PutServed("boot.img", "firmware");
    ASSERT_TRUE(LimitDescriptors(server.Program(), kDescriptors));
    ASSERT_TRUE(server.Start());
    std::vector<std::unique_ptr<CRawDevice>> holders;
    // Each from an address of its own: one address holds only its share of
    // the pending places.
    std::vector<std::string> addresses;
    for (int i = 0; i < kUploadPlaces; ++i) {
        addresses.push_back("127.0.1." + std::to_string(i + 1));
    }
    for (int i = 0; i < kUploadPlaces; ++i) {
        holders.push_back(
            std::make_unique<CRawDevice>(addresses[static_cast<std::size_t>(i)].c_str()));
        EXPECT_EQ(holders.back()->Request(kWrq, "held" + std::to_string(i)), MakeAck(0)) << i;
    }
    CRawDevice refused;
    EXPECT_EQ(Text(refused.Request(kWrq, "one.more")),
              Text(MakeError(0, LibraryString(IDS_SERVER_BUSY).value_or("?"))));
    CRawDevice reader;
    EXPECT_EQ(reader.Request(kRrq, "boot.img"), MakeData(1, "firmware")) << "reads go on";
    reader.Send(MakeAck(1));
    // Silent devices hear ACK 0 once more, and are given up once they have
    // been silent as long as a running upload may be (about 10 s, for a
    // DATA 1 that was lost): their places are free again.
    for (auto& holder : holders) {
        EXPECT_EQ(holder->Next(), MakeAck(0)) << "ACK 0 once more";
    }
    Bytes answer;
    for (int attempt = 0; attempt < 60 && answer != MakeAck(0); ++attempt) {
        CRawDevice later;
        answer = later.Request(kWrq, "one.more", {});
        if (answer != MakeAck(0)) {
            later.Next(250);
        }
    }
    EXPECT_EQ(answer, MakeAck(0));
}

}  // namespace

namespace {

// A write request from a device of its own: the first answer it hears.
std::string FirstAnswerToPut(const std::string& name) {
    CRawDevice device;
    return Text(device.Request(kWrq, name));
}

// tftp-hpa putting `content` as `name`; its output.
std::string PutWithTftpHpa(const std::string& name, const std::string& content) {
    CTempDir sources;
    const std::string local = sources.WriteFile("local.bin", content);
    int status = -1;
    return RunClient("tftp 127.0.0.1 -m octet -c put " + Quote(local) + " " + Quote(name), &status);
}

}  // namespace

// What the program loads at its next start (its settings, its language
// library, Qt's configuration and plugins, on Windows any library by name)
// lies in its own folder and the folders beneath it: no device may put a
// file there, whatever name or path leads there, while reads stay as they
// were. The folder is told by what was opened, not by the path's text.
TEST(TftpUpload, nothing_lands_in_the_program_folder_however_the_name_leads_there) {
    const std::string kRefused = Text(MakeError(2, "Access violation"));
    const char* kProgramNames[] = {
        "lanfeed.ini",           "qt.conf", "x.dll", "x.so", "sw1.cfg", "./sw2.cfg",
        "plugins/platforms/x.so"};
    {
        SCOPED_TRACE("the program's folder served, as by default");
        CUploadServer server;
        server.Put("plugins/platforms/keep.txt", "a folder beneath the program's");
        server.Put("lanfeed.ini", kUploadsOn);
        ASSERT_TRUE(RunAsUser(server.Program(), kNobodyUid));
        ASSERT_TRUE(server.Start());
        for (const char* name : kProgramNames) {
            EXPECT_EQ(FirstAnswerToPut(name), kRefused) << name;
        }
        CRawDevice reader;
        EXPECT_EQ(Text(reader.Request(kRrq, "lanfeed.ini")), Text(MakeData(1, kUploadsOn)))
            << "reads of the program's folder are as they were";
        reader.Send(MakeAck(1));
        EXPECT_EQ(server.Program().ReadFile("lanfeed.ini"), kUploadsOn);
        for (const char* name :
             {"qt.conf", "x.dll", "x.so", "sw1.cfg", "sw2.cfg", "plugins/platforms/x.so"}) {
            EXPECT_FALSE(std::filesystem::exists(server.Program().PathOf(name))) << name;
        }
        auto log = server.StopAndReadLog();
        EXPECT_EQ(CountOf(log, LogText(IDS_UPLOADS_NOT_HERE, server.Program().Dir())), 1)
            << "one line at start says uploads are refused here";
        for (const char* name : kProgramNames) {
            EXPECT_EQ(
                CountOf(log, LogText(IDS_UPLOAD_PROGRAM_FOLDER, server.Program().PathOf(name))), 1)
                << name;
        }
    }
    {
        SCOPED_TRACE("a folder of its own served, the program's folder mounted inside it");
        CUploadServer server;
        server.Put("plugins/keep.txt", "a folder beneath the program's");
        // The same folder under another path: a bind mount in the test's own
        // mount namespace, which the program shares, and a link to it that
        // stays inside the served folder.
        const std::string mountPoint = server.ServedPath("mnt");
        std::filesystem::create_directories(mountPoint);
        ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
        ASSERT_EQ(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
        ASSERT_EQ(
            mount(server.Program().Dir().c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
        ASSERT_EQ(
            RunCommand("cd " + Quote(server.ServedDir()) + " && ln -s mnt/plugins inner", nullptr),
            0);
        ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, kUploadsOn));
        for (const char* name :
             {"mnt/x.dll", "mnt/qt.conf", "mnt/plugins/x.so", "inner/x.so", "mnt/./lanfeed.ini"}) {
            EXPECT_EQ(FirstAnswerToPut(name), kRefused) << name;
        }
        // The same names where they cannot change the program are stored.
        for (const char* name : {"lanfeed.ini", "qt.conf", "x.dll", "x.so", "sw1.cfg"}) {
            std::string output = PutWithTftpHpa(name, std::string("from a device: ") + name);
            EXPECT_EQ(server.ReadServed(name), std::string("from a device: ") + name)
                << name << ": " << output;
        }
        EXPECT_FALSE(std::filesystem::exists(server.Program().PathOf("x.dll")));
        EXPECT_FALSE(std::filesystem::exists(server.Program().PathOf("plugins/x.so")));
        auto log = server.StopAndReadLog();
        EXPECT_EQ(CountOf(log, LogText(IDS_UPLOAD_PROGRAM_FOLDER, server.ServedPath("inner/x.so"))),
                  1);
        EXPECT_EQ(CountOf(log, LogText(IDS_UPLOADS_NOT_HERE, server.ServedDir())), 0);
        umount2(mountPoint.c_str(), MNT_DETACH);
    }
}

// The served folder named in lanfeed.ini: absolute or taken from the
// program's folder; one that does not exist leaves the program's folder
// served, with a line that says so.
TEST(TftpUpload, folder_in_lanfeed_ini_is_served_from_the_start) {
    CUploadServer server;
    const std::string served = server.ServedDir();
    const std::string leaf = std::filesystem::path(served).parent_path().filename().string();
    const struct {
        const char* name;
        std::string folder;  // as written in lanfeed.ini
        bool exists;
    } cases[] = {
        {"absolute", served, true},
        {"relative", "../" + leaf, true},
        {"missing", served + "missing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CUploadServer program;
        program.Put("lanfeed.ini", "[tftp]\nuploads=1\nfolder=" + c.folder + "\n");
        server.PutServed(std::string("fw-") + c.name + ".bin", c.name);
        ASSERT_TRUE(RunAsUser(program.Program(), kNobodyUid));
        ASSERT_TRUE(program.Start());
        CRawDevice reader;
        const std::string fetched =
            Text(reader.Request(kRrq, std::string("fw-") + c.name + ".bin"));
        reader.Send(MakeAck(1));
        const std::string put = std::string("up-") + c.name + ".bin";
        std::string output = PutWithTftpHpa(put, "uploaded");
        auto log = program.StopAndReadLog();
        const std::string named = (c.folder[0] == '/' ? "" : program.Program().Dir()) + c.folder;
        if (c.exists) {
            EXPECT_EQ(fetched, Text(MakeData(1, c.name)));
            EXPECT_EQ(server.ReadServed(put), "uploaded") << output;
            EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_SERVE_FOLDER_MISSING, named.c_str(),
                                                       ENOENT, program.Program().Dir().c_str())),
                      0);
        } else {
            EXPECT_EQ(fetched, Text(MakeError(0, "No such file or directory")));
            EXPECT_FALSE(std::filesystem::exists(server.ServedPath(put)));
            EXPECT_FALSE(std::filesystem::exists(program.Program().PathOf(put)))
                << "the program's folder, served instead, takes no upload";
            EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_SERVE_FOLDER_MISSING, named.c_str(),
                                                       ENOENT, program.Program().Dir().c_str())),
                      1);
        }
    }
}

// With options on, an upload whose tsize was echoed must bring exactly that
// many bytes: more is stopped as soon as it goes past, fewer (curl sends its
// second block as DATA 1 after a lost DATA 1 and a repeated OACK) is refused
// at the end; nothing is stored either way. Options off, tsize is ignored.
TEST(TftpUpload, an_upload_must_bring_the_size_it_announced) {
    const std::string kSizeDiffers = Text(MakeError(0, kSizeDiffersText));
    const std::string kPast = Text(MakeError(3, "Disk full or allocation exceeded"));
    const struct {
        const char* name;
        const char* announced;
        std::vector<std::string> blocks;  // DATA 1, 2 ... as sent
        std::string lastAnswer;           // to the last block sent
        uint32_t line;                    // 0: stored
    } cases[] = {
        {"exact.bin", "700", {Block(512, 'a'), Block(188, 'b')}, Text(MakeAck(2)), 0},
        {"exact-block.bin", "512", {Block(512, 'a'), ""}, Text(MakeAck(2)), 0},
        {"past-in-block-1.bin", "100", {Block(512, 'a')}, kPast, IDS_UPLOAD_LONGER_THAN_ANNOUNCED},
        {"past-at-the-end.bin",
         "600",
         {Block(512, 'a'), Block(100, 'b')},
         kPast,
         IDS_UPLOAD_LONGER_THAN_ANNOUNCED},
        {"short.bin",
         "5000",
         {Block(512, 'a'), Block(188, 'b')},
         kSizeDiffers,
         IDS_UPLOAD_SHORTER_THAN_ANNOUNCED},
        // DATA 1 lost: the client's second block (the last 488 bytes of
        // 1000) sent under number 1.
        {"first-block-lost.bin",
         "1000",
         {Block(488, 'b')},
         kSizeDiffers,
         IDS_UPLOAD_SHORTER_THAN_ANNOUNCED},
    };
    CUploadServer server;
    ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, kUploadsAndOptionsOn));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRawDevice device;
        ASSERT_EQ(device.Request(kWrq, c.name, {{"tsize", c.announced}}),
                  MakeOack({{"tsize", c.announced}}));
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            device.Send(MakeData(static_cast<uint16_t>(i + 1), c.blocks[i]));
            Bytes answer = device.Next();
            if (i + 1 < c.blocks.size()) {
                EXPECT_EQ(answer, MakeAck(static_cast<uint16_t>(i + 1)));
            } else {
                EXPECT_EQ(Text(answer), c.lastAnswer);
            }
        }
        std::string sent;
        for (const std::string& block : c.blocks) {
            sent += block;
        }
        if (c.line == 0) {
            EXPECT_EQ(server.ReadServed(c.name), sent);
        } else {
            EXPECT_FALSE(std::filesystem::exists(server.ServedPath(c.name)));
        }
    }
    EXPECT_TRUE(server.WaitForTransfersToEnd());
    EXPECT_TRUE(TempLeftovers(server.ServedDir()).empty());
    auto log = server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_LONGER_THAN_ANNOUNCED,
                                               server.ServedPath("past-in-block-1.bin").c_str(),
                                               "512", "100")),
              1)
        << "the line names both sizes";
    EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_SHORTER_THAN_ANNOUNCED,
                                               server.ServedPath("first-block-lost.bin").c_str(),
                                               "488", "1000")),
              1);
    for (const auto& c : cases) {
        if (c.line != 0) {
            EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_DONE,
                                                       server.ServedPath(c.name).c_str(), "0")),
                      0);
        }
    }

    // Options off: the size is not asked about, and what comes is stored.
    CUploadServer plain;
    ASSERT_NO_FATAL_FAILURE(StartAsNobody(&plain, kUploadsOn));
    CRawDevice device;
    EXPECT_EQ(device.Request(kWrq, "plain.bin", {{"tsize", "5000"}}), MakeAck(0));
    device.Send(MakeData(1, Block(300, 'c')));
    EXPECT_EQ(device.Next(), MakeAck(1));
    EXPECT_EQ(plain.ReadServed("plain.bin"), Block(300, 'c'));
}

// A name with a control character would become a file name that no listing
// shows as it is: refused. A disk with no inode left for the file gives
// ERROR 3, as one with no block left does.
TEST(TftpUpload, control_characters_and_a_disk_without_inodes_are_refused_plainly) {
    CUploadServer server;
    const std::string disk = server.ServedPath("full");
    ASSERT_TRUE(MountSmallDisk(disk, "1m,nr_inodes=4")) << std::strerror(errno);
    // Take every inode the small disk has.
    for (int i = 0; i < 8; ++i) {
        std::ofstream(disk + "/taken" + std::to_string(i)) << "x";
    }
    ASSERT_NO_FATAL_FAILURE(StartAsNobody(&server, kUploadsOn));
    const std::string kRefused = Text(MakeError(2, "Access violation"));
    const struct {
        std::string name;
        std::string answer;
    } cases[] = {
        {"a\x01"
         "b.bin",
         kRefused},
        {"tab\there.bin", kRefused},
        {"del\x7f.bin", kRefused},
        {"sub\x1b[2J.bin", kRefused},
        {"full/new.bin", Text(MakeError(3, "Disk full or allocation exceeded"))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstAnswerToPut(c.name), c.answer) << c.name;
        EXPECT_FALSE(std::filesystem::exists(server.ServedPath(c.name))) << c.name;
    }
    EXPECT_EQ(PutWithTftpHpa("plain.bin", "stored"), "");
    EXPECT_EQ(server.ReadServed("plain.bin"), "stored");
}
