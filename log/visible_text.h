// Text from outside made safe for a log record: a line of the activity log is
// one record of the log file, so no byte of a message may end or start one.
#pragma once

#include <cstddef>

// Copies `text` into `out` (room for `capacity` bytes, the terminator
// included) with every control character (0x00 to 0x1F and 0x7F) written as
// a visible escape of four characters, "\x0A" for a line feed; every other
// byte stays as it is. Text that does not fit is cut, never inside an
// escape. Returns the length written. Safe to call from any thread.
std::size_t CopyWithVisibleControls(const char* text, char* out, std::size_t capacity);
