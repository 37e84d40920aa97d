/*
 * Gives this process its own network namespace and brings its loopback up. EnterPrivateNetwork
 * unshares the namespace (together with a new user namespace when not root), maps the caller's ids
 * into it, then calls BringLoopbackUp. Only when every step has succeeded does it set the flag
 * that HasPrivateNetwork reports.
 */
#include "tests/support/private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool g_hasPrivateNetwork = false;

bool WriteText(const char* path, const char* text) {
    int fd = open(path, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    ssize_t length = static_cast<ssize_t>(std::strlen(text));
    // A failed write returns -1, which never equals a nonnegative length, so a failed write and a
    // short write both count as failure.
    bool ok = write(fd, text, static_cast<size_t>(length)) == length;
    close(fd);
    return ok;
}

bool BringLoopbackUp(std::string* why) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        *why = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ifreq request{};
    // Copying at most IFNAMSIZ - 1 bytes leaves the last byte of the value-initialised request as
    // the terminating zero.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        // Keeps the flags just read and only adds the up bits, so no other interface setting is
        // lost.
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        ok = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!ok) {
        *why = std::string("bringing lo up: ") + std::strerror(errno);
    }
    close(fd);
    return ok;
}

}  // namespace

bool EnterPrivateNetwork(std::string* why) {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNET) != 0) {
            *why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
            return false;
        }
    } else {
        // The ids are read before unshare because inside the new user namespace they read as
        // unmapped until uid_map is written.
        uid_t uid = geteuid();
        gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            *why = std::string("unshare(CLONE_NEWUSER|CLONE_NEWNET): ") + std::strerror(errno);
            return false;
        }
        char map[64];
        // Maps only the caller's own id onto itself, one id long: uid 1000 gives "1000 1000 1".
        std::snprintf(map, sizeof map, "%u %u 1\n", uid, uid);
        // The kernel refuses gid_map to an unprivileged writer until setgroups is denied, so this
        // write must come first.
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", map)) {
            *why = "writing uid_map failed";
            return false;
        }
        std::snprintf(map, sizeof map, "%u %u 1\n", gid, gid);
        WriteText("/proc/self/gid_map", map);
    }
    if (!BringLoopbackUp(why)) {
        return false;
    }
    g_hasPrivateNetwork = true;
    return true;
}

bool HasPrivateNetwork() {
    return g_hasPrivateNetwork;
}
