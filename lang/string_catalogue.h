// The catalogue of the system's strings: the printf arguments each one is
// formatted with, and the English text of every string added after the first
// language libraries. The program checks every string a language library
// brings against it, so that no library can make a conversion read an argument
// that is not there or is of another type; and a library made before a string
// (or one whose text was refused) still gives the English text. This is the
// program's one copy of those texts; lang/texts_en.cpp holds the same words
// for the English library.
#pragma once

#include <cstdint>

#include "lang/resource_ids.h"

// One string: its arguments in order, one letter each ('d' an int, 's' a
// text), and its English text, or null for the strings every library has
// (those load as "" when a library lacks them).
struct CatalogueString {
    uint32_t id;
    const char* args;
    const char* english = nullptr;
};

inline constexpr CatalogueString kStringCatalogue[] = {
    {IDS_BROWSE_TITLE, ""},
    {IDS_LOG_COLUMN, ""},
    {IDS_ALREADY_RUNNING, ""},
    {IDS_ERROR_NOT_SENT, "d"},
    {IDS_CONNECT_FAILED, "d"},
    {IDS_REQUEST_TAKEN, "s"},
    {IDS_OPEN_FAILED, "s"},
    {IDS_SENDING, "s"},
    {IDS_DATA_SHORT, ""},
    {IDS_RECEIVE_FAILED, ""},
    {IDS_PEER_ERROR, ""},
    {IDS_DUPLICATE_ACK, ""},
    {IDS_TRANSFER_DONE, "s"},
    {IDS_NOT_READ_REQUEST, "d"},
    {IDS_PORT69_FAILED, ""},
    {IDS_HOST_ADDRESS, "s"},
    {IDS_SELECT_FAILED, "d"},
    {IDS_RECVFROM_FAILED, "d"},
    {IDS_NOTIFY_QUERY, "s"},
    {IDS_NOTIFY_TYPE1, "s"},
    {IDS_NOTIFY_TYPE2, "s"},
    {IDS_NOTIFY_TYPE6, "s"},
    {IDS_NOTIFY_TYPE7_HIDDEN, "s"},
    {IDS_NOTIFY_TYPE7, "s"},
    {IDS_NOTIFY_TYPE8, "sd"},
    {IDS_NOTIFY_TYPE9, "sd"},
    {IDS_NOTIFY_OTHER, "sdd"},
    {IDS_PORT9978_FAILED, ""},
    {IDS_BAD_MAGIC, ""},
    {IDS_OPTIONS_ACCEPTED, "s"},
    {IDS_SERVER_BUSY, "", "Server busy, try again later"},
    {IDS_BUSY_REFUSALS, "d", "Server busy: %d requests answered \"busy\" or dropped"},
    {IDS_DUPLICATE_ACKS_COUNTED, "d"},
    {IDS_UPLOAD_REQUEST, "ss", "Upload request from %s for %s"},
    {IDS_UPLOAD_DONE, "ss", "Stored %s completely, %s bytes"},
    {IDS_UPLOAD_EXISTS, "ss", "Upload from %s refused: %s already exists"},
    {IDS_UPLOAD_REFUSED, "sd", "Upload to %s refused (error %d)"},
    {IDS_UPLOAD_NO_TEMP, "sd",
     "Upload to %s refused: its folder takes neither an unnamed nor a temporary file "
     "(error %d)"},
    {IDS_UPLOAD_TIMED_OUT, "s", "No data received; upload of %s abandoned, nothing stored"},
    {IDS_UPLOAD_PEER_ERROR, "s",
     "The device answered with an error; upload of %s abandoned, nothing stored"},
    {IDS_UPLOAD_WRITE_FAILED, "sd",
     "Writing %s failed (error %d); upload abandoned, nothing stored"},
    {IDS_UPLOAD_TOO_LARGE, "ss",
     "Upload of %s is larger than the %s bytes it may have (free space or the upload "
     "limit); abandoned, nothing stored"},
    {IDS_UPLOAD_SEND_FAILED, "s", "ACK not sent; upload of %s abandoned, nothing stored"},
    {IDS_TRANSFERS_ITEM, "", "&Transfers"},
    {IDS_TRANSFERS_COL_DEVICE, "", "Device"},
    {IDS_TRANSFERS_COL_FILE, "", "File"},
    {IDS_TRANSFERS_COL_DIRECTION, "", "Direction"},
    {IDS_TRANSFERS_COL_BYTES, "", "Bytes"},
    {IDS_TRANSFERS_COL_PROGRESS, "", "Progress"},
    {IDS_TRANSFERS_COL_SPEED, "", "Speed"},
    {IDS_TRANSFERS_COL_TIME_LEFT, "", "Time left"},
    {IDS_TRANSFERS_COL_STATE, "", "State"},
    {IDS_TRANSFERS_BYTES_OF, "ss", "%s of %s"},
    {IDS_TRANSFER_AWAITING, "", "Awaiting answer to options"},
    {IDS_TRANSFER_SENDING, "", "Sending"},
    {IDS_TRANSFER_RESENDING, "", "Resending after a loss"},
    {IDS_TRANSFER_RECEIVING, "", "Receiving"},
    {IDS_TRANSFER_FINISHING, "", "Finishing"},
    {IDS_TRANSFER_DONE_STATE, "", "Done"},
    {IDS_TRANSFER_TIMED_OUT, "", "Failed: time-out"},
    {IDS_TRANSFER_PEER_ERROR, "", "Failed: device sent ERROR"},
    {IDS_TRANSFER_CUT_SHORT, "", "Failed: cut short"},
    {IDS_TRANSFERS_TO_DEVICE, "", "To device"},
    {IDS_TRANSFERS_FROM_DEVICE, "", "From device"},
    {IDS_UPLOAD_PROGRAM_FOLDER, "s",
     "Upload to %s refused: nothing is stored in the program's folder or a folder beneath it; "
     "serve another folder ([tftp] folder= in lanfeed.ini)"},
    {IDS_SERVE_FOLDER_MISSING, "sds",
     "Folder %s from lanfeed.ini not found (error %d); serving %s"},
    {IDS_UPLOADS_NOT_HERE, "s",
     "Uploads are on, but %s is in the program's folder: uploads into it are refused; serve "
     "another folder ([tftp] folder= in lanfeed.ini)"},
    {IDS_UPLOAD_LONGER_THAN_ANNOUNCED, "sss",
     "Upload of %s went past %s bytes, more than the %s it announced (tsize); abandoned, "
     "nothing stored"},
    {IDS_UPLOAD_SHORTER_THAN_ANNOUNCED, "sss",
     "Upload of %s ended after %s bytes, not the %s it announced (tsize); abandoned, nothing "
     "stored"},
    {IDS_UPLOAD_STOPPED, "s", "The program is stopping; upload of %s abandoned, nothing stored"},
    {IDS_UPLOADS_BOX_NOT_HERE, ""},
    {IDS_READ_FILE_SHRANK, "sss",
     "%s became shorter while it was sent: it ends after %s bytes, not the %s it had at the "
     "start; transfer abandoned, the device told so"},
    {IDS_READ_FILE_SHRANK_ERROR, "", "File became shorter while it was sent"},
    {IDS_REFUSALS_FOLDED, "dd",
     "%d more requests refused without lines of their own; %d ERROR replies held back"},
    {IDS_TOO_LONG_COUNTED, "d", "%d datagrams longer than a TFTP packet ignored"},
    {IDS_REFUSALS_AND_TOO_LONG, "ddd",
     "%d more requests refused without lines of their own; %d ERROR replies held back; %d "
     "datagrams longer than a TFTP packet ignored"},
    {IDS_PORT69_IPV6_FAILED, "d",
     "UDP port 69 over IPv6 is not available (error %d); serving over IPv4 only"},
};

// The arguments of string `id`, or null when it is not one of the system's
// formats (the framework's texts, for one). Safe to call from any thread.
inline const char* FindStringArguments(uint32_t id) {
    for (const CatalogueString& entry : kStringCatalogue) {
        if (entry.id == id) {
            return entry.args;
        }
    }
    return nullptr;
}

// The English text of string `id`, or null when a library that lacks it shows
// nothing for it. Safe to call from any thread.
inline const char* FindEnglishText(uint32_t id) {
    for (const CatalogueString& entry : kStringCatalogue) {
        if (entry.id == id) {
            return entry.english;
        }
    }
    return nullptr;
}
