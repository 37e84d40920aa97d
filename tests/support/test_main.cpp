// The main() of every test program: a private network for the process, the
// socket layer, then GoogleTest. ctest runs each test case in a process of its
// own, so each test case gets its own port 69, port 9978 and single-instance
// lock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/socket_layer.h"
#include "tests/support/private_network.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    bool listingOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) {
            listingOnly = true;
        }
    }
    std::string why;
    if (!listingOnly && !EnterPrivateNetwork(&why)) {
        std::fprintf(stderr, "warning: no private network for this test process (%s)\n",
                     why.c_str());
    }
    if (!StartSocketLayer()) {
        std::fprintf(stderr, "the socket layer does not start: no test can use a socket\n");
        return 1;
    }
    // Never stopped: threads a test left running may still hold sockets,
    // and the layer goes with the process.
    return RUN_ALL_TESTS();
}
