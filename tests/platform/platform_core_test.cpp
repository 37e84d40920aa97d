// The platform layer where Linux and Windows differ: files handed out byte
// for byte and only when they are files, the program's path, error texts, the
// clock, threads, the instance lock, the language library and INI files. The
// expectations are the same on both systems, but for what the platform's own
// constants say differs.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "lang/lang_resources.h"
#include "platform/file_open.h"
#include "platform/ini_reader.h"
#include "platform/instance_lock.h"
#include "platform/process_resources.h"
#include "platform/program_path.h"
#include "platform/res_library.h"
#include "platform/socket_layer.h"
#include "platform/system_text.h"
#include "platform/thread_handle.h"
#include "platform/windows_names.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_content.h"
#include "tftp/admission_limits.h"

// Thread handles are never closed: they go with the process, kept here where
// neither the optimizer nor a leak check at exit loses them.
CThreadHandle* g_counterHandle = nullptr;
CThreadHandle* g_waiterHandle = nullptr;

namespace {

using namespace std::chrono_literals;

// Every byte a file holds, through the platform's reads.
std::string ReadThrough(int file) {
    std::string content;
    char buffer[700];  // not a divisor of the sizes below
    for (;;) {
        long got = ReadFile(file, buffer, sizeof buffer);
        if (got <= 0) {
            EXPECT_EQ(got, 0) << "errno " << errno;
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

TEST(FileOpen, a_file_comes_byte_for_byte_with_its_size) {
    // Line ends of both kinds, a lone CR, zero bytes and 0x1A, which a file
    // opened in Windows' text mode would change or end at.
    const std::string content = std::string(
                                    "line\r\nline\nlone\rcut\x1A"
                                    "after\0zero",
                                    25) +
                                MakeContent(5000, 7);
    CTempDir dir;
    const std::string path = dir.WriteFile("image.bin", content);
    for (bool bRegularOnly : {false, true}) {
        SCOPED_TRACE(bRegularOnly ? "regular files only" : "any file");
        int file = bRegularOnly ? OpenRegularFileForReading(path.c_str())
                                : OpenFileForReading(path.c_str());
        ASSERT_GE(file, 0) << "errno " << errno;
        EXPECT_EQ(RegularFileSize(file), static_cast<long long>(content.size()));
        EXPECT_EQ(ReadThrough(file), content);
        CloseFile(file);
    }
}

TEST(FileOpen, a_directory_fails_with_eisdir_and_a_missing_file_with_enoent) {
    CTempDir dir;
    const std::string folder = dir.MakeDir("sub");
    for (const std::string& path : {folder, folder + "/"}) {
        SCOPED_TRACE(path);
        errno = 0;
        EXPECT_EQ(OpenFileForReading(path.c_str()), -1);
        EXPECT_EQ(errno, EISDIR);
        errno = 0;
        EXPECT_EQ(OpenRegularFileForReading(path.c_str()), -1);
        EXPECT_EQ(errno, EISDIR);
    }
    errno = 0;
    EXPECT_EQ(OpenRegularFileForReading((dir.Path() + "missing.bin").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(FileOpen, a_device_is_no_regular_file) {
    // The null device opens on both systems; on Windows also the names it
    // keeps for devices, wherever they stand, whether the device exists or not.
    std::vector<std::string> devices = {kWindowsNameRules ? "NUL" : "/dev/null"};
    if (kWindowsNameRules) {
        CTempDir dir;
        for (const char* name : {"nul", "NUL.txt", "con", "COM1", "com9", "lpt1", "AUX .bin"}) {
            devices.push_back(dir.Path() + name);
        }
    }
    for (const std::string& device : devices) {
        SCOPED_TRACE(device);
        errno = 0;
        EXPECT_EQ(OpenRegularFileForReading(device.c_str()), kNotRegularFile);
        EXPECT_EQ(errno, EACCES);
    }
}

TEST(ProgramPath, the_directory_ends_in_the_separator_and_starts_the_path) {
    char path[kMaxPath];
    char dir[kMaxPath];
    std::size_t pathLength = GetProgramPath(path, sizeof path);
    std::size_t dirLength = GetProgramDir(dir, sizeof dir);
    ASSERT_GT(pathLength, 0u);
    ASSERT_GT(dirLength, 0u);
    EXPECT_EQ(std::strlen(path), pathLength);
    EXPECT_EQ(dir[dirLength - 1], kPathSeparator);
    EXPECT_EQ(std::string(path, dirLength), dir);
    EXPECT_NE(std::string(path + dirLength).find("platform_core_test"), std::string::npos) << path;
    // Too small a buffer gives nothing, never a cut path.
    char tiny[8] = "garbage";
    EXPECT_EQ(GetProgramPath(tiny, sizeof tiny), 0u);
    EXPECT_STREQ(tiny, "");
    EXPECT_EQ(GetProgramDir(tiny, sizeof tiny), 0u);
    EXPECT_STREQ(tiny, "");
}

TEST(SystemText, error_texts_are_one_line_and_unknown_numbers_say_their_number) {
    char scratch[128];
    EXPECT_STREQ(ErrorText(ENOENT, scratch, sizeof scratch), std::strerror(ENOENT));
    EXPECT_STREQ(ErrorText(EISDIR, scratch, sizeof scratch), std::strerror(EISDIR));
    EXPECT_STREQ(ErrorText(4000, scratch, sizeof scratch), "Unknown error 4000");
    EXPECT_STREQ(ErrorText(-92, scratch, sizeof scratch), "Unknown error -92");
    // Winsock's numbers on Windows (connection reset, refused, address in
    // use, time-out): the system's message without its line break and
    // period; elsewhere numbers the C library does not know.
    for (int error : {10054, 10061, 10048, 10060, EACCES, EAGAIN}) {
        SCOPED_TRACE(error);
        std::string text = ErrorText(error, scratch, sizeof scratch);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.back(), '.') << text;
    }
}

TEST(SystemText, local_time_is_the_c_librarys_local_time) {
    std::time_t before = std::time(nullptr);
    CLocalTime now = LocalTimeNow();
    std::tm local = *std::localtime(&before);
    EXPECT_EQ(now.m_year, local.tm_year + 1900);
    EXPECT_EQ(now.m_month, local.tm_mon + 1);
    EXPECT_EQ(now.m_day, local.tm_mday);
    EXPECT_EQ(now.m_hour, local.tm_hour);
    // Unless the minute turned between the two readings.
    EXPECT_LE((now.m_minute - local.tm_min + 60) % 60, 1);
    EXPECT_GE(now.m_second, 0);
    EXPECT_LE(now.m_second, 60);
}

std::atomic<int> g_ran{0};

int CountAndReturn(void* argument) {
    g_ran += *static_cast<int*>(argument);
    return 0;
}

int WaitForRelease(void* argument) {
    auto* release = static_cast<std::atomic<bool>*>(argument);
    while (!*release) {
        std::this_thread::sleep_for(1ms);
    }
    return 0;
}

// A detached thread that uses a quarter of the stack asked for, four times
// the smallest stack a thread may have, so that a stack left at that smallest
// size would fail. The rest leaves room for the thread's static TLS, which
// glibc takes from the same stack: under ThreadSanitizer, whose runtime keeps
// its thread state there, a use of 128 KiB of 256 KiB overflowed.
void* UseStack(void* argument) {
    volatile char deep[64 * 1024];
    deep[0] = 1;
    deep[sizeof deep - 1] = 1;
    static_cast<std::atomic<int>*>(argument)->fetch_add(deep[0] + deep[sizeof deep - 1]);
    return nullptr;
}

TEST(ThreadHandle, a_wait_ends_with_the_thread_or_at_its_deadline) {
    int step = 5;
    CThreadHandle* counter = g_counterHandle = StartThread(CountAndReturn, &step);
    ASSERT_NE(counter, nullptr);
    EXPECT_TRUE(WaitForThread(counter, 5000));
    EXPECT_EQ(g_ran, 5);
    EXPECT_TRUE(WaitForThread(counter, 0)) << "an ended thread stays ended";
    EXPECT_TRUE(WaitForThread(nullptr, 0));

    std::atomic<bool> release{false};
    CThreadHandle* waiter = g_waiterHandle = StartThread(WaitForRelease, &release);
    ASSERT_NE(waiter, nullptr);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitForThread(waiter, 50));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
    release = true;
    EXPECT_TRUE(WaitForThread(waiter, 5000));
}

TEST(ThreadHandle, detached_threads_run_on_the_stack_asked_for) {
    std::atomic<int> done{0};
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(StartDetachedThread(UseStack, &done, 256 * 1024), 0);
    }
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (done < 16 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(done, 16);
}

TEST(InstanceLock, a_name_is_taken_once) {
    ASSERT_TRUE(TryTakeInstanceLock("lanfeeder-core-test"));
    EXPECT_FALSE(TryTakeInstanceLock("lanfeeder-core-test"));
    EXPECT_TRUE(TryTakeInstanceLock("lanfeeder-core-test-2"));
}

TEST(ResLibrary, the_language_library_loads_by_its_path_only) {
    EXPECT_EQ(LoadResLibrary("vizize_ze.dll"), nullptr) << "a bare name is never searched for";
    EXPECT_EQ(LoadResLibrary(""), nullptr);
    EXPECT_EQ(LoadResLibrary(nullptr), nullptr);
    CTempDir dir;
    const std::string notLibrary = dir.WriteFile("fake.dll", "MZ but no library");
    EXPECT_EQ(LoadResLibrary(notLibrary.c_str()), nullptr);
    EXPECT_EQ(LoadResLibrary((dir.Path() + "missing.dll").c_str()), nullptr);

    HRESMODULE module = LoadResLibrary(LANFEED_LANG_LIBRARY);
    ASSERT_NE(module, nullptr);
    const LangResources* table = GetResTable(module);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->version, kLangResourcesVersion);
    EXPECT_GT(table->stringCount, 0u);
    FreeResLibrary(module);
    EXPECT_EQ(GetResTable(nullptr), nullptr);
}

TEST(IniReader, reads_a_file_with_cr_lf_and_odd_bytes_as_it_is) {
    CTempDir dir;
    const std::string path = dir.WriteFile(
        "lanfeed.ini", std::string("[lang]\r\nrc=vizize_de.dll\r\n; \x1A in a comment\r\n"
                                   "[tftp]\r\noptions=1\r\n"));
    char value[64];
    EXPECT_EQ(ReadIniString("lang", "rc", "x", value, sizeof value, path.c_str()), 13u);
    EXPECT_STREQ(value, "vizize_de.dll");
    ReadIniString("TFTP", "Options", "0", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "1") << "the line after a byte 0x1A is read too";
}

TEST(ProcessResources, the_open_file_limit_leaves_places_for_transfers) {
    int descriptors = RaiseOpenFileLimit();
    EXPECT_GT(descriptors, kReservedDescriptors);
    EXPECT_GE(PendingPlaces(descriptors), 1);
    EXPECT_GE(RunningCapacity(descriptors), 1);
    ReleaseFreeMemory();  // nothing to see; it must not fail
}

TEST(SocketLayer, starts_nest) {
    // The test main started it once already.
    ASSERT_TRUE(StartSocketLayer());
    StopSocketLayer();
    ASSERT_TRUE(StartSocketLayer());
    StopSocketLayer();
}

}  // namespace
