// The English texts: the library "vizize_ze.dll", the program's default.
#include "lang/lang_texts.h"
#include "lang/resource_ids.h"

namespace {

// Used by both the IDS_TRANSFERS_ITEM entry and the menuTransfers field below, so the menu item
// and the string under that id cannot drift apart. The '&' marks 'T' as the item's keyboard access
// key; moving it changes which key opens the item in both places at once.
constexpr char kTransfersItem[] = "&Transfers";

// Each format consumes exactly the arguments its comment names, in that order.
const LangString kStrings[] = {
    // Document string: window title, document name, file new name, filter name,
    // filter extension, file type id, file type name.
    {IDR_MAINFRAME, "Veltrona TFTP Server\n\nActivity\n\n\nLanfeed.Document\nLanfeed Document"},

    // The framework's texts.
    {AFX_IDS_APP_TITLE, "Veltrona TFTP Server"},
    {AFX_IDS_OPENFILE, "Open"},
    {AFX_IDS_SAVEFILE, "Save As"},
    {AFX_IDS_ALLFILTER, "All Files (*)"},
    {AFX_IDS_UNTITLED, "Untitled"},
    {AFX_IDP_FAILED_TO_OPEN_DOC, "Failed to open the document."},
    {AFX_IDP_FAILED_TO_CREATE_DOC, "Failed to create an empty document."},
    {AFX_IDP_FAILED_TO_SAVE_DOC, "Failed to save the document."},
    {AFX_IDP_UNREG_DONE, "The program's registration entries have been removed."},
    {AFX_IDP_UNREG_FAILURE, "Not all of the program's registration entries could be removed."},

    // The system's own texts.
    {IDS_BROWSE_TITLE, "Choose the folder whose files the TFTP server sends"},  // none
    {IDS_LOG_COLUMN, "Activity"},                                               // none
    {IDS_ALREADY_RUNNING,
     "Veltrona TFTP Server is already running on this machine. Only one copy can run at a "
     "time."},                                                                     // none
    {IDS_ERROR_NOT_SENT, "TFTP error reply not sent in full (error %d)"},          // int error
    {IDS_CONNECT_FAILED, "Transfer socket could not be set up (error %d)"},        // int error
    {IDS_REQUEST_TAKEN, "Request from %s"},                                        // peer
    {IDS_OPEN_FAILED, "Cannot open %s"},                                           // path
    {IDS_SENDING, "Sending %s"},                                                   // path
    {IDS_DATA_SHORT, "DATA packet not sent in full; transfer abandoned"},          // none
    {IDS_RECEIVE_FAILED, "No acknowledgement received; transfer abandoned"},       // none
    {IDS_PEER_ERROR, "The requester answered with an error; transfer abandoned"},  // none
    {IDS_DUPLICATE_ACK, "Previous block acknowledged again; duplicate ignored"},   // none
    {IDS_TRANSFER_DONE, "Sent %s completely"},                                     // path
    {IDS_NOT_READ_REQUEST, "Not a read request (opcode %d); refused"},             // int opcode
    {IDS_PORT69_FAILED,
     "UDP port 69 (TFTP) cannot be opened: another program holds it, or this user may not "
     "bind ports below 1024. Stop the other TFTP server, or allow the program with "
     "\"sudo setcap cap_net_bind_service=+ep lanfeed\". The program will now end."},  // none
    {IDS_HOST_ADDRESS, "TFTP server ready on %s"},                                    // own address
    {IDS_SELECT_FAILED, "Waiting for TFTP requests failed (error %d)"},               // int error
    {IDS_RECVFROM_FAILED, "Receiving a datagram failed (error %d)"},                  // int error
    {IDS_NOTIFY_QUERY, "%s asked whether the image file is present"},                 // peer
    {IDS_NOTIFY_TYPE1, "%s reports: download started"},                               // peer
    {IDS_NOTIFY_TYPE2, "%s reports: download finished"},                              // peer
    {IDS_NOTIFY_TYPE6, "%s reports: image verified"},                                 // peer
    {IDS_NOTIFY_TYPE7_HIDDEN, "%s reports: update step 7"},                           // peer
    {IDS_NOTIFY_TYPE7, "%s reports: update complete, restarting"},                    // peer
    {IDS_NOTIFY_TYPE8, "%s reports: progress %d"},        // peer, int value
    {IDS_NOTIFY_TYPE9, "%s reports: error code %d"},      // peer, int value
    {IDS_NOTIFY_OTHER, "%s reports: type %u, value %d"},  // peer, type, value
    {IDS_PORT9978_FAILED,
     "UDP port 9978 (device notifications) cannot be opened: another program holds it, or "
     "this user may not bind it. Stop the other program and start again. The program will "
     "now end."},                                                                  // none
    {IDS_BAD_MAGIC, "Notification with an unknown signature ignored"},             // none
    {IDS_OPTIONS_ACCEPTED, "Options accepted: %s"},                                // options
    {IDS_SERVER_BUSY, "Server busy, try again later"},                             // none
    {IDS_BUSY_REFUSALS, "Server busy: %d requests answered \"busy\" or dropped"},  // int count
    {IDS_DUPLICATE_ACKS_COUNTED,
     "Previous block acknowledged again %d more times; duplicates ignored"},  // int count
    {IDS_UPLOAD_REQUEST, "Upload request from %s for %s"},                    // peer, path
    {IDS_UPLOAD_DONE, "Stored %s completely, %s bytes"},                      // path, size
    {IDS_UPLOAD_EXISTS, "Upload from %s refused: %s already exists"},         // peer, path
    {IDS_UPLOAD_REFUSED, "Upload to %s refused (error %d)"},                  // path, int error
    {IDS_UPLOAD_NO_TEMP,
     "Upload to %s refused: its folder takes neither an unnamed nor a temporary file "
     "(error %d)"},  // path, int error
    {IDS_UPLOAD_TIMED_OUT, "No data received; upload of %s abandoned, nothing stored"},  // path
    {IDS_UPLOAD_PEER_ERROR,
     "The device answered with an error; upload of %s abandoned, nothing stored"},  // path
    {IDS_UPLOAD_WRITE_FAILED,
     "Writing %s failed (error %d); upload abandoned, nothing stored"},  // path, int error
    {IDS_UPLOAD_TOO_LARGE,
     "Upload of %s is larger than the %s bytes it may have (free space or the upload "
     "limit); abandoned, nothing stored"},  // path, bytes allowed
    {IDS_UPLOAD_SEND_FAILED, "ACK not sent; upload of %s abandoned, nothing stored"},  // path
    {IDS_TRANSFERS_ITEM, kTransfersItem},                                              // none
    {IDS_TRANSFERS_COL_DEVICE, "Device"},                                              // none
    {IDS_TRANSFERS_COL_FILE, "File"},                                                  // none
    {IDS_TRANSFERS_COL_DIRECTION, "Direction"},                                        // none
    {IDS_TRANSFERS_COL_BYTES, "Bytes"},                                                // none
    {IDS_TRANSFERS_COL_PROGRESS, "Progress"},                                          // none
    {IDS_TRANSFERS_COL_SPEED, "Speed"},                                                // none
    {IDS_TRANSFERS_COL_TIME_LEFT, "Time left"},                                        // none
    {IDS_TRANSFERS_COL_STATE, "State"},                                                // none
    {IDS_TRANSFERS_BYTES_OF, "%s of %s"},                                              // done, size
    {IDS_TRANSFER_AWAITING, "Awaiting answer to options"},                             // none
    {IDS_TRANSFER_SENDING, "Sending"},                                                 // none
    {IDS_TRANSFER_RESENDING, "Resending after a loss"},                                // none
    {IDS_TRANSFER_RECEIVING, "Receiving"},                                             // none
    {IDS_TRANSFER_FINISHING, "Finishing"},                                             // none
    {IDS_TRANSFER_DONE_STATE, "Done"},                                                 // none
    {IDS_TRANSFER_TIMED_OUT, "Failed: time-out"},                                      // none
    {IDS_TRANSFER_PEER_ERROR, "Failed: device sent ERROR"},                            // none
    {IDS_TRANSFER_CUT_SHORT, "Failed: cut short"},                                     // none
    {IDS_TRANSFERS_TO_DEVICE, "To device"},                                            // none
    {IDS_TRANSFERS_FROM_DEVICE, "From device"},                                        // none
    {IDS_UPLOAD_PROGRAM_FOLDER,
     "Upload to %s refused: nothing is stored in the program's folder or a folder "
     "beneath it; serve another folder ([tftp] folder= in lanfeed.ini)"},  // path
    {IDS_SERVE_FOLDER_MISSING,
     "Folder %s from lanfeed.ini not found (error %d); serving %s"},  // folder named, int error,
                                                                      // folder served
    {IDS_UPLOADS_NOT_HERE,
     "Uploads are on, but %s is in the program's folder: uploads into it are "
     "refused; serve another folder ([tftp] folder= in lanfeed.ini)"},  // folder served
    {IDS_UPLOAD_LONGER_THAN_ANNOUNCED,
     "Upload of %s went past %s bytes, more than the %s it announced (tsize); abandoned, "
     "nothing stored"},  // path, bytes, announced
    {IDS_UPLOAD_SHORTER_THAN_ANNOUNCED,
     "Upload of %s ended after %s bytes, not the %s it announced (tsize); abandoned, nothing "
     "stored"},  // path, bytes, announced
    {IDS_UPLOAD_STOPPED,
     "The program is stopping; upload of %s abandoned, nothing stored"},              // path
    {IDS_UPLOADS_BOX_NOT_HERE, "Accept &uploads (refused in the program's folder)"},  // none
    {IDS_READ_FILE_SHRANK,
     "%s became shorter while it was sent: it ends after %s bytes, not the %s it had at the "
     "start; transfer abandoned, the device told so"},  // path, bytes, size at the start
    {IDS_READ_FILE_SHRANK_ERROR, "File became shorter while it was sent"},  // none: goes on the
                                                                            // wire, ASCII
    {IDS_REFUSALS_FOLDED,
     "%d more requests refused without lines of their own; %d ERROR replies held back"},
    {IDS_TOO_LONG_COUNTED, "%d datagrams longer than a TFTP packet ignored"},  // int count
    {IDS_REFUSALS_AND_TOO_LONG,
     "%d more requests refused without lines of their own; %d ERROR replies held back; %d "
     "datagrams longer than a TFTP packet ignored"},
    {IDS_PORT69_IPV6_FAILED,
     "UDP port 69 over IPv6 is not available (error %d); serving over IPv4 only"},  // int error
};

// On Windows port 69 needs no rights, and a filter names "*.*".
const LangString kWindowsStrings[] = {
    {AFX_IDS_ALLFILTER, "All Files (*.*)"},
    {IDS_PORT69_FAILED,
     "UDP port 69 (TFTP) cannot be opened: another program holds it. Stop the other TFTP "
     "server (or its service) and start this program again. The program will now end."},  // none
};

}  // namespace

// Without "extern", this const object at namespace scope would have internal linkage and be
// invisible outside this file. The designated initializers must keep the order in which LangTexts
// declares its fields, or the list does not compile. The two counts are derived with sizeof, so
// they follow any entry added to or removed from kStrings and kWindowsStrings; three entries of
// size S give 3*S / S = 3. In the menu texts, '\t' puts the shortcut text at the right of the
// label, and '&' marks the access key. kWindowsStrings repeats two ids of kStrings with their
// Windows wording: the "*.*" filter and port advice without setcap.
extern const LangTexts kLangTexts = {
    .strings = kStrings,
    .stringCount = sizeof(kStrings) / sizeof(kStrings[0]),

    .menuFile = "&File",
    .menuFileNew = "&New\tCtrl+N",
    .menuFileOpen = "&Open...\tCtrl+O",
    .menuFileSave = "&Save\tCtrl+S",
    .menuFileSaveAs = "Save &As...",
    .menuRecentFile = "Recent File",
    .menuExit = "E&xit",
    .menuEdit = "&Edit",
    .menuEditClear = "C&lear Log\tCtrl+L",
    .menuOptions = "&Options",
    .menuSettings = "&Settings...",
    .menuTransfers = kTransfersItem,
    .menuHelp = "&Help",
    .menuAbout = "&About Veltrona TFTP Server...",

    .aboutCaption = "About Veltrona TFTP Server",
    .aboutTitle = "Veltrona TFTP Server, version 1.0",
    .aboutText =
        "Sends files of one folder to devices on the local network (TFTP, UDP port 69) "
        "and records their notifications (UDP port 9978).",

    .settingsCaption = "Settings",
    .settingsFolderLabel = "Files are served from this folder:",
    .settingsBrowse = "&Browse...",
    .settingsScroll = "&Scroll to the newest line",
    .settingsTftpOptions =
        "Answer TFTP &options (block size, window size, transfer size, time-out)",
    .settingsTftpUploads = "Accept &uploads of new files (write requests)",
    .settingsTftpIpv6 = "Serve over IPv&6 too",

    .ok = "OK",
    .cancel = "Cancel",

    .windowsStrings = kWindowsStrings,
    .windowsStringCount = sizeof(kWindowsStrings) / sizeof(kWindowsStrings[0]),
};
