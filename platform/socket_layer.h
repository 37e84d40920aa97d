// The system's socket layer, which Windows makes every process start before
// its first socket call and stop after its last.
#pragma once

// Starts the socket layer for this process (Winsock 2.2 on Windows; nothing
// to do elsewhere). Returns false, with nothing started, when it cannot be
// started; every socket call then fails. Calls may nest: each successful one
// is matched by one StopSocketLayer. Call before the first socket is opened,
// on any thread.
bool StartSocketLayer();

// Stops what one successful StartSocketLayer started, once no socket of the
// process is in use any more. Any thread.
void StopSocketLayer();
