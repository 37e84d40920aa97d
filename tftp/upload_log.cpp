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

namespace {

struct CFallback {
    uint32_t m_id;
    const char* m_szText;
};

// The English texts, for a language library without them.
constexpr CFallback kFallbacks[] = {
    {IDS_UPLOAD_REQUEST, "Upload request from %s for %s"},
    {IDS_UPLOAD_DONE, "Stored %s completely, %s bytes"},
    {IDS_UPLOAD_EXISTS, "Upload from %s refused: %s already exists"},
    {IDS_UPLOAD_REFUSED, "Upload to %s refused (error %d)"},
    {IDS_UPLOAD_NO_TEMP,
     "Upload to %s refused: its folder takes neither an unnamed nor a temporary file "
     "(error %d)"},
    {IDS_UPLOAD_TIMED_OUT, "No data received; upload of %s abandoned, nothing stored"},
    {IDS_UPLOAD_PEER_ERROR,
     "The device answered with an error; upload of %s abandoned, nothing stored"},
    {IDS_UPLOAD_WRITE_FAILED, "Writing %s failed (error %d); upload abandoned, nothing stored"},
    {IDS_UPLOAD_TOO_LARGE,
     "Upload of %s is larger than the %s bytes it may have (free space or the upload "
     "limit); abandoned, nothing stored"},
    {IDS_UPLOAD_SEND_FAILED, "ACK not sent; upload of %s abandoned, nothing stored"},
    {IDS_UPLOAD_PROGRAM_FOLDER,
     "Upload to %s refused: nothing is stored in the program's folder or a folder beneath it; "
     "serve another folder ([tftp] folder= in lanfeed.ini)"},
    {IDS_UPLOAD_LONGER_THAN_ANNOUNCED,
     "Upload of %s went past %s bytes, more than the %s it announced (tsize); abandoned, "
     "nothing stored"},
    {IDS_UPLOAD_SHORTER_THAN_ANNOUNCED,
     "Upload of %s ended after %s bytes, not the %s it announced (tsize); abandoned, nothing "
     "stored"},
    {IDS_UPLOAD_STOPPED, "The program is stopping; upload of %s abandoned, nothing stored"},
    {IDS_SERVE_FOLDER_MISSING, "Folder %s from lanfeed.ini not found (error %d); serving %s"},
    {IDS_UPLOADS_NOT_HERE,
     "Uploads are on, but %s is in the program's folder: uploads into it are refused; serve "
     "another folder ([tftp] folder= in lanfeed.ini)"},
};

const char* Format(uint32_t id) {
    for (const CFallback& fallback : kFallbacks) {
        if (fallback.m_id == id) {
            return LoadResStringOr(id, fallback.m_szText);
        }
    }
    return LoadResString(id);
}

}  // namespace

void LogUploadLine(uint32_t id, const sockaddr_storage& peer) {
    char szPeer[kAddressTextSize];
    FormatAddress(peer, szPeer);
    LogMessage(LoadResString(id), szPeer);
}

void LogUploadRequest(const sockaddr_storage& peer, const char* szPath) {
    char szPeer[kAddressTextSize];
    FormatAddress(peer, szPeer);
    LogMessage(Format(IDS_UPLOAD_REQUEST), szPeer, szPath);
}

void LogUploadOptions(const char* szAccepted) {
    LogMessage(LoadResString(IDS_OPTIONS_ACCEPTED), szAccepted);
}

void LogUploadExists(const sockaddr_storage& peer, const char* szPath) {
    char szPeer[kAddressTextSize];
    FormatAddress(peer, szPeer);
    LogMessage(Format(IDS_UPLOAD_EXISTS), szPeer, szPath);
}

void LogUploadPathLine(uint32_t id, const char* szPath, int error) {
    LogMessage(Format(id), szPath, error);
}

void LogUploadEnd(uint32_t id, const char* szPath) {
    LogMessage(Format(id), szPath);
}

void LogUploadTooLarge(const char* szPath, int64_t allowed) {
    char szAllowed[24];
    std::snprintf(szAllowed, sizeof szAllowed, "%" PRId64, allowed);
    LogMessage(Format(IDS_UPLOAD_TOO_LARGE), szPath, szAllowed);
}

void LogUploadStored(const char* szPath, uint64_t size) {
    char szSize[24];
    std::snprintf(szSize, sizeof szSize, "%" PRIu64, size);
    LogMessage(Format(IDS_UPLOAD_DONE), szPath, szSize);
}

void LogUploadSizeDiffers(uint32_t id, const char* szPath, uint64_t sent, int64_t announced) {
    char szSent[24];
    char szAnnounced[24];
    std::snprintf(szSent, sizeof szSent, "%" PRIu64, sent);
    std::snprintf(szAnnounced, sizeof szAnnounced, "%" PRId64, announced);
    LogMessage(Format(id), szPath, szSent, szAnnounced);
}

void LogUploadProgramFolder(const char* szPath) {
    LogMessage(Format(IDS_UPLOAD_PROGRAM_FOLDER), szPath);
}

void LogServeFolderMissing(const char* szNamed, int error, const char* szServed) {
    LogMessage(Format(IDS_SERVE_FOLDER_MISSING), szNamed, error, szServed);
}

void LogUploadsNotHere(const char* szServed) {
    LogMessage(Format(IDS_UPLOADS_NOT_HERE), szServed);
}

#pragma GCC diagnostic pop
