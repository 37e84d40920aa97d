// The catalogue of the system's strings: the printf arguments each one is
// formatted with. The program checks every string a language library brings
// against it, so that no library can make a conversion read an argument that
// is not there or is of another type.
#pragma once

#include <cstdint>

#include "lang/resource_ids.h"

// One string's arguments in order, one letter each: 'd' an int, 's' a text.
struct StringArguments {
    uint32_t id;
    const char* args;
};

inline constexpr StringArguments kStringCatalogue[] = {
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
    {IDS_SERVER_BUSY, ""},
    {IDS_BUSY_REFUSALS, "d"},
    {IDS_DUPLICATE_ACKS_COUNTED, "d"},
    {IDS_UPLOAD_REQUEST, "ss"},
    {IDS_UPLOAD_DONE, "ss"},
    {IDS_UPLOAD_EXISTS, "ss"},
    {IDS_UPLOAD_REFUSED, "sd"},
    {IDS_UPLOAD_NO_TEMP, "sd"},
    {IDS_UPLOAD_TIMED_OUT, "s"},
    {IDS_UPLOAD_PEER_ERROR, "s"},
    {IDS_UPLOAD_WRITE_FAILED, "sd"},
    {IDS_UPLOAD_TOO_LARGE, "ss"},
    {IDS_UPLOAD_SEND_FAILED, "s"},
    {IDS_TRANSFERS_ITEM, ""},
    {IDS_TRANSFERS_COL_DEVICE, ""},
    {IDS_TRANSFERS_COL_FILE, ""},
    {IDS_TRANSFERS_COL_DIRECTION, ""},
    {IDS_TRANSFERS_COL_BYTES, ""},
    {IDS_TRANSFERS_COL_PROGRESS, ""},
    {IDS_TRANSFERS_COL_SPEED, ""},
    {IDS_TRANSFERS_COL_TIME_LEFT, ""},
    {IDS_TRANSFERS_COL_STATE, ""},
    {IDS_TRANSFERS_BYTES_OF, "ss"},
    {IDS_TRANSFER_AWAITING, ""},
    {IDS_TRANSFER_SENDING, ""},
    {IDS_TRANSFER_RESENDING, ""},
    {IDS_TRANSFER_RECEIVING, ""},
    {IDS_TRANSFER_FINISHING, ""},
    {IDS_TRANSFER_DONE_STATE, ""},
    {IDS_TRANSFER_TIMED_OUT, ""},
    {IDS_TRANSFER_PEER_ERROR, ""},
    {IDS_TRANSFER_CUT_SHORT, ""},
    {IDS_TRANSFERS_TO_DEVICE, ""},
    {IDS_TRANSFERS_FROM_DEVICE, ""},
    {IDS_UPLOAD_PROGRAM_FOLDER, "s"},
    {IDS_SERVE_FOLDER_MISSING, "sds"},
    {IDS_UPLOADS_NOT_HERE, "s"},
    {IDS_UPLOAD_LONGER_THAN_ANNOUNCED, "sss"},
    {IDS_UPLOAD_SHORTER_THAN_ANNOUNCED, "sss"},
    {IDS_UPLOAD_STOPPED, "s"},
    {IDS_UPLOADS_BOX_NOT_HERE, ""},
    {IDS_READ_FILE_SHRANK, "sss"},
    {IDS_READ_FILE_SHRANK_ERROR, ""},
    {IDS_REFUSALS_FOLDED, "dd"},
    {IDS_TOO_LONG_COUNTED, "d"},
    {IDS_REFUSALS_AND_TOO_LONG, "ddd"},
    {IDS_PORT69_IPV6_FAILED, "d"},
};

// The arguments of string `id`, or null when it is not one of the system's
// formats (the framework's texts, for one). Safe to call from any thread.
inline const char* FindStringArguments(uint32_t id) {
    for (const StringArguments& entry : kStringCatalogue) {
        if (entry.id == id) {
            return entry.args;
        }
    }
    return nullptr;
}
