#include "tftp/block_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/file_open.h"

namespace {

// Blocks at least this large are read straight into the caller's packet: the
// buffer would hold at most two of them, and the copy would cost more than
// the read calls it saves.
constexpr std::size_t kDirectReadSize = kReadAheadSize / 2;

}  // namespace

bool CBlockReader::Fill(std::size_t wanted) {
    if (m_start > 0) {
        // Only a short read leaves bytes of an unfinished block behind; they
        // move to the front so the next read continues them.
        std::memmove(m_buffer, m_buffer + m_start, m_end - m_start);
        m_end -= m_start;
        m_start = 0;
    }
    while (m_end < wanted && !m_bAtEnd) {
        std::size_t room = sizeof m_buffer - m_end;
        if (m_bFirstRead && room > kFirstReadSize) {
            room = kFirstReadSize;
        }
        long got = ReadFile(m_file, m_buffer + m_end, room);
        if (got < 0) {
            return false;
        }
        m_bFirstRead = false;
        if (got == 0) {
            m_bAtEnd = true;
        }
        m_end += static_cast<std::size_t>(got);
    }
    return true;
}

ssize_t CBlockReader::ReadDirect(std::span<uint8_t> out, std::size_t filled) {
    while (filled < out.size() && !m_bAtEnd) {
        long got = ReadFile(m_file, out.data() + filled, out.size() - filled);
        if (got < 0) {
            return -1;
        }
        m_bFirstRead = false;
        if (got == 0) {
            m_bAtEnd = true;
        }
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

ssize_t CBlockReader::NextBlock(std::span<uint8_t> out) {
    std::size_t buffered = m_end - m_start;
    if (buffered < out.size() && !m_bAtEnd) {
        if (out.size() >= kDirectReadSize) {
            // What is still buffered goes first, then the file itself.
            std::memcpy(out.data(), m_buffer + m_start, buffered);
            m_start = m_end = 0;
            return ReadDirect(out, buffered);
        }
        if (!Fill(out.size())) {
            return -1;
        }
    }
    std::size_t length = std::min(m_end - m_start, out.size());
    std::memcpy(out.data(), m_buffer + m_start, length);
    m_start += length;
    return static_cast<ssize_t>(length);
}
