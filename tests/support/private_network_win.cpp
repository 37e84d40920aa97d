#include "tests/support/private_network.h"

// On Windows a process cannot give itself a network of its own. The Windows
// test programs run under Wine, and tools/test-windows.sh starts the whole
// stage (wineserver included, which makes the sockets) inside a network
// namespace of its own and runs one test program at a time: that namespace
// is the private network here. The script sets LANFEED_PRIVATE_NETWORK when
// it made one.
#include <cstdlib>
#include <cstring>

namespace {

bool RunnerMadeNetwork() {
    const char* made = std::getenv("LANFEED_PRIVATE_NETWORK");
    return made && std::strcmp(made, "1") == 0;
}

}  // namespace

bool EnterPrivateNetwork(std::string* why) {
    if (RunnerMadeNetwork()) {
        return true;
    }
    *why = "the test stage was not started in a network of its own "
           "(tools/test-windows.sh makes one when run as root)";
    return false;
}

bool HasPrivateNetwork() {
    return RunnerMadeNetwork();
}
