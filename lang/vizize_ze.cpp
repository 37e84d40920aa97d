// The English language library: every text, the menu, the accelerators, the
// icon and the dialog templates of the program, as plain data.
#include "lang/lang_resources.h"
#include "lang/resource_ids.h"

namespace {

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
};

// Each entry's first field is 0 for a top-level popup and 1 for the entries listed after it, up to
// the next popup. Separators carry command 0 and a null caption. The text after a tab only shows
// the shortcut; the keys themselves are bound in kMainAccels, so a shortcut changed here must be
// changed there too. A '&' marks the letter that follows it as the item's mnemonic.
const LangMenuItem kMainMenuItems[] = {
    {0, kLangMenuPopup, 0, "&File"},
    {1, kLangMenuItem, ID_FILE_NEW, "&New\tCtrl+N"},
    {1, kLangMenuItem, ID_FILE_OPEN, "&Open...\tCtrl+O"},
    {1, kLangMenuItem, ID_FILE_SAVE, "&Save\tCtrl+S"},
    {1, kLangMenuItem, ID_FILE_SAVE_AS, "Save &As..."},
    {1, kLangMenuSeparator, 0, nullptr},
    {1, kLangMenuItem, ID_FILE_MRU_FILE1, "Recent File"},
    {1, kLangMenuSeparator, 0, nullptr},
    {1, kLangMenuItem, ID_APP_EXIT, "E&xit"},
    {0, kLangMenuPopup, 0, "&Edit"},
    {1, kLangMenuItem, ID_EDIT_CLEAR, "C&lear Log\tCtrl+L"},
    {0, kLangMenuPopup, 0, "&Options"},
    {1, kLangMenuItem, ID_SETTINGS, "&Settings..."},
    {0, kLangMenuPopup, 0, "&Help"},
    {1, kLangMenuItem, ID_APP_ABOUT, "&About Veltrona TFTP Server..."},
};

// Binds the item array to IDR_MAINFRAME. The count comes from the array's size, so adding or
// removing an item needs no other change here.
const LangMenu kMenus[] = {
    {IDR_MAINFRAME, kMainMenuItems, sizeof(kMainMenuItems) / sizeof(kMainMenuItems[0])},
};

// Each key text triggers the command beside it. All four commands are also menu commands, so a key
// and its menu item run the same command; a command missing here has no shortcut, whatever its
// caption shows.
const LangAccel kMainAccels[] = {
    {"Ctrl+N", ID_FILE_NEW},
    {"Ctrl+O", ID_FILE_OPEN},
    {"Ctrl+S", ID_FILE_SAVE},
    {"Ctrl+L", ID_EDIT_CLEAR},
};

// Keyed by IDR_MAINFRAME, like the menu and the icon, with the count taken from the array's size.
const LangAccelTable kAccelTables[] = {
    {IDR_MAINFRAME, kMainAccels, sizeof(kMainAccels) / sizeof(kMainAccels[0])},
};

// A server box with a green arrow leaving it.
const char* const kMainIcon[] = {
    "16 16 5 1",        "  c None",         ". c #303030",      "x c #A0A0A0",
    "o c #E0E0E0",      "g c #20A020",      "                ", " ..........     ",
    " .oooooooo.     ", " .oxxxxxxo.     ", " .oooooooo.     ", " .oxxxxxxo.   g ",
    " .oooooooo.   gg", " .oxxxxxxo.ggggg", " .oooooooo.   gg", " .oxxxxxxo.   g ",
    " .oooooooo.     ", " .oxxxxxxo.     ", " .oooooooo.     ", " ..........     ",
    "   ......       ", "                ",
};

// The only icon, stored under the same id as the menu and the accelerators.
const LangIcon kIcons[] = {
    {IDR_MAINFRAME, kMainIcon},
};

// Read as left, top, width and height, each control fits the 340 by 148 box that kDialogs gives
// this dialog. For example, OK ends at 244 + 80 = 324 across and 108 + 28 = 136 down. A control
// moved or widened here must stay inside that box, or the dialog's size must grow with it.
const LangControl kAboutControls[] = {
    {IDC_STATIC, kLangControlIcon, "128", 16, 16, 32, 32},
    {IDC_STATIC, kLangControlLabel, "Veltrona TFTP Server, version 1.0", 64, 16, 260, 20},
    {IDC_STATIC, kLangControlLabel,
     "Sends files of one folder to devices on the local network (TFTP, UDP port 69) and "
     "records their notifications (UDP port 9978).",
     64, 40, 260, 56},
    {IDOK, kLangControlDefPushButton, "OK", 244, 108, 80, 28},
};

// With the same reading, everything fits the 500 by 182 box: Cancel ends at 404 + 84 = 488, and
// Browse starts 8 past the edit's right edge at 12 + 380 = 392. The edit control's own text is
// empty here.
const LangControl kSettingsControls[] = {
    {IDC_STATIC, kLangControlLabel, "Files are served from this folder:", 12, 12, 476, 20},
    {IDC_SERVE_DIR, kLangControlEdit, "", 12, 36, 380, 26},
    {IDC_BROWSE, kLangControlPushButton, "&Browse...", 400, 35, 88, 28},
    {IDC_OPTION_CHECK, kLangControlCheckBox, "&Scroll to the newest line", 12, 76, 476, 22},
    {IDC_TFTP_OPTIONS, kLangControlCheckBox,
     "Answer TFTP &options (block size, window size, transfer size, time-out)", 12, 102, 476, 22},
    {IDOK, kLangControlDefPushButton, "OK", 312, 142, 84, 28},
    {IDCANCEL, kLangControlPushButton, "Cancel", 404, 142, 84, 28},
};

// Each dialog has its id, title, width and height, and its control array with a count taken from
// the array's size. The sizes must enclose the controls' positions listed above.
const LangDialog kDialogs[] = {
    {IDD_ABOUTBOX, "About Veltrona TFTP Server", 340, 148, kAboutControls,
     sizeof(kAboutControls) / sizeof(kAboutControls[0])},
    {IDD_SETTINGS, "Settings", 500, 182, kSettingsControls,
     sizeof(kSettingsControls) / sizeof(kSettingsControls[0])},
};

// The parameter binds to an array by reference, so N is fixed at compile time. A pointer passed by
// mistake fails to compile, instead of giving a wrong count the way a sizeof division over a
// pointer would.
template <typename T, unsigned N>
constexpr uint32_t CountOf(const T (&)[N]) {
    return N;
}

// The fields follow the order of LangResources: the layout constant from the shared header, then
// for each table its pointer and its count. Reordering the tables here without the struct would
// pair pointers with the wrong counts.
const LangResources kResources = {
    kLangResourcesVersion, kStrings, CountOf(kStrings), kMenus,   CountOf(kMenus),   kAccelTables,
    CountOf(kAccelTables), kIcons,   CountOf(kIcons),   kDialogs, CountOf(kDialogs),
};

}  // namespace

// The C linkage keeps this name unmangled, and default visibility keeps it exported even when the
// library hides its other symbols, so the function can be found by this plain name. The pointer
// refers to a constant with static storage, so it stays valid as long as the library stays loaded.
extern "C" __attribute__((visibility("default"))) const LangResources* LanfeedLangResources(void) {
    return &kResources;
}
