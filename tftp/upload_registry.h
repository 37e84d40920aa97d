// The uploads under way, from their write request until their file closes,
// so that the program's stop can end each one: its temporary file removed and
// its end logged, rather than left to die with the process.
#pragma once

#include <chrono>

#include "platform/socket_handle.h"
#include "platform/upload_file.h"
#include "tftp/read_request.h"

// The listener, as it starts: uploads are taken (again) from now on.
void OpenUploadRegistry();

// The listener, once `upload` is ready to receive: it counts until its file
// closes (stored or abandoned), which takes it off by itself. `prepared`
// holds its requester and path; both live as long as the upload.
void EnterUpload(CUploadFile* upload, const CPreparedRead* prepared);

// The upload goes to a transfer thread that receives on `sock` (the listener,
// before the thread starts); TakeUploadBack when the thread could not start.
void HandUploadToThread(CUploadFile* upload, SocketHandle sock);
void TakeUploadBack(CUploadFile* upload);

// True once the stop has begun: a transfer thread that sees it abandons its
// upload and logs IDS_UPLOAD_STOPPED. Any thread.
bool UploadsStopping();

// The listener's stop: breaks off the waits of every upload a transfer
// thread holds and waits until each has ended, at most `longest`; the
// uploads still waiting for their DATA 1 with the listener are ended by the
// listener as it closes, each with its lines. Returns how many threads had
// not ended in time (their files go with the process, or at the next start).
int StopUploads(std::chrono::milliseconds longest);
