// The listener thread run inside the test process, where the served directory
// can be pointed anywhere without the settings dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/lanfeed_app.h"
#include "notify/notify_listener.h"
#include "platform/program_path.h"
#include "tests/support/notify_peer.h"
#include "tests/support/program_under_test.h"
#include "tests/support/temp_dir.h"
#include "tftp/serve_dir.h"

namespace {

namespace fs = std::filesystem;

// The test only means something if the program's directory lacks the image, so that is asserted
// first. The expected answer is twenty zero bytes, the absent reply.
TEST(NotifyListener, answers_absent_when_the_image_lies_only_in_the_served_directory) {
    char programDir[kMaxPath];
    ASSERT_GT(GetProgramDir(programDir, sizeof programDir), 0u);
    ASSERT_FALSE(fs::exists(fs::path(programDir) / "imgfile.bin"))
        << "the test programs' directory must hold no image";

    CTempDir served;
    served.WriteFile("imgfile.bin", "image");
    ASSERT_TRUE(SetServeDir(served.Path().c_str()));

    // The flag is cleared before the thread starts, so the listener loop runs.
    theApp.m_bStop = 0;
    std::thread listener([] { NotifyListenThread(&theApp); });
    // Waits up to 10000 ms for port 9978 to be bound, so the packet is not sent before anything
    // can receive it.
    ASSERT_TRUE(WaitForUdpPort(9978, 10000));
    CNotifyPeer device;
    ASSERT_TRUE(device.Send(MakeNotifyPacket(0, 0)));
    Bytes answer;
    EXPECT_TRUE(device.Receive(&answer, nullptr, 5000));
    EXPECT_EQ(answer, Bytes(20, 0));

    // Setting the flag lets the listener leave its loop. join then waits for it, because
    // destroying a joinable std::thread calls std::terminate.
    theApp.m_bStop = 1;
    listener.join();
}

}  // namespace
