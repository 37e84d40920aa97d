/*
 * Builds each upload log line by loading its format from the language library and passing it the
 * values it expects to LogMessage. Peer addresses are first turned into text by FormatAddress.
 * 64-bit sizes are printed into local decimal strings, so every catalogue format gets them as
 * strings rather than as 64-bit integers. The functions share no state and need no order of calls.
 */
#include "tftp/upload_log.h"

#include <cinttypes>
#include <cstdio>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/res_strings.h"

// The lines are printf formats of the language library (checked against the
// string catalogue when it loads) with the arguments their numbers promise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

void LogUploadLine(uint32_t id, const sockaddr_storage& peer) {
    // LogUploadLine serves any catalogue line whose format takes just the peer's text, such as
    // IDS_REQUEST_TAKEN as write_request.cpp uses it.
    char szPeer[kAddressTextSize];
    FormatAddress(peer, szPeer);
    LogMessage(LoadResString(id), szPeer);
}

void LogUploadRequest(const sockaddr_storage& peer, const char* szPath) {
    char szPeer[kAddressTextSize];
    FormatAddress(peer, szPeer);
    LogMessage(LoadResString(IDS_UPLOAD_REQUEST), szPeer, szPath);
}

void LogUploadOptions(const char* szAccepted) {
    LogMessage(LoadResString(IDS_OPTIONS_ACCEPTED), szAccepted);
}

void LogUploadExists(const sockaddr_storage& peer, const char* szPath) {
    char szPeer[kAddressTextSize];
    FormatAddress(peer, szPeer);
    LogMessage(LoadResString(IDS_UPLOAD_EXISTS), szPeer, szPath);
}

void LogUploadPathLine(uint32_t id, const char* szPath, int error) {
    LogMessage(LoadResString(id), szPath, error);
}

void LogUploadEnd(uint32_t id, const char* szPath) {
    LogMessage(LoadResString(id), szPath);
}

void LogUploadTooLarge(const char* szPath, int64_t allowed) {
    // 24 bytes hold any 64-bit decimal: at most 20 characters ("-9223372036854775808" or
    // "18446744073709551615") plus the terminator.
    char szAllowed[24];
    std::snprintf(szAllowed, sizeof szAllowed, "%" PRId64, allowed);
    LogMessage(LoadResString(IDS_UPLOAD_TOO_LARGE), szPath, szAllowed);
}

void LogUploadStored(const char* szPath, uint64_t size) {
    char szSize[24];
    std::snprintf(szSize, sizeof szSize, "%" PRIu64, size);
    LogMessage(LoadResString(IDS_UPLOAD_DONE), szPath, szSize);
}

void LogUploadSizeDiffers(uint32_t id, const char* szPath, uint64_t sent, int64_t announced) {
    char szSent[24];
    char szAnnounced[24];
    std::snprintf(szSent, sizeof szSent, "%" PRIu64, sent);
    std::snprintf(szAnnounced, sizeof szAnnounced, "%" PRId64, announced);
    LogMessage(LoadResString(id), szPath, szSent, szAnnounced);
}

void LogUploadProgramFolder(const char* szPath) {
    LogMessage(LoadResString(IDS_UPLOAD_PROGRAM_FOLDER), szPath);
}

void LogServeFolderMissing(const char* szNamed, int error, const char* szServed) {
    LogMessage(LoadResString(IDS_SERVE_FOLDER_MISSING), szNamed, error, szServed);
}

void LogUploadsNotHere(const char* szServed) {
    LogMessage(LoadResString(IDS_UPLOADS_NOT_HERE), szServed);
}

#pragma GCC diagnostic pop
