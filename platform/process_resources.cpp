/*
 * Linux versions of the process-resource helpers: the open-file limit through getrlimit and
 * setrlimit, heap trimming through malloc_trim, and the host's address through gethostname and
 * getaddrinfo.
 */
#include "platform/process_resources.h"

#include <malloc.h>
#include <netdb.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/net_address.h"

int RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        // Read again so that the number returned is what the kernel kept, whether setrlimit
        // succeeded or not.
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    // Capped at 1 << 24 (16777216) so that a huge or unlimited limit still fits an int; a soft
    // limit of 1024 raised to a hard limit of 524288 returns 524288.
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 24));
}

void ReleaseFreeMemory() {
    malloc_trim(0);
}

bool GetHostAddress(char (&text)[16]) {
    char szHost[100];
    if (gethostname(szHost, sizeof szHost) != 0) {
        return false;
    }
    szHost[sizeof szHost - 1] = '\0';
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(szHost, nullptr, &hints, &found) != 0 || !found) {
        return false;
    }
    char szAddress[kAddressTextSize];
    FormatAddress(*reinterpret_cast<const sockaddr_in*>(found->ai_addr), szAddress);
    // Dotted IPv4 fits.
    std::memcpy(text, szAddress, sizeof text);
    text[sizeof text - 1] = '\0';
    freeaddrinfo(found);
    return true;
}
