#include "tftp/shrunk_file.h"

#include <cinttypes>
#include <cstdio>

#include "lang/resource_ids.h"
#include "lang/string_catalogue.h"
#include "log/activity_log.h"
#include "platform/res_strings.h"
#include "tftp/tftp_errors.h"
#include "tftp/tftp_packets.h"

// The line is a printf format of the language library (checked against the
// string catalogue when it loads) with the arguments its number promises.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

void ReportShrunkFile(SocketHandle sock, const char* szPath, uint64_t bytesRead,
                      long long sizeAtStart) {
    char szRead[24];
    char szSize[24];
    std::snprintf(szRead, sizeof szRead, "%" PRIu64, bytesRead);
    std::snprintf(szSize, sizeof szSize, "%lld", sizeAtStart);
    LogMessage(LoadResString(IDS_READ_FILE_SHRANK), szPath, szRead, szSize);
    // A system string like every other: formatted, so that "%%" reads as '%'.
    char text[kTftpMaxPacket - 5];
    if (std::snprintf(text, sizeof text, LoadResString(IDS_READ_FILE_SHRANK_ERROR)) < 0) {
        std::snprintf(text, sizeof text, "%s", FindEnglishText(IDS_READ_FILE_SHRANK_ERROR));
    }
    SendErrorTextPacket(sock, kTftpNotDefined, text);
}

#pragma GCC diagnostic pop
