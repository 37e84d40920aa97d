// Forged ICMP reports, as any host on the path could send them: a raw socket
// in the test's own network sends "port unreachable" naming a UDP datagram
// that was never sent.
#pragma once

#include <cstdint>

// Sends an ICMP "port unreachable" (type 3, code 3) to 127.0.0.1 that reports
// a UDP datagram from 127.0.0.1 port `fromPort` to 127.0.0.1 port `toPort`
// as undeliverable: the kernel hands it to the socket bound to `fromPort` and
// connected to `toPort`. Needs root (CAP_NET_RAW). False when it did not go out.
bool SendForgedPortUnreachable(uint16_t fromPort, uint16_t toPort);
