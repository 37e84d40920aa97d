// Whether the window system can be reached at all, asked before the framework
// starts: without a display Qt prints its own complaint and aborts, which on a
// machine reached over SSH reads like a crash.
#pragma once

#include <string>

// The exit code of a start that found no display to show the window on.
inline constexpr int kNoDisplayExitCode = 2;

// Goes through the platforms that Qt would try for this command line and
// environment (the -platform argument, else QT_QPA_PLATFORM, else what the
// session suggests, else xcb) and returns "" as soon as one can be opened.
// Platforms that need no display (offscreen, vnc, minimal, linuxfb, eglfs ...)
// count as openable; xcb needs an X server that accepts a connection, wayland
// a compositor's socket. Otherwise returns what is missing, in words.
// Main thread, before the QApplication exists.
std::string FindMissingDisplay(int argc, char** argv);

// The one line that says what is missing and the two ways to run without a
// screen, without a trailing newline.
std::string NoDisplayMessage(const std::string& programName, const std::string& missing);
