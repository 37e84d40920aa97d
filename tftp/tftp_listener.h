// The TFTP request listener on UDP port 69.
#pragma once

class CServiceApp;

// Thread entry: brings up the activity log and the served directory, owns port
// 69 and starts one transfer thread per datagram until the stop flag is set.
// Without the port it hands the matter to app->OnServicePortUnavailable.
// Returns 0.
int TftpListenThread(CServiceApp* app);
