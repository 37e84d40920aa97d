// Starting the real program where no screen is at hand: without a display it
// says so in one line and ends with code 2 (no abort, no core); on Qt's VNC
// platform it serves the window to a VNC client and its services run; on the
// offscreen platform the services and the log file run without a window; and
// an X server that is really there is used as before.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lang/resource_ids.h"
#include "tests/shell/shell_program_support.h"
#include "tests/shell/x_server.h"
#include "tests/support/lang_strings.h"
#include "tests/support/log_messages.h"
#include "tests/support/program_under_test.h"
#include "tests/support/temp_dir.h"

namespace {

// What a start without a display must print, whatever is missing.
void ExpectOneNoDisplayLine(const std::string& stderrText, const std::string& missing) {
    EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 1) << stderrText;
    EXPECT_EQ(stderrText.rfind("lanfeed: no display to show the window on: ", 0), 0u) << stderrText;
    EXPECT_NE(stderrText.find(missing), std::string::npos) << stderrText;
    EXPECT_NE(stderrText.find("QT_QPA_PLATFORM=vnc:port=5900"), std::string::npos) << stderrText;
    EXPECT_NE(stderrText.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << stderrText;
}

TEST(ScreenStart, should_say_in_one_line_what_is_missing_and_end_with_code_two) {
    CTempDir runtimeDir;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        const char* missing;
    };
    const Case cases[] = {
        {"xcb without DISPLAY", {}, {{"QT_QPA_PLATFORM", "xcb"}}, "DISPLAY is not set"},
        {"xcb with an empty DISPLAY",
         {},
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}},
         "DISPLAY is not set"},
        // No X server answers for display 97 in this test's own network.
        {"xcb with a display nobody serves",
         {},
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":97"}},
         "the X display \":97\" cannot be opened"},
        {"-platform xcb over the environment",
         {"-platform", "xcb"},
         {{"QT_QPA_PLATFORM", "offscreen"}},
         "DISPLAY is not set"},
        {"the default platforms of a wayland session without a compositor",
         {},
         {{"XDG_SESSION_TYPE", "wayland"},
          {"WAYLAND_DISPLAY", "wayland-97"},
          {"XDG_RUNTIME_DIR", runtimeDir.Path()}},
         "no wayland compositor at "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CProgramUnderTest program;
        program.UnsetOnStart({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"});
        std::map<std::string, std::string> env = test.env;
        ASSERT_TRUE(StartWatched(program, test.args, env));
        int exitCode = -1;
        ASSERT_TRUE(program.WaitForExit(15000, &exitCode));
        EXPECT_EQ(exitCode, 2) << "2 is a plain exit; an abort would read 134";
        ExpectOneNoDisplayLine(program.ReadFile("stderr.txt"), test.missing);
        // Nothing started: no window, no lock, no log file, no core file.
        EXPECT_TRUE(ReadShown(program).empty());
        EXPECT_FALSE(InstanceLockHeld());
        EXPECT_FALSE(std::filesystem::exists(program.LogPath()));
        EXPECT_FALSE(std::filesystem::exists(program.PathOf("core")));
    }
}

// A platform that passes the check but then cannot be started (here: a
// plugin that does not exist) ends the same way instead of aborting.
TEST(ScreenStart, should_end_with_code_two_when_the_named_platform_cannot_start) {
    CProgramUnderTest program;
    ASSERT_TRUE(program.Start({}, {{"QT_QPA_PLATFORM", "no-such-platform"}}));
    int exitCode = -1;
    ASSERT_TRUE(program.WaitForExit(15000, &exitCode));
    EXPECT_EQ(exitCode, 2);
    std::string stderrText = program.ReadFile("stderr.txt");
    std::size_t lastLine = stderrText.rfind('\n', stderrText.size() - 2);
    std::string last = stderrText.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
    ExpectOneNoDisplayLine(last, "the window system did not start (");
    EXPECT_FALSE(std::filesystem::exists(program.LogPath()));
}

// A TCP connection to loopback `port`, retried until the program listens.
int ConnectTcp(uint16_t port, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Reads exactly `size` bytes within 5 s.
bool ReadExactly(int fd, void* buffer, std::size_t size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, 5000) != 1) {
            return false;
        }
        ssize_t n = read(fd, bytes + got, size - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void* buffer, std::size_t size) {
    return write(fd, buffer, size) == static_cast<ssize_t>(size);
}

uint16_t Big16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t Big32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// What a VNC viewer sees of the server, up to the first picture.
struct RfbSession {
    std::string version;  // the server's "RFB 003.00x"
    bool bNoPassword = false;
    uint16_t width = 0;
    uint16_t height = 0;
    std::string name;
    bool bPictureCame = false;
};

// A VNC viewer's handshake (RFB 3.3 to 3.8): version, security type "None",
// ClientInit, ServerInit, then the pixel format, the raw encoding and one full
// framebuffer update request, in the order viewers send them. (Qt 6.4's VNC
// server crashes on encodings that come before any pixel format.)
testing::AssertionResult HandshakeRfb(uint16_t port, RfbSession* session) {
    int fd = ConnectTcp(port, 15000);
    if (fd < 0) {
        return testing::AssertionFailure() << "nothing listens on TCP port " << port;
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    char version[13] = {};
    if (!ReadExactly(fd, version, 12) || std::strncmp(version, "RFB 003.00", 10) != 0 ||
        version[11] != '\n') {
        return testing::AssertionFailure() << "no RFB version greeting: \"" << version << "\"";
    }
    session->version.assign(version, 11);
    int minor = version[10] - '0';
    const char* answer = minor >= 8   ? "RFB 003.008\n"
                         : minor >= 7 ? "RFB 003.007\n"
                                      : "RFB 003.003\n";
    WriteAll(fd, answer, 12);
    if (minor < 7) {
        uint8_t type[4];
        if (!ReadExactly(fd, type, 4)) {
            return testing::AssertionFailure() << "no security type";
        }
        session->bNoPassword = Big32(type) == 1;
    } else {
        uint8_t count = 0;
        if (!ReadExactly(fd, &count, 1) || count == 0) {
            return testing::AssertionFailure() << "no security types offered";
        }
        std::vector<uint8_t> types(count);
        ReadExactly(fd, types.data(), count);
        session->bNoPassword = std::find(types.begin(), types.end(), 1) != types.end();
        uint8_t none = 1;
        WriteAll(fd, &none, 1);
        if (minor >= 8) {
            uint8_t result[4];
            if (!ReadExactly(fd, result, 4) || Big32(result) != 0) {
                return testing::AssertionFailure() << "security handshake failed";
            }
        }
    }
    if (!session->bNoPassword) {
        return testing::AssertionFailure() << "the server asks for a password";
    }
    uint8_t shared = 1;
    WriteAll(fd, &shared, 1);
    uint8_t init[24];
    if (!ReadExactly(fd, init, 24)) {
        return testing::AssertionFailure() << "no ServerInit";
    }
    session->width = Big16(init);
    session->height = Big16(init + 2);
    std::string name(Big32(init + 20), '\0');
    if (!name.empty() && !ReadExactly(fd, name.data(), name.size())) {
        return testing::AssertionFailure() << "ServerInit without its name";
    }
    session->name = name;
    // SetPixelFormat: the server's own.
    uint8_t pixelFormat[20] = {0, 0, 0, 0};
    std::memcpy(pixelFormat + 4, init + 4, 16);
    WriteAll(fd, pixelFormat, sizeof pixelFormat);
    // SetEncodings: raw only, which every server speaks.
    const uint8_t encodings[8] = {2, 0, 0, 1, 0, 0, 0, 0};
    WriteAll(fd, encodings, sizeof encodings);
    // FramebufferUpdateRequest, not incremental, the whole screen.
    uint8_t request[10] = {3, 0, 0, 0, 0, 0, init[0], init[1], init[2], init[3]};
    WriteAll(fd, request, sizeof request);
    uint8_t update[4];
    session->bPictureCame = ReadExactly(fd, update, 4) && update[0] == 0 && Big16(update + 2) > 0;
    return testing::AssertionSuccess();
}

// Fetches `name` with curl from the program's TFTP port into `out`.
std::string FetchWithCurl(const CProgramUnderTest& program, const std::string& name) {
    std::string output;
    int status = RunCommand(
        "curl -s --tftp-no-options -o " + program.PathOf("got.bin") + " tftp://127.0.0.1/" + name,
        &output, 30000);
    EXPECT_EQ(status, 0) << output;
    return program.ReadFile("got.bin");
}

TEST(ScreenStart, should_serve_and_log_on_the_vnc_and_offscreen_platforms) {
    struct Case {
        const char* platform;
        uint16_t vncPort;  // 0: no VNC server expected
    };
    const Case cases[] = {
        {"vnc:port=5900", 5900},
        {"vnc:size=640x480:port=5917", 5917},
        {"offscreen", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.platform);
        CProgramUnderTest program;
        program.UnsetOnStart({"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"});
        const std::string content(70000, 'v');
        program.WriteFile("fw.bin", content);
        ASSERT_TRUE(StartWatched(program, {}, {{"QT_QPA_PLATFORM", test.platform}}));
        ASSERT_EQ(WaitForShown(program, "window").kind, "window") << program.ReadFile("stderr.txt");
        ASSERT_TRUE(WaitForUdpPort(69, 10000));

        if (test.vncPort) {
            RfbSession session;
            ASSERT_TRUE(HandshakeRfb(test.vncPort, &session));
            EXPECT_TRUE(session.bNoPassword);
            EXPECT_GE(session.width, 600) << "the 600 x 400 window must fit";
            EXPECT_GE(session.height, 400);
            EXPECT_TRUE(session.bPictureCame);
        }
        EXPECT_EQ(FetchWithCurl(program, "fw.bin"), content);
        EXPECT_EQ(program.Stop(), 0);

        std::vector<std::string> messages = LogMessages(program.ReadLog());
        const std::string path = program.PathOf("fw.bin");
        for (auto expected : {FormatLibraryString(IDS_REQUEST_TAKEN, "127.0.0.1"),
                              FormatLibraryString(IDS_TRANSFER_DONE, path.c_str())}) {
            ASSERT_TRUE(expected);
            EXPECT_EQ(std::count(messages.begin(), messages.end(), *expected), 1)
                << *expected << "\n"
                << program.ReadLog();
        }
    }
}

TEST(ScreenStart, should_start_as_before_on_an_x_server_that_answers) {
    CXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start (tools/install-deps.sh --tests)";
    CProgramUnderTest program;
    program.UnsetOnStart({"WAYLAND_DISPLAY", "XDG_SESSION_TYPE"});
    ASSERT_TRUE(
        StartWatched(program, {}, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", server.Display()}}));
    CShownRecord window = WaitForShown(program, "window");
    ASSERT_EQ(window.kind, "window") << program.ReadFile("stderr.txt");
    EXPECT_TRUE(WaitForUdpPort(69, 10000));
    EXPECT_EQ(program.Stop(), 0);
    EXPECT_EQ(program.ReadFile("stderr.txt").find("no display"), std::string::npos);
}

}  // namespace
