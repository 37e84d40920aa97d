// Which thread is the user-interface thread, so that functions meant for it
// alone can check their caller in debug builds.
#pragma once

#include <cassert>

// Makes the calling thread the user-interface thread. Called once, by the
// thread that runs the application, before any other thread starts.
void MarkUiThread();

// True on the user-interface thread, and on every thread while none has been
// marked (a test that drives parts without the application). Any thread.
bool IsUiThread();

// Stops a debug build when a function for the user-interface thread is called
// on another one. Does nothing in release builds.
inline void AssertUiThread() {
    assert(IsUiThread() && "called off the user-interface thread");
}
