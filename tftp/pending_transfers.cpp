#include "tftp/pending_transfers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/file_open.h"
#include "platform/res_strings.h"
#include "platform/udp_socket.h"
#include "platform/wait_set.h"
#include "tftp/block_cycle.h"
#include "tftp/running_transfers.h"
#include "tftp/tftp_errors.h"
#include "tftp/tftp_packets.h"
#include "tftp/transfer_params.h"
#include "tftp/upload_log.h"
#include "tftp/write_request.h"

// The lines are printf formats of the language library with the arguments
// their numbers promise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

uint64_t TagOf(int place, uint32_t generation) {
    return (static_cast<uint64_t>(generation) << 32) | static_cast<uint32_t>(place);
}

// Reads DATA 1 into the transfer: at most one block from the file's start.
// False with errno set when the file cannot be read.
bool ReadDataOne(CPendingTransfer* transfer) {
    std::size_t filled = 0;
    uint8_t* data = transfer->m_dataOne + kTftpHeaderSize;
    while (filled < kTftpBlockSize) {
        long got = ReadFile(transfer->m_read.m_file, data + filled, kTftpBlockSize - filled);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    WriteDataHeader(transfer->m_dataOne, 1);
    transfer->m_firstLength = kTftpHeaderSize + filled;
    transfer->m_bDataOneLast = filled < kTftpBlockSize;
    return true;
}

// The next datagram from the requester that decodes as a TFTP packet of at
// most `longest` bytes, its length; -1 when nothing more is there to read now.
// An ICMP error (a closed or forged requester port) does not end the
// transfer: such a report can be forged as well, and the time-out ends what
// is really gone. Datagrams too long or not TFTP are passed over.
ssize_t NextReply(SocketHandle sock, std::span<uint8_t> buffer, std::size_t longest,
                  uint16_t* opcode, uint16_t* block) {
    for (;;) {
        ssize_t got = ReceiveFromPeer(sock, buffer, false);
        if (got == kNothingReceived) {
            return -1;
        }
        if (got < 0) {
            if (errno == kPeerUnreachable || errno == kSocketInterrupted) {
                continue;
            }
            return -1;
        }
        if (static_cast<std::size_t>(got) <= longest &&
            DecodeReply(buffer.data(), static_cast<std::size_t>(got), opcode, block)) {
            return got;
        }
    }
}

// Logs the transfer's opening lines and the one that ends it.
void LogEnded(const CPendingTransfer& transfer, uint32_t id) {
    transfer.m_progress.SetState(OutcomeOfEndLine(id));
    if (transfer.m_bUpload) {
        LogUploadStart(transfer.m_read);
        LogUploadEnd(id == IDS_RECEIVE_FAILED ? IDS_UPLOAD_TIMED_OUT
                     : id == IDS_PEER_ERROR   ? IDS_UPLOAD_PEER_ERROR
                                              : IDS_UPLOAD_SEND_FAILED,
                     transfer.m_read.m_szPath);
        return;
    }
    LogReadStart(transfer.m_read);
    LogMessage(LoadResString(id));
}

// Gives the transfer its place in the progress table, where it shows from
// now on; it runs unseen when every place is held.
void PublishProgress(CPendingTransfer* transfer) {
    const CPreparedRead& read = transfer->m_read;
    uint64_t size = kUnknownSize;
    if (transfer->m_bUpload) {
        if (read.m_negotiation.m_declaredSize >= 0) {
            size = static_cast<uint64_t>(read.m_negotiation.m_declaredSize);
        }
    } else if (read.m_fileSize >= 0) {
        size = static_cast<uint64_t>(read.m_fileSize);
    }
    ETransferState state = read.m_negotiation.m_oackLength > 0 ? ETransferState::AwaitingAnswer
                           : transfer->m_bUpload               ? ETransferState::Receiving
                                                               : ETransferState::Sending;
    int place = g_transferProgress.Claim(
        transfer->m_bUpload ? ETransferDirection::FromDevice : ETransferDirection::ToDevice,
        read.m_requester, read.m_szPath, read.m_nameOffset, size, state);
    transfer->m_progress = CProgressPlace(place);
}

}  // namespace

void ClosePendingTransfer(CPendingTransfer* transfer) {
    if (transfer->m_read.m_file >= 0) {
        CloseFile(transfer->m_read.m_file);
        transfer->m_read.m_file = -1;
    }
    transfer->m_sock.Reset();
    if (transfer->m_bUpload) {
        AbandonUpload(&transfer->m_upload);
    }
    // Whatever ended it without saying how was cut short.
    g_transferProgress.Release(transfer->m_progress.Index(), ETransferState::CutShort);
    transfer->m_progress = CProgressPlace();
    transfer->m_hold.Release();
    if (transfer->m_bUploadPlace) {
        transfer->m_bUploadPlace = false;
        g_runningTransfers.ReturnUploadPlace();
    }
}

CPendingTransfers::CPendingTransfers(int places, int perAddress, CClock::duration minAge,
                                     CWaitSet* waitSet, CBusyRefusals* refusals,
                                     CProvenStarter starter)
    : m_table(places, perAddress, minAge),
      m_transfers(static_cast<std::size_t>(places)),
      m_generations(static_cast<std::size_t>(places)),
      m_pWaitSet(waitSet),
      m_pRefusals(refusals),
      m_starter(starter) {}

CPendingTransfers::~CPendingTransfers() {
    for (auto& transfer : m_transfers) {
        if (transfer) {
            m_pWaitSet->Close(&transfer->m_sock);
            ClosePendingTransfer(transfer.get());
        }
    }
}

EPendingAdmission CPendingTransfers::Admit(const CRequesterKey& requester) const {
    return m_table.Admit(requester, CClock::now());
}

bool CPendingTransfers::OnRepeatedRequest(const CRequesterKey& requester, const uint8_t* datagram,
                                          std::size_t length) {
    int place = m_table.Find(requester);
    if (place < 0) {
        return true;
    }
    CPendingTransfer* transfer = m_transfers[static_cast<std::size_t>(place)].get();
    if (length != transfer->m_requestLength ||
        std::memcmp(datagram, transfer->m_request, length) != 0) {
        // Another name, mode or set of options from the same port: the
        // requester gave up on the first and asks for something else. The
        // first packet of the old request, sent again, would pass for the
        // answer to the new one.
        m_pRefusals->CountDropped(1);
        Remove(place);
        return false;
    }
    // The very same request: the first packet goes out again, within its
    // allowance, and never for a copy right behind the request.
    if (transfer->m_sends < SendsAllowed(*transfer) &&
        CClock::now() - transfer->m_sentAt >= kRepeatResendGap) {
        SendFirst(transfer);
    }
    return true;
}

void CPendingTransfers::Start(std::unique_ptr<CPendingTransfer> transfer, const uint8_t* datagram,
                              std::size_t length) {
    CPendingTransfer* started = transfer.get();
    started->m_requestLength = std::min(length, sizeof started->m_request);
    std::memcpy(started->m_request, datagram, started->m_requestLength);
    if (started->m_read.m_negotiation.m_oackLength > 0) {
        started->m_firstLength = started->m_read.m_negotiation.m_oackLength;
    } else if (started->m_bUpload) {
        // ACK 0: the device may send DATA 1.
        started->m_bDataOne = true;
        WriteDataHeader(started->m_dataOne, 0);
        started->m_dataOne[1] = static_cast<uint8_t>(kOpcodeAck);
        started->m_firstLength = kTftpHeaderSize;
    } else {
        started->m_bDataOne = true;
        if (!ReadDataOne(started)) {
            int error = errno;
            LogReadStart(started->m_read);
            SendErrorPacket(started->m_sock.Get(), kErrnoCodeBase + error);
            ClosePendingTransfer(started);
            return;
        }
    }
    CClock::time_point now = CClock::now();
    EPendingAdmission admission = m_table.Admit(started->m_requester, now);
    if (admission == EPendingAdmission::Evicting) {
        // The oldest (of the address, when it holds its whole share) has had
        // its time to answer: a newer request needs the place more than a
        // requester that is silent.
        int oldest = m_table.ToEvict(started->m_requester);
        m_pRefusals->Refuse(m_transfers[static_cast<std::size_t>(oldest)]->m_sock.Get());
        Remove(oldest);
    } else if (admission != EPendingAdmission::Admitted) {
        ClosePendingTransfer(started);
        m_pRefusals->CountDropped(1);
        return;
    }
    PublishProgress(started);
    if (!SendFirst(started)) {
        LogEnded(*started, IDS_DATA_SHORT);
        ClosePendingTransfer(started);
        return;
    }
    int place = m_table.Add(started->m_requester, now);
    uint32_t generation = ++m_generations[static_cast<std::size_t>(place)];
    if (!m_pWaitSet->Add(started->m_sock.Get(), TagOf(place, generation))) {
        LogEnded(*started, IDS_RECEIVE_FAILED);
        m_table.Remove(place);
        ClosePendingTransfer(started);
        return;
    }
    m_transfers[static_cast<std::size_t>(place)] = std::move(transfer);
}

bool CPendingTransfers::SendFirst(CPendingTransfer* transfer) {
    bool bSent = SendDatagram(transfer->m_sock.Get(),
                              {transfer->FirstPacket(), transfer->m_firstLength}, false);
    transfer->m_sentAt = CClock::now();
    if (transfer->m_sends++ == 0) {
        transfer->m_startedAt = transfer->m_sentAt;
    }
    return bSent;
}

void CPendingTransfers::Remove(int place) {
    auto& transfer = m_transfers[static_cast<std::size_t>(place)];
    if (transfer) {
        // Out of the wait set as it closes (a socket handed to a thread has
        // left it already).
        m_pWaitSet->Close(&transfer->m_sock);
        ClosePendingTransfer(transfer.get());
        transfer.reset();
    }
    m_table.Remove(place);
}

void CPendingTransfers::OnEvent(uint64_t tag) {
    int place = static_cast<int>(tag & 0xFFFFFFFFu);
    if (place < 0 || place >= m_table.Places() ||
        m_generations[static_cast<std::size_t>(place)] != static_cast<uint32_t>(tag >> 32) ||
        !m_transfers[static_cast<std::size_t>(place)]) {
        return;  // it ended earlier in the same batch of events
    }
    CPendingTransfer* transfer = m_transfers[static_cast<std::size_t>(place)].get();
    if (transfer->m_bUpload) {
        OnUploadEvent(place);
        return;
    }
    uint8_t reply[kTftpMaxPacket];
    uint16_t opcode = 0;
    uint16_t block = 0;
    while (NextReply(transfer->m_sock.Get(), reply, sizeof reply, &opcode, &block) >= 0) {
        if (opcode == kOpcodeError) {
            LogEnded(*transfer, IDS_PEER_ERROR);
            Remove(place);
            return;
        }
        if (opcode == kOpcodeAck && block == (transfer->m_bDataOne ? 1 : 0)) {
            OnAcknowledged(place);
            return;
        }
        if (opcode == kOpcodeAck && block == 0 && transfer->m_bDataOne) {
            // ACK 0 while DATA 1 waits is the block before it acknowledged
            // again; the transfer thread logs it with its other duplicates.
            ++transfer->m_duplicateAcks;
        }
    }
}

void CPendingTransfers::OnUploadEvent(int place) {
    CPendingTransfer* transfer = m_transfers[static_cast<std::size_t>(place)].get();
    const std::size_t blockSize = transfer->m_read.m_negotiation.m_params.m_blockSize;
    // Room for the largest DATA and one byte more, to tell a longer datagram.
    m_uploadBuffer.resize(kTftpHeaderSize + kMaxBlockSize + 1);
    uint16_t opcode = 0;
    uint16_t block = 0;
    for (;;) {
        ssize_t got = NextReply(transfer->m_sock.Get(), m_uploadBuffer, kTftpHeaderSize + blockSize,
                                &opcode, &block);
        if (got < 0) {
            return;
        }
        if (opcode == kOpcodeError) {
            LogEnded(*transfer, IDS_PEER_ERROR);
            Remove(place);
            return;
        }
        if (opcode == kOpcodeData && block == 1) {
            transfer->m_firstData.assign(m_uploadBuffer.begin(), m_uploadBuffer.begin() + got);
            OnAcknowledged(place);
            return;
        }
    }
}

void CPendingTransfers::OnAcknowledged(int place) {
    auto& transfer = m_transfers[static_cast<std::size_t>(place)];
    if (transfer->m_bDataOne && transfer->m_bDataOneLast && !transfer->m_bUpload) {
        // The whole file was DATA 1: done without a thread.
        LogReadStart(transfer->m_read);
        LogMessage(LoadResString(IDS_TRANSFER_DONE), transfer->m_read.m_szPath);
        transfer->m_progress.SetBytesDone(transfer->m_firstLength - kTftpHeaderSize);
        transfer->m_progress.SetState(ETransferState::Done);
        Remove(place);
        return;
    }
    // Only the round trip of a packet sent once is measured: an ACK after a
    // resend may answer either copy.
    CClock::duration roundTrip =
        transfer->m_sends == 1 ? CClock::now() - transfer->m_sentAt : CClock::duration::zero();
    if (!g_runningTransfers.TryAdd(transfer->m_requester)) {
        m_pRefusals->Refuse(transfer->m_sock.Get());
        Remove(place);
        return;
    }
    transfer->m_hold = CRequesterHold(transfer->m_requester);
    m_pWaitSet->Remove(transfer->m_sock.Get());
    if (m_starter(transfer, roundTrip)) {
        transfer.reset();  // the thread owns it now
        m_table.Remove(place);
        return;
    }
    int error = errno;
    transfer->m_hold.Release();
    g_runningTransfers.EndTransfer();
    LogMessage(LoadResString(IDS_CONNECT_FAILED), error);
    // The requester is waiting for DATA 2: it hears why none comes.
    SendErrorPacket(transfer->m_sock.Get(), kErrnoCodeBase + error);
    Remove(place);
}

CPendingTransfers::CClock::time_point CPendingTransfers::Deadline(
    const CPendingTransfer& transfer) const {
    return transfer.m_sentAt +
           std::chrono::milliseconds(transfer.m_read.m_negotiation.m_params.m_replyWaitMs);
}

CPendingTransfers::CClock::time_point CPendingTransfers::ListenEnd(
    const CPendingTransfer& transfer) const {
    CClock::time_point end = Deadline(transfer);
    if (transfer.m_bUpload) {
        // The default wait, not the requester's own timeout option: a
        // forged write request holds an upload place no longer than this.
        end = std::max(
            end, transfer.m_startedAt + kMaxReplyWaits * std::chrono::milliseconds(kReplyWaitMs));
    }
    return end;
}

CPendingTransfers::CClock::duration CPendingTransfers::Expire(CClock::duration longest) {
    CClock::time_point now = CClock::now();
    CClock::duration next = longest;
    for (int place : m_table.Held()) {
        CPendingTransfer* transfer = m_transfers[static_cast<std::size_t>(place)].get();
        CClock::time_point due =
            transfer->m_sends < kMaxFirstWaits ? Deadline(*transfer) : ListenEnd(*transfer);
        if (due > now) {
            next = std::min(next, due - now);
            continue;
        }
        // A request's sender is not proven until it answers: the first
        // packet goes out only so often, then the transfer gives up.
        if (transfer->m_sends >= kMaxFirstWaits) {
            transfer->m_progress.SetState(ETransferState::TimedOut);
            if (m_unheardLines.Allow()) {
                LogEnded(*transfer, IDS_RECEIVE_FAILED);
            } else {
                m_pRefusals->CountDropped(1);
            }
            Remove(place);
            continue;
        }
        if (!SendFirst(transfer)) {
            LogEnded(*transfer, IDS_DATA_SHORT);
            Remove(place);
            continue;
        }
        next = std::min(next, Deadline(*transfer) - now);
    }
    return next;
}

#pragma GCC diagnostic pop
