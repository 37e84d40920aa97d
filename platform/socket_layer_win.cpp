/*
 * Starts Winsock and accepts only version 2.2, undoing the start when another version comes back.
 */
#include "platform/socket_layer.h"

#include <winsock2.h>

bool StartSocketLayer() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return false;
    }
    if (data.wVersion != MAKEWORD(2, 2)) {
        WSACleanup();
        return false;
    }
    return true;
}

void StopSocketLayer() {
    WSACleanup();
}
