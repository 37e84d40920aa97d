// Checking a printf format from a language library against the arguments the
// program will pass with it.
#pragma once

#include <string_view>

// Longest field width or precision a format may ask for: a log line holds at
// most about a thousand characters, and a huge width would cost printf
// seconds of padding for every line.
inline constexpr int kMaxFormatField = 1024;

// True when printf may safely format `format` with the arguments `args` (one
// letter each, in order: 'd' an int, 's' a text). Each conversion must take
// the next argument with a type it allows: 'd' one of d i u o x X c, with no
// length modifier beyond h or hh; 's' an s. Flags, a width and a precision up
// to kMaxFormatField are fine; '*', positional arguments ("%1$s"), %n and
// every other conversion are not. "%%" is text. A format may leave trailing
// arguments unused (printf ignores them) but never take one more.
// Safe to call from any thread.
bool FormatFitsArguments(std::string_view format, std::string_view args);
