#include "platform/instance_lock.h"
#include "platform/thread_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

bool TryTakeInstanceLock(const char* name) {
    AssertUiThread();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::size_t length = std::strlen(name);
    if (length + 1 > sizeof(address.sun_path)) {
        return false;
    }
    // A leading zero byte puts the name in the abstract namespace: no file, and
    // the name goes away with the last descriptor, that is with the process.
    address.sun_path[0] = '\0';
    std::memcpy(address.sun_path + 1, name, length);
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return false;
    }
    socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        close(descriptor);
        return false;
    }
    // The descriptor is kept open on purpose until the process ends.
    return true;
}
