// The file behind a read transfer, handed out block by block from a read-ahead
// buffer, so the block cycle costs no read call for most blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/file_open.h"
#include "tftp/tftp_packets.h"

// The first read is one page: a requester that never answers keeps its thread
// for a while, and it should keep little memory meanwhile. Once those first
// blocks have gone out the transfer is alive, and reads fill the whole buffer.
inline constexpr std::size_t kFirstReadSize = 4096;
// 32 blocks a read: the read call's own cost is shared out to almost nothing,
// and the buffer stays small enough to sit in the CPU's first-level cache.
inline constexpr std::size_t kReadAheadSize = 16 * 1024;

// Reads an open file front to back. Owned by one transfer thread.
class CBlockReader {
  public:
    explicit CBlockReader(int file) : m_file(file) {}
    CBlockReader(const CBlockReader&) = delete;
    CBlockReader& operator=(const CBlockReader&) = delete;

    // Fills `out` with the next block and returns its length: out.size(), or
    // less only for the file's last block (0 when the file ends on a block
    // boundary). Returns -1 with errno set when the file cannot be read; the
    // bytes of an unfinished block are then not handed out, so a failed read
    // never passes for the file's end. Blocks of any size may follow each
    // other. Called by the owning thread.
    ssize_t NextBlock(std::span<uint8_t> out);

  private:
    // Reads until `wanted` bytes are buffered or the file ends. Returns false
    // with errno set when a read fails.
    bool Fill(std::size_t wanted);
    // Reads into `out` from `filled` on until it is full or the file ends.
    // Returns the bytes in `out`, or -1 with errno set.
    ssize_t ReadDirect(std::span<uint8_t> out, std::size_t filled);

    int m_file;
    std::size_t m_start = 0;  // first byte not yet handed out
    std::size_t m_end = 0;    // one past the last byte read
    bool m_bAtEnd = false;    // a read returned 0
    bool m_bFirstRead = true;
    uint8_t m_buffer[kReadAheadSize];
};
