// The TFTP request listener on UDP port 69.
#pragma once

class CLanfeedApp;

// Thread entry: brings up the activity log and the served directory, owns port
// 69 and starts one transfer thread per datagram until the stop flag is set.
int TftpListenThread(CLanfeedApp* app);
