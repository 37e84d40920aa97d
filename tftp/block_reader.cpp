#include "tftp/block_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

bool CBlockReader::Fill() {
    if (m_start > 0) {
        // Only a short read leaves bytes of an unfinished block behind; they
        // move to the front so the next read continues them.
        std::memmove(m_buffer, m_buffer + m_start, m_end - m_start);
        m_end -= m_start;
        m_start = 0;
    }
    while (m_end < kTftpBlockSize && !m_bAtEnd) {
        std::size_t wanted = sizeof m_buffer - m_end;
        if (m_bFirstRead && wanted > kFirstReadSize) {
            wanted = kFirstReadSize;
        }
        ssize_t got = read(m_file, m_buffer + m_end, wanted);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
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

ssize_t CBlockReader::NextBlock(uint8_t* out) {
    if (m_end - m_start < kTftpBlockSize && !m_bAtEnd && !Fill()) {
        return -1;
    }
    std::size_t length = m_end - m_start;
    if (length > kTftpBlockSize) {
        length = kTftpBlockSize;
    }
    std::memcpy(out, m_buffer + m_start, length);
    m_start += length;
    return static_cast<ssize_t>(length);
}
