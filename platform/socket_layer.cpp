#include "platform/socket_layer.h"

// POSIX sockets need no start.
bool StartSocketLayer() {
    return true;
}

void StopSocketLayer() {}
