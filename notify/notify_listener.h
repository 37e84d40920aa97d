// The device notification listener on UDP port 9978.
#pragma once

class CLanfeedApp;

// Thread entry: owns port 9978 and handles one datagram at a time until the
// stop flag is set.
int NotifyListenThread(CLanfeedApp* app);
