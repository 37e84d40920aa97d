// The log lines of uploads. Each comes from the language library; a library
// made before uploads existed lacks them, and the English text stands in.
#pragma once

#include <cstdint>

#include "platform/net_address.h"

// "Request from PEER", the line every request starts with. Any thread.
void LogUploadLine(uint32_t id, const sockaddr_storage& peer);
// "Upload request from PEER for PATH". Any thread.
void LogUploadRequest(const sockaddr_storage& peer, const char* szPath);
// "Options accepted: ...". Any thread.
void LogUploadOptions(const char* szAccepted);
// "Upload from PEER refused: PATH already exists". Any thread.
void LogUploadExists(const sockaddr_storage& peer, const char* szPath);
// A line with the path and an error number (IDS_UPLOAD_REFUSED,
// IDS_UPLOAD_NO_TEMP, IDS_UPLOAD_WRITE_FAILED). Any thread.
void LogUploadPathLine(uint32_t id, const char* szPath, int error);
// A line with the path alone (IDS_UPLOAD_TIMED_OUT, IDS_UPLOAD_PEER_ERROR,
// IDS_UPLOAD_SEND_FAILED, IDS_UPLOAD_STOPPED). Any thread.
void LogUploadEnd(uint32_t id, const char* szPath);
// "Upload of PATH is larger than the ALLOWED bytes it may have". Any thread.
void LogUploadTooLarge(const char* szPath, int64_t allowed);
// "Stored PATH completely, SIZE bytes". Any thread.
void LogUploadStored(const char* szPath, uint64_t size);
// The line of an upload whose size is not the one announced
// (IDS_UPLOAD_LONGER_THAN_ANNOUNCED, IDS_UPLOAD_SHORTER_THAN_ANNOUNCED): the
// path, the bytes sent and the bytes announced. Any thread.
void LogUploadSizeDiffers(uint32_t id, const char* szPath, uint64_t sent, int64_t announced);
// "Upload to PATH refused: nothing is stored in the program's folder ...".
// Any thread.
void LogUploadProgramFolder(const char* szPath);
// "Folder NAMED from lanfeed.ini not found (error E); serving SERVED".
// Any thread.
void LogServeFolderMissing(const char* szNamed, int error, const char* szServed);
// "Uploads are on, but SERVED is in the program's folder ...". Any thread.
void LogUploadsNotHere(const char* szServed);
