// The read-ahead behind the block cycle: the blocks it hands out, put end to
// end, are the file, whatever sizes the reads underneath return, and a read
// that fails is never taken for the file's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_open.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_content.h"
#include "tests/tftp/reader_sources.h"
#include "tftp/block_reader.h"

namespace {

std::string Pattern(std::size_t size) {
    return MakeContent(size, static_cast<uint32_t>(size));
}

// Reads every block; returns their lengths and appends their bytes to *bytes.
std::vector<ssize_t> ReadAll(CBlockReader* reader, std::string* bytes) {
    std::vector<ssize_t> lengths;
    uint8_t block[kTftpBlockSize];
    for (;;) {
        ssize_t length = reader->NextBlock(block);
        lengths.push_back(length);
        if (length < 0) {
            return lengths;
        }
        bytes->append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(length));
        if (length < static_cast<ssize_t>(kTftpBlockSize)) {
            return lengths;
        }
    }
}

TEST(TftpBlockReader, blocks_of_a_file_put_together_are_the_file) {
    // Sizes around a block, the first read, the read-ahead buffer and beyond.
    const std::size_t first = kFirstReadSize;
    const std::size_t ahead = kReadAheadSize;
    const std::size_t sizes[] = {0,
                                 1,
                                 511,
                                 512,
                                 513,
                                 first - 1,
                                 first,
                                 first + 1,
                                 first + ahead - 1,
                                 first + ahead,
                                 first + ahead + 1,
                                 first + 3 * ahead + 700};
    for (std::size_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::string content = Pattern(size);
        CTempDir dir;
        int fd = OpenFileForReading(dir.WriteFile("file", content).c_str());
        ASSERT_GE(fd, 0);
        CBlockReader reader(fd);
        std::string got;
        std::vector<ssize_t> lengths = ReadAll(&reader, &got);
        CloseFile(fd);
        EXPECT_EQ(got, content);
        ASSERT_EQ(lengths.size(), size / kTftpBlockSize + 1);
        for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
            EXPECT_EQ(lengths[i], static_cast<ssize_t>(kTftpBlockSize)) << "block " << i + 1;
        }
        EXPECT_EQ(lengths.back(), static_cast<ssize_t>(size % kTftpBlockSize));
    }
}

TEST(TftpBlockReader, short_reads_still_give_whole_blocks) {
    // A pipe returns whatever the writer has put in so far: pieces that end
    // in the middle of blocks.
    const std::string content = Pattern(5 * 512 + 37);
    int ends[2];
    ASSERT_TRUE(OpenPipe(ends, false));
    std::thread writer([&] {
        const std::size_t pieces[] = {100, 700, 1, 511, 1000};
        std::size_t offset = 0;
        for (std::size_t i = 0; offset < content.size(); ++i) {
            std::size_t length = std::min(pieces[i % 5], content.size() - offset);
            EXPECT_EQ(WriteToPipe(ends[1], content.data() + offset, length),
                      static_cast<long>(length));
            offset += length;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        CloseDescriptor(ends[1]);
    });
    CBlockReader reader(ends[0]);
    std::string got;
    std::vector<ssize_t> lengths = ReadAll(&reader, &got);
    writer.join();
    CloseDescriptor(ends[0]);
    EXPECT_EQ(got, content);
    EXPECT_EQ(lengths, (std::vector<ssize_t>{512, 512, 512, 512, 512, 37}));
}

TEST(TftpBlockReader, a_failed_read_is_an_error_not_the_end_of_the_file) {
    struct CCase {
        const char* szWhat;
        std::size_t bytesBefore;  // what arrives before reading fails
        std::size_t wholeBlocks;  // blocks handed out before the error
    };
    const CCase cases[] = {
        {"nothing read", 0, 0},
        {"part of a block", 300, 0},
        {"two blocks and a part", 2 * 512 + 10, 2},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.szWhat);
        // A pipe whose writer stays open but sends nothing more: a read
        // without blocking then fails (EAGAIN on Linux).
        int ends[2];
        ASSERT_TRUE(OpenPipe(ends, true));
        const std::string content = Pattern(test.bytesBefore);
        ASSERT_EQ(WriteToPipe(ends[1], content.data(), content.size()),
                  static_cast<long>(content.size()));
        CBlockReader reader(ends[0]);
        std::string got;
        std::vector<ssize_t> lengths = ReadAll(&reader, &got);
        int error = errno;
        CloseDescriptor(ends[0]);
        CloseDescriptor(ends[1]);
        ASSERT_EQ(lengths.size(), test.wholeBlocks + 1);
        EXPECT_EQ(lengths.back(), -1);
        EXPECT_EQ(error, kEmptyPipeReadError);
        EXPECT_EQ(got, content.substr(0, test.wholeBlocks * kTftpBlockSize));
    }
}

TEST(TftpBlockReader, a_directory_fails_with_its_read_error) {
    CTempDir dir;
    int fd = OpenDirectory(dir.Path().c_str());
    ASSERT_GE(fd, 0);
    CBlockReader reader(fd);
    uint8_t block[kTftpBlockSize];
    errno = 0;
    EXPECT_EQ(reader.NextBlock(block), -1);
    EXPECT_EQ(errno, kDirectoryReadError);  // EISDIR on Linux
    CloseDescriptor(fd);
}

}  // namespace
