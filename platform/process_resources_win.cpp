#include "platform/process_resources.h"

#include <malloc.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "platform/net_address.h"
#include "platform/socket_layer.h"

int RaiseOpenFileLimit() {
    // Windows sets no limit on a process's sockets and handles that could be
    // raised: memory limits them. A fixed number stands for it, the limit of
    // the Linux machines the program runs on, so that the places derived
    // from it (tftp/admission_limits.h) are the same as there.
    return 20000;
}

void ReleaseFreeMemory() {
    // Hands the C library heap's free blocks back to the system.
    _heapmin();
}

bool GetHostAddress(char (&text)[16]) {
    // The socket layer is started for this call alone (starts nest), so it
    // works whoever started it before.
    if (!StartSocketLayer()) {
        return false;
    }
    bool found = false;
    char szHost[256];
    if (gethostname(szHost, sizeof szHost) == 0) {
        szHost[sizeof szHost - 1] = '\0';
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* addresses = nullptr;
        if (getaddrinfo(szHost, nullptr, &hints, &addresses) == 0 && addresses) {
            char szAddress[kAddressTextSize];
            FormatAddress(*reinterpret_cast<const sockaddr_in*>(addresses->ai_addr), szAddress);
            // Dotted IPv4 fits.
            std::memcpy(text, szAddress, sizeof text);
            text[sizeof text - 1] = '\0';
            freeaddrinfo(addresses);
            found = true;
        }
    }
    StopSocketLayer();
    return found;
}
