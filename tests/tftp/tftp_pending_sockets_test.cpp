// Sockets and the wait set that watches them: a socket closed through the set
// leaves it, so that no later wait reports it, not even under its old tag
// when the system gives its handle to the next socket (Windows does, and
// Wine at once); and every way a transfer waiting for its first answer ends
// takes its socket out of the listener's wait set. Runs under Wine too.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/file_open.h"
#include "platform/udp_socket.h"
#include "platform/wait_set.h"
#include "tests/support/temp_dir.h"
#include "tftp/busy_refusals.h"
#include "tftp/pending_table.h"
#include "tftp/pending_transfers.h"
#include "tftp/refusal_gate.h"
#include "tftp/tftp_packets.h"

namespace {

using namespace std::chrono_literals;

// A non-blocking UDP socket on 127.0.0.1 at a port the system picks.
CSocket LoopbackSocket(sockaddr_in* address) {
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    CSocket sock;
    if (OpenUdpSocketAt(loopback, 1, &sock) != 0 || !GetLocalAddress(sock.Get(), address)) {
        sock.Reset();
    }
    return sock;
}

// Waits up to `timeoutMs` for a datagram on the non-blocking `sock`; its
// length and its sender, or -1.
ssize_t ReceiveWithin(SocketHandle sock, uint8_t* buffer, std::size_t size, sockaddr_in* from,
                      int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        int error = 0;
        ssize_t got = ReceiveDatagram(sock, {buffer, size}, from, &error);
        if (got >= 0) {
            return got;
        }
        std::this_thread::sleep_for(2ms);
    } while (std::chrono::steady_clock::now() < end);
    return -1;
}

// A new socket joins the set under `tag` and gets a datagram: the one wait
// that follows reports `tag` alone, once. A closed socket still in the set
// whose handle the new one took would show as its old tag beside it.
void ExpectOnlyTheNewSocketReported(CWaitSet* set, uint64_t tag) {
    sockaddr_in address{};
    CSocket next = LoopbackSocket(&address);
    ASSERT_TRUE(next.IsOpen());
    ASSERT_TRUE(set->Add(next.Get(), tag));
    sockaddr_in senderAddress{};
    CSocket sender = LoopbackSocket(&senderAddress);
    ASSERT_TRUE(sender.IsOpen());
    const uint8_t ping[] = {1, 2, 3};
    ASSERT_TRUE(SendDatagramTo(sender.Get(), ping, address));
    std::this_thread::sleep_for(20ms);  // the datagram is there before the wait
    uint64_t tags[8] = {};
    int ready = set->Wait(2000, tags);
    ASSERT_EQ(ready, 1) << "tags " << tags[0] << ", " << tags[1];
    EXPECT_EQ(tags[0], tag);
    set->Close(&next);
    EXPECT_EQ(set->Count(), 0u);
}

TEST(WaitSet, a_socket_closed_through_the_set_leaves_it_and_its_tag_never_comes_back) {
    CWaitSet set;
    ASSERT_TRUE(set.IsOpen());
    sockaddr_in address{};
    CSocket first = LoopbackSocket(&address);
    CSocket second = LoopbackSocket(&address);
    ASSERT_TRUE(first.IsOpen() && second.IsOpen());
    ASSERT_TRUE(set.Add(first.Get(), 1));
    ASSERT_TRUE(set.Add(second.Get(), 2));
    EXPECT_EQ(set.Count(), 2u);
    set.Close(&first);
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(set.Count(), 1u);
    set.Close(&first);  // once more: nothing left to do
    EXPECT_EQ(set.Count(), 1u);
    // Removed without closing (a socket handed on): still open, not watched.
    set.Remove(second.Get());
    EXPECT_TRUE(second.IsOpen());
    EXPECT_EQ(set.Count(), 0u);
    ExpectOnlyTheNewSocketReported(&set, 7);
}

bool NoThreadStarted(std::unique_ptr<CPendingTransfer>& /*transfer*/,
                     std::chrono::steady_clock::duration /*roundTrip*/) {
    return false;
}

enum class EEnding {
    PeerError,   // the requester answers its DATA 1 with an ERROR
    Unanswered,  // DATA 1 goes out twice and nobody answers
    Stop,        // the listener ends while it waits
};

TEST(PendingTransfers, every_way_a_waiting_transfer_ends_takes_its_socket_out_of_the_wait_set) {
    const struct {
        const char* szWhat;
        EEnding ending;
    } cases[] = {
        {"ERROR from the requester", EEnding::PeerError},
        {"no answer at all", EEnding::Unanswered},
        {"the listener ends", EEnding::Stop},
    };
    CTempDir dir;
    const std::string path = dir.WriteFile("boot.bin", "a file of one block");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.szWhat);
        CWaitSet set;
        ASSERT_TRUE(set.IsOpen());
        CBusyRefusals refusals;
        sockaddr_in requester{};
        CSocket device = LoopbackSocket(&requester);
        ASSERT_TRUE(device.IsOpen());
        {
            CPendingTransfers pending(8, 8, 50ms, &set, &refusals, NoThreadStarted);
            auto transfer = std::make_unique<CPendingTransfer>();
            transfer->m_read.m_requester = StorageOf(requester);
            transfer->m_read.m_file = OpenRegularFileForReading(path.c_str());
            ASSERT_GE(transfer->m_read.m_file, 0);
            transfer->m_read.m_negotiation.m_params.m_replyWaitMs = 20;
            transfer->m_sock = OpenTransferSocket(StorageOf(requester));
            ASSERT_TRUE(transfer->m_sock.IsOpen());
            transfer->m_requester = RequesterKey(requester.sin_addr.s_addr, requester.sin_port);
            const uint8_t request[] = {0,   1, 'b', 'o', 'o', 't', '.', 'b', 'i',
                                       'n', 0, 'o', 'c', 't', 'e', 't', 0};
            pending.Start(std::move(transfer), request, sizeof request);
            ASSERT_EQ(pending.Count(), 1);
            EXPECT_EQ(set.Count(), 1u);

            uint8_t packet[kTftpMaxPacket];
            sockaddr_in from{};
            ASSERT_GE(ReceiveWithin(device.Get(), packet, sizeof packet, &from, 2000), 4);
            EXPECT_EQ(packet[1], kOpcodeData);
            if (test.ending == EEnding::PeerError) {
                const uint8_t error[] = {0, 5, 0, 0, 's', 't', 'o', 'p', 0};
                ASSERT_TRUE(SendDatagramTo(device.Get(), error, from));
                uint64_t tags[8] = {};
                ASSERT_EQ(set.Wait(2000, tags), 1);
                pending.OnEvent(tags[0]);
            } else if (test.ending == EEnding::Unanswered) {
                for (int round = 0; round < 100 && pending.Count() > 0; ++round) {
                    std::this_thread::sleep_for(10ms);
                    pending.Expire(1s);
                }
            }
            if (test.ending != EEnding::Stop) {
                EXPECT_EQ(pending.Count(), 0);
                EXPECT_EQ(set.Count(), 0u) << "a closed socket is still watched";
            }
        }
        EXPECT_EQ(set.Count(), 0u) << "a closed socket is still watched";
        ExpectOnlyTheNewSocketReported(&set, 99);
    }
}

}  // namespace
