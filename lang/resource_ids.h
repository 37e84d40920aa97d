// Numeric identifiers of the resources in the language library, shared by the
// program and the library sources in lang/.
#pragma once

// Resource 128: document template (menu, accelerators, icon, document string).
#define IDR_MAINFRAME 128

// Dialog templates.
#define IDD_ABOUTBOX 100
#define IDD_SETTINGS 130

// Controls of the settings dialog.
#define IDC_SERVE_DIR 1000
#define IDC_OPTION_CHECK 1001
#define IDC_BROWSE 1002
#define IDC_TFTP_OPTIONS 1003
#define IDC_TFTP_UPLOADS 1004
#define IDC_TFTP_IPV6 1005
#define IDC_STATIC 0xFFFF
#define IDOK 1
#define IDCANCEL 2

// Commands.
#define ID_SETTINGS 0x8003
#define ID_VIEW_TRANSFERS 0x8004  // shows or hides the transfers pane
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_CLOSE 0xE102
#define ID_FILE_SAVE 0xE103
#define ID_FILE_SAVE_AS 0xE104
#define ID_FILE_MRU_FILE1 0xE110
#define ID_FILE_MRU_FILE4 0xE113
#define ID_FILE_MRU_LAST 0xE11F
#define ID_EDIT_CLEAR 0xE120
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141

// The framework's own strings that the shell shows.
#define AFX_IDS_APP_TITLE 57344
#define AFX_IDP_FAILED_TO_OPEN_DOC 61697    // "could not open the document"
#define AFX_IDP_FAILED_TO_CREATE_DOC 61700  // "could not create an empty document"
#define AFX_IDP_UNREG_DONE 61707            // unregistration done
#define AFX_IDP_UNREG_FAILURE 61708         // unregistration failed
#define AFX_IDS_OPENFILE 61440              // title of the file-open dialog
#define AFX_IDS_SAVEFILE 61441              // title of the file-save dialog
#define AFX_IDS_ALLFILTER 61442             // "All Files (*)"
#define AFX_IDS_UNTITLED 61443              // title of an unnamed document
#define AFX_IDP_FAILED_TO_SAVE_DOC 61706    // "could not save the document"

// The system's own strings: printf formats with fixed arguments.
#define IDS_BROWSE_TITLE 57666            // none
#define IDS_LOG_COLUMN 57667              // none
#define IDS_ALREADY_RUNNING 57668         // none
#define IDS_ERROR_NOT_SENT 57669          // int error number
#define IDS_CONNECT_FAILED 57670          // int socket error
#define IDS_REQUEST_TAKEN 57671           // text peer address
#define IDS_OPEN_FAILED 57672             // text path
#define IDS_SENDING 57673                 // text path
#define IDS_DATA_SHORT 57674              // none
#define IDS_RECEIVE_FAILED 57675          // none
#define IDS_PEER_ERROR 57676              // none
#define IDS_DUPLICATE_ACK 57677           // none
#define IDS_TRANSFER_DONE 57678           // text path
#define IDS_NOT_READ_REQUEST 57679        // int opcode
#define IDS_PORT69_FAILED 57680           // none
#define IDS_HOST_ADDRESS 57681            // text own address
#define IDS_SELECT_FAILED 57682           // int socket error
#define IDS_RECVFROM_FAILED 57683         // int socket error
#define IDS_NOTIFY_QUERY 57684            // text peer
#define IDS_NOTIFY_TYPE1 57685            // text peer
#define IDS_NOTIFY_TYPE2 57686            // text peer
#define IDS_NOTIFY_TYPE6 57687            // text peer
#define IDS_NOTIFY_TYPE7_HIDDEN 57688     // text peer
#define IDS_NOTIFY_TYPE7 57689            // text peer
#define IDS_NOTIFY_TYPE8 57690            // text peer, int value
#define IDS_NOTIFY_TYPE9 57691            // text peer, int value
#define IDS_NOTIFY_OTHER 57692            // text peer, int type, int value
#define IDS_PORT9978_FAILED 57693         // none
#define IDS_BAD_MAGIC 57694               // none
#define IDS_OPTIONS_ACCEPTED 57695        // text: the accepted options
#define IDS_SERVER_BUSY 57696             // none: the text of the TFTP "busy" ERROR packet
#define IDS_BUSY_REFUSALS 57697           // int requests answered "busy" since the last such line
#define IDS_DUPLICATE_ACKS_COUNTED 57698  // int duplicate ACKs since the last such line
#define IDS_UPLOAD_REQUEST 57700          // text peer address, text path
#define IDS_UPLOAD_DONE 57701             // text path, text size in bytes
#define IDS_UPLOAD_EXISTS 57702           // text peer address, text path
#define IDS_UPLOAD_REFUSED 57703          // text path, int error
#define IDS_UPLOAD_NO_TEMP 57704          // text path, int error
#define IDS_UPLOAD_TIMED_OUT 57705        // text path
#define IDS_UPLOAD_PEER_ERROR 57706       // text path
#define IDS_UPLOAD_WRITE_FAILED 57707     // text path, int error
#define IDS_UPLOAD_TOO_LARGE 57708        // text path, text bytes allowed
#define IDS_UPLOAD_SEND_FAILED 57709      // text path
// The transfers pane: its menu item, column headings and cell texts.
#define IDS_TRANSFERS_ITEM 57710        // the menu item
#define IDS_TRANSFERS_COL_DEVICE 57711  // column headings, none take arguments
#define IDS_TRANSFERS_COL_FILE 57712
#define IDS_TRANSFERS_COL_DIRECTION 57713
#define IDS_TRANSFERS_COL_BYTES 57714
#define IDS_TRANSFERS_COL_PROGRESS 57715
#define IDS_TRANSFERS_COL_SPEED 57716
#define IDS_TRANSFERS_COL_TIME_LEFT 57717
#define IDS_TRANSFERS_COL_STATE 57718
#define IDS_TRANSFERS_BYTES_OF 57719  // text bytes done, text size
#define IDS_TRANSFER_AWAITING 57720   // states, none take arguments
#define IDS_TRANSFER_SENDING 57721
#define IDS_TRANSFER_RESENDING 57722
#define IDS_TRANSFER_RECEIVING 57723
#define IDS_TRANSFER_FINISHING 57724
#define IDS_TRANSFER_DONE_STATE 57725
#define IDS_TRANSFER_TIMED_OUT 57726
#define IDS_TRANSFER_PEER_ERROR 57727
#define IDS_TRANSFER_CUT_SHORT 57728
#define IDS_TRANSFERS_TO_DEVICE 57729  // directions, none take arguments
#define IDS_TRANSFERS_FROM_DEVICE 57730
// Uploads and the program's own folder; the served folder chosen in
// "lanfeed.ini".
#define IDS_UPLOAD_PROGRAM_FOLDER 57731  // text path
#define IDS_SERVE_FOLDER_MISSING 57732   // text folder named, int error, text folder served
#define IDS_UPLOADS_NOT_HERE 57733       // text folder served
// Uploads whose size is not the one they announced (tsize).
#define IDS_UPLOAD_LONGER_THAN_ANNOUNCED 57734   // text path, text bytes, text announced
#define IDS_UPLOAD_SHORTER_THAN_ANNOUNCED 57735  // text path, text bytes, text announced
// An upload ended by the program's stop.
#define IDS_UPLOAD_STOPPED 57736  // text path
// The Settings box's uploads check box while the served folder is the
// program's own (or beneath it), where uploads are refused.
#define IDS_UPLOADS_BOX_NOT_HERE 57737  // none
// A file that became shorter while it was being sent.
#define IDS_READ_FILE_SHRANK 57746        // text path, text bytes, text size at the start
#define IDS_READ_FILE_SHRANK_ERROR 57747  // none: the text of its ERROR packet
// Refused requests and datagrams too long for port 69, counted in one line a
// second beyond the first few.
#define IDS_REFUSALS_FOLDED 57740        // int refusals without lines, int ERROR replies held back
#define IDS_TOO_LONG_COUNTED 57741       // int datagrams too long
#define IDS_REFUSALS_AND_TOO_LONG 57742  // int refusals, int replies held back, int too long
// Port 69 over IPv6, switched on by the user, could not be had.
#define IDS_PORT69_IPV6_FAILED 57750  // int error
