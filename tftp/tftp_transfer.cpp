/*
 * Runs a transfer either on a detached thread of its own, once the requester has acknowledged its
 * first packet, or wholly in the caller's thread through AnswerRequest. StartProvenTransfer moves
 * the pending transfer into a heap CProvenTransfer. RunProvenTransfer takes that over and frees it
 * when it ends. If no thread starts, ownership returns to the caller. A relaxed counter records
 * each ended thread for TransfersEnded.
 */
#include "tftp/tftp_transfer.h"

#include <atomic>
#include <cerrno>

#include "platform/file_open.h"
#include "platform/thread_handle.h"
#include "tftp/block_cycle.h"
#include "tftp/block_reader.h"
#include "tftp/read_request.h"
#include "tftp/receive_cycle.h"
#include "tftp/running_transfers.h"
#include "tftp/upload_registry.h"
#include "tftp/write_request.h"

namespace {

// A transfer needs a few kilobytes of stack; a small stack keeps thousands of
// them within a modest amount of address space.
constexpr std::size_t kTransferStackSize = 256 * 1024;

// Incremented last, after the transfer is closed and counted out of g_runningTransfers.
std::atomic<unsigned> g_nTransfersEnded{0};

// What a transfer thread is handed.
struct CProvenTransfer {
    std::unique_ptr<CPendingTransfer> m_pTransfer;
    std::chrono::steady_clock::duration m_roundTrip;
};

void* RunProvenTransfer(void* argument) {
    // Owns the CProvenTransfer that StartProvenTransfer allocated. The thread frees it on every
    // path.
    std::unique_ptr<CProvenTransfer> proven(static_cast<CProvenTransfer*>(argument));
    CPendingTransfer* transfer = proven->m_pTransfer.get();
    const CPreparedRead& read = transfer->m_read;
    if (transfer->m_bUpload) {
        LogUploadStart(read);
        ReceiveFile(transfer->m_sock.Get(), &transfer->m_upload, read.m_negotiation.m_params,
                    read.m_negotiation.m_declaredSize, transfer->m_firstData, read.m_requester,
                    read.m_szPath, transfer->m_progress, &transfer->m_hold);
    } else {
        LogReadStart(read);
        CBlockReader reader(read.m_file);
        const CNegotiation& negotiation = read.m_negotiation;
        // Unlike AnswerRequest, this passes true, the round trip measured before the thread
        // started, and the pending transfer's duplicate-ACK count and progress.
        SendFileFrom(transfer->m_sock.Get(), &reader, negotiation.m_params,
                     {{negotiation.m_oack, negotiation.m_oackLength},
                      true,
                      proven->m_roundTrip,
                      transfer->m_duplicateAcks,
                      transfer->m_progress,
                      read.m_fileSize},
                     read.m_szPath);
    }
    // The requester may ask anew before the file and socket are closed.
    transfer->m_hold.Release();
    ClosePendingTransfer(transfer);
    // This frees the CPendingTransfer, only after ClosePendingTransfer. EndTransfer follows, so
    // the transfer is counted out only once it is gone.
    proven.reset();
    g_runningTransfers.EndTransfer();
    g_nTransfersEnded.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
}

}  // namespace

bool StartProvenTransfer(std::unique_ptr<CPendingTransfer>& transfer,
                         std::chrono::steady_clock::duration roundTrip) {
    CPendingTransfer* handed = transfer.get();
    if (handed->m_bUpload) {
        // From here a stop breaks off the thread's waits on this socket.
        HandUploadToThread(&handed->m_upload, handed->m_sock.Get());
    }
    // From here `transfer` is null, because its ownership lives in `proven`.
    auto* proven = new CProvenTransfer{std::move(transfer), roundTrip};
    int error = StartDetachedThread(RunProvenTransfer, proven, kTransferStackSize);
    if (error != 0) {
        if (handed->m_bUpload) {
            // This undoes HandUploadToThread, because no thread will wait on the socket.
            TakeUploadBack(&handed->m_upload);
        }
        // Gives ownership back, so the caller still holds the transfer on failure. errno is set
        // after the delete, so nothing can overwrite it.
        transfer = std::move(proven->m_pTransfer);
        delete proven;
        errno = error;
        return false;
    }
    return true;
}

unsigned TransfersEnded() {
    return g_nTransfersEnded.load(std::memory_order_relaxed);
}

int AnswerRequest(SocketHandle sock, const RequestBlock& request, int maxReplyWaitMs) {
    CPreparedRead read;
    EPrepared prepared = PrepareRead(sock, request, maxReplyWaitMs, &read);
    if (prepared != EPrepared::Ready) {
        // Refused maps to -20. Every other outcome except Ready returns 0 with nothing sent here.
        return prepared == EPrepared::Refused ? -20 : 0;
    }
    LogReadStart(read);
    CBlockReader reader(read.m_file);
    const CNegotiation& negotiation = read.m_negotiation;
    SendFileFrom(
        sock, &reader, negotiation.m_params,
        {{negotiation.m_oack, negotiation.m_oackLength}, false, {}, 0, {}, read.m_fileSize},
        read.m_szPath);
    // Only the file is closed. The socket stays open for the caller.
    CloseFile(read.m_file);
    return 0;
}
