// The German texts: the library "vizize_de.dll" ("rc=vizize_de.dll" in
// section [lang] of "lanfeed.ini"). UTF-8, as the shell reads every text.
#include "lang/lang_texts.h"
#include "lang/resource_ids.h"

namespace {

// Used by both the IDS_TRANSFERS_ITEM entry and the menuTransfers field below, so the string under
// that id and the menu item always carry the same text; change it here only. The '&' marks the
// letter after it, here 'Ü', as the item's keyboard access key. In UTF-8 'Ü' is two bytes, so this
// array holds more bytes than its visible letters.
constexpr char kTransfersItem[] = "&Übertragungen";

// Each format consumes exactly the arguments its comment names, in that order.
const LangString kStrings[] = {
    // Document string: window title, document name, file new name, filter name,
    // filter extension, file type id, file type name.
    {IDR_MAINFRAME, "Veltrona TFTP Server\n\nAktivität\n\n\nLanfeed.Document\nLanfeed-Dokument"},

    // The framework's texts.
    {AFX_IDS_APP_TITLE, "Veltrona TFTP Server"},
    {AFX_IDS_OPENFILE, "Öffnen"},
    {AFX_IDS_SAVEFILE, "Speichern unter"},
    {AFX_IDS_ALLFILTER, "Alle Dateien (*)"},
    {AFX_IDS_UNTITLED, "Unbenannt"},
    {AFX_IDP_FAILED_TO_OPEN_DOC, "Das Dokument konnte nicht geöffnet werden."},
    {AFX_IDP_FAILED_TO_CREATE_DOC, "Ein leeres Dokument konnte nicht angelegt werden."},
    {AFX_IDP_FAILED_TO_SAVE_DOC, "Das Dokument konnte nicht gespeichert werden."},
    {AFX_IDP_UNREG_DONE, "Die Registrierungseinträge des Programms wurden entfernt."},
    {AFX_IDP_UNREG_FAILURE,
     "Nicht alle Registrierungseinträge des Programms konnten entfernt werden."},

    // The system's own texts.
    {IDS_BROWSE_TITLE, "Ordner wählen, dessen Dateien der TFTP-Server sendet"},  // none
    {IDS_LOG_COLUMN, "Aktivität"},                                               // none
    {IDS_ALREADY_RUNNING,
     "Veltrona TFTP Server läuft auf diesem Rechner bereits. Es kann nur eine Kopie zugleich "
     "laufen."},                                                                        // none
    {IDS_ERROR_NOT_SENT, "TFTP-Fehlerantwort nicht vollständig gesendet (Fehler %d)"},  // int error
    {IDS_CONNECT_FAILED,
     "Socket der Übertragung konnte nicht eingerichtet werden (Fehler %d)"},  // int error
    {IDS_REQUEST_TAKEN, "Anfrage von %s"},                                    // peer
    {IDS_OPEN_FAILED, "%s kann nicht geöffnet werden"},                       // path
    {IDS_SENDING, "Sende %s"},                                                // path
    {IDS_DATA_SHORT, "DATA-Paket nicht vollständig gesendet; Übertragung abgebrochen"},  // none
    {IDS_RECEIVE_FAILED, "Keine Bestätigung empfangen; Übertragung abgebrochen"},        // none
    {IDS_PEER_ERROR,
     "Der Anfragende antwortete mit einem Fehler; Übertragung abgebrochen"},            // none
    {IDS_DUPLICATE_ACK, "Vorheriger Block erneut bestätigt; Duplikat nicht beachtet"},  // none
    {IDS_TRANSFER_DONE, "%s vollständig gesendet"},                                     // path
    {IDS_NOT_READ_REQUEST, "Keine Leseanfrage (Opcode %d); abgelehnt"},  // int opcode
    {IDS_PORT69_FAILED,
     "UDP-Port 69 (TFTP) kann nicht geöffnet werden: ein anderes Programm belegt ihn, oder "
     "dieser Benutzer darf keine Ports unter 1024 öffnen. Beenden Sie den anderen TFTP-Server "
     "oder erlauben Sie es dem Programm mit \"sudo setcap cap_net_bind_service=+ep lanfeed\". "
     "Das Programm wird jetzt beendet."},                                          // none
    {IDS_HOST_ADDRESS, "TFTP-Server bereit auf %s"},                               // own address
    {IDS_SELECT_FAILED, "Warten auf TFTP-Anfragen fehlgeschlagen (Fehler %d)"},    // int error
    {IDS_RECVFROM_FAILED, "Empfang eines Datagramms fehlgeschlagen (Fehler %d)"},  // int error
    {IDS_NOTIFY_QUERY, "%s fragt, ob die Image-Datei vorhanden ist"},              // peer
    {IDS_NOTIFY_TYPE1, "%s meldet: Download begonnen"},                            // peer
    {IDS_NOTIFY_TYPE2, "%s meldet: Download beendet"},                             // peer
    {IDS_NOTIFY_TYPE6, "%s meldet: Image geprüft"},                                // peer
    {IDS_NOTIFY_TYPE7_HIDDEN, "%s meldet: Aktualisierungsschritt 7"},              // peer
    {IDS_NOTIFY_TYPE7, "%s meldet: Aktualisierung fertig, Neustart"},              // peer
    {IDS_NOTIFY_TYPE8, "%s meldet: Fortschritt %d"},   // peer, int value
    {IDS_NOTIFY_TYPE9, "%s meldet: Fehlercode %d"},    // peer, int value
    {IDS_NOTIFY_OTHER, "%s meldet: Typ %u, Wert %d"},  // peer, type, value
    {IDS_PORT9978_FAILED,
     "UDP-Port 9978 (Gerätemeldungen) kann nicht geöffnet werden: ein anderes Programm belegt "
     "ihn, oder dieser Benutzer darf ihn nicht öffnen. Beenden Sie das andere Programm und "
     "starten Sie neu. Das Programm wird jetzt beendet."},              // none
    {IDS_BAD_MAGIC, "Meldung mit unbekannter Kennung nicht beachtet"},  // none
    {IDS_OPTIONS_ACCEPTED, "Optionen angenommen: %s"},                  // options
    {IDS_SERVER_BUSY,
     "Server ausgelastet, bitte erneut versuchen"},  // none: goes on the wire, ASCII
    {IDS_BUSY_REFUSALS,
     "Server ausgelastet: %d Anfragen mit \"ausgelastet\" beantwortet oder verworfen"},  // int
                                                                                         // count
    {IDS_DUPLICATE_ACKS_COUNTED,
     "Vorheriger Block weitere %d Mal erneut bestätigt; Duplikate nicht beachtet"},  // int count
    {IDS_UPLOAD_REQUEST, "Upload-Anfrage von %s für %s"},                            // peer, path
    {IDS_UPLOAD_DONE, "%s vollständig gespeichert, %s Bytes"},                       // path, size
    {IDS_UPLOAD_EXISTS, "Upload von %s abgelehnt: %s existiert bereits"},            // peer, path
    {IDS_UPLOAD_REFUSED, "Upload nach %s abgelehnt (Fehler %d)"},  // path, int error
    {IDS_UPLOAD_NO_TEMP,
     "Upload nach %s abgelehnt: der Ordner nimmt weder eine unbenannte noch eine temporäre "
     "Datei auf (Fehler %d)"},  // path, int error
    {IDS_UPLOAD_TIMED_OUT,
     "Keine Daten empfangen; Upload von %s abgebrochen, nichts gespeichert"},  // path
    {IDS_UPLOAD_PEER_ERROR,
     "Das Gerät antwortete mit einem Fehler; Upload von %s abgebrochen, nichts "
     "gespeichert"},  // path
    {IDS_UPLOAD_WRITE_FAILED,
     "Schreiben von %s fehlgeschlagen (Fehler %d); Upload abgebrochen, nichts "
     "gespeichert"},  // path, int error
    {IDS_UPLOAD_TOO_LARGE,
     "Upload von %s ist größer als die erlaubten %s Bytes (freier Platz oder Upload-Grenze); "
     "abgebrochen, nichts gespeichert"},  // path, bytes allowed
    {IDS_UPLOAD_SEND_FAILED,
     "ACK nicht gesendet; Upload von %s abgebrochen, nichts gespeichert"},  // path
    {IDS_TRANSFERS_ITEM, kTransfersItem},                                   // none
    {IDS_TRANSFERS_COL_DEVICE, "Gerät"},                                    // none
    {IDS_TRANSFERS_COL_FILE, "Datei"},                                      // none
    {IDS_TRANSFERS_COL_DIRECTION, "Richtung"},                              // none
    {IDS_TRANSFERS_COL_BYTES, "Byte"},                                      // none
    {IDS_TRANSFERS_COL_PROGRESS, "Fortschritt"},                            // none
    {IDS_TRANSFERS_COL_SPEED, "Geschwindigkeit"},                           // none
    {IDS_TRANSFERS_COL_TIME_LEFT, "Restzeit"},                              // none
    {IDS_TRANSFERS_COL_STATE, "Zustand"},                                   // none
    {IDS_TRANSFERS_BYTES_OF, "%s von %s"},                                  // done, size
    {IDS_TRANSFER_AWAITING, "Wartet auf Antwort zu Optionen"},              // none
    {IDS_TRANSFER_SENDING, "Sendet"},                                       // none
    {IDS_TRANSFER_RESENDING, "Sendet nach einem Verlust erneut"},           // none
    {IDS_TRANSFER_RECEIVING, "Empfängt"},                                   // none
    {IDS_TRANSFER_FINISHING, "Schließt ab"},                                // none
    {IDS_TRANSFER_DONE_STATE, "Fertig"},                                    // none
    {IDS_TRANSFER_TIMED_OUT, "Fehlgeschlagen: Zeitüberschreitung"},         // none
    {IDS_TRANSFER_PEER_ERROR, "Fehlgeschlagen: Gerät sandte ERROR"},        // none
    {IDS_TRANSFER_CUT_SHORT, "Fehlgeschlagen: abgebrochen"},                // none
    {IDS_TRANSFERS_TO_DEVICE, "Zum Gerät"},                                 // none
    {IDS_TRANSFERS_FROM_DEVICE, "Vom Gerät"},                               // none
    {IDS_UPLOAD_PROGRAM_FOLDER,
     "Upload nach %s abgelehnt: im Ordner des Programms und darunter wird nichts "
     "gespeichert; einen anderen Ordner bereitstellen ([tftp] folder= in lanfeed.ini)"},  // path
    {IDS_SERVE_FOLDER_MISSING,
     "Ordner %s aus lanfeed.ini nicht gefunden (Fehler %d); bereitgestellt wird %s"},  // folder
                                                                                       // named, int
                                                                                       // error,
                                                                                       // folder
                                                                                       // served
    {IDS_UPLOADS_NOT_HERE,
     "Uploads sind an, aber %s liegt im Ordner des Programms: Uploads dorthin werden "
     "abgelehnt; einen anderen Ordner bereitstellen ([tftp] folder= in lanfeed.ini)"},  // folder
                                                                                        // served
    {IDS_UPLOAD_LONGER_THAN_ANNOUNCED,
     "Upload von %s ging über %s Bytes hinaus, mehr als die angekündigten %s (tsize); "
     "abgebrochen, nichts gespeichert"},  // path, bytes, announced
    {IDS_UPLOAD_SHORTER_THAN_ANNOUNCED,
     "Upload von %s endete nach %s Bytes, nicht den angekündigten %s (tsize); abgebrochen, "
     "nichts gespeichert"},  // path, bytes, announced
    {IDS_UPLOAD_STOPPED,
     "Das Programm wird beendet; Upload von %s abgebrochen, nichts gespeichert"},   // path
    {IDS_UPLOADS_BOX_NOT_HERE, "&Uploads annehmen (im Programmordner abgelehnt)"},  // none
    {IDS_READ_FILE_SHRANK,
     "%s wurde während des Sendens kürzer: die Datei endet nach %s Bytes statt der %s zu "
     "Beginn; Übertragung abgebrochen, das Gerät erfuhr es"},  // path, bytes, size at the start
    {IDS_READ_FILE_SHRANK_ERROR,
     "Datei wurde waehrend des Sendens kuerzer"},  // none: goes on the wire, ASCII
    {IDS_REFUSALS_FOLDED,
     "%d weitere Anfragen ohne eigene Zeilen abgelehnt; %d Fehlerantworten zurückgehalten"},
    {IDS_TOO_LONG_COUNTED, "%d Datagramme länger als ein TFTP-Paket nicht beachtet"},
    {IDS_REFUSALS_AND_TOO_LONG,
     "%d weitere Anfragen ohne eigene Zeilen abgelehnt; %d Fehlerantworten zurückgehalten; %d "
     "Datagramme länger als ein TFTP-Paket nicht beachtet"},
    {IDS_PORT69_IPV6_FAILED,
     "UDP-Port 69 über IPv6 ist nicht verfügbar (Fehler %d); nur IPv4 wird bedient"},
};

// Unter Windows braucht Port 69 keine Rechte, und ein Filter nennt "*.*".
const LangString kWindowsStrings[] = {
    {AFX_IDS_ALLFILTER, "Alle Dateien (*.*)"},
    {IDS_PORT69_FAILED,
     "UDP-Port 69 (TFTP) kann nicht geöffnet werden: ein anderes Programm belegt ihn. Beenden "
     "Sie den anderen TFTP-Server (oder seinen Dienst) und starten Sie dieses Programm erneut. "
     "Das Programm wird jetzt beendet."},  // none
};

}  // namespace

// The "extern" is needed because a const object at namespace scope otherwise has internal linkage,
// and no other file could name this table. The designated initializers must follow the order in
// which LangTexts declares its fields, or the list does not compile. Both counts come from sizeof,
// so adding or removing an entry updates them: two entries of size S make sizeof 2*S, divided by S
// gives 2. In the menu texts, the '\t' separates the label from the shortcut text shown at the
// right, and '&' marks the access key. kWindowsStrings lists only ids that kStrings also has, each
// with wording for Windows.
extern const LangTexts kLangTexts = {
    .strings = kStrings,
    .stringCount = sizeof(kStrings) / sizeof(kStrings[0]),

    .menuFile = "&Datei",
    .menuFileNew = "&Neu\tStrg+N",
    .menuFileOpen = "Ö&ffnen...\tStrg+O",
    .menuFileSave = "&Speichern\tStrg+S",
    .menuFileSaveAs = "Speichern &unter...",
    .menuRecentFile = "Zuletzt geöffnete Datei",
    .menuExit = "&Beenden",
    .menuEdit = "&Bearbeiten",
    .menuEditClear = "Protokoll &leeren\tStrg+L",
    .menuOptions = "&Optionen",
    .menuSettings = "&Einstellungen...",
    .menuTransfers = kTransfersItem,
    .menuHelp = "&Hilfe",
    .menuAbout = "Ü&ber Veltrona TFTP Server...",

    .aboutCaption = "Über Veltrona TFTP Server",
    .aboutTitle = "Veltrona TFTP Server, Version 1.0",
    .aboutText =
        "Sendet die Dateien eines Ordners an Geräte im lokalen Netz (TFTP, UDP-Port 69) "
        "und zeichnet ihre Meldungen auf (UDP-Port 9978).",

    .settingsCaption = "Einstellungen",
    .settingsFolderLabel = "Die Dateien kommen aus diesem Ordner:",
    .settingsBrowse = "&Durchsuchen...",
    .settingsScroll = "Immer zur neuesten Zeile &blättern",
    .settingsTftpOptions =
        "&TFTP-Optionen beantworten (Blockgröße, Fenster, Dateigröße, Zeitlimit)",
    .settingsTftpUploads = "&Uploads neuer Dateien annehmen (Schreibanfragen)",
    .settingsTftpIpv6 = "Auch über IPv&6 bedienen",

    .ok = "OK",
    .cancel = "Abbrechen",

    .windowsStrings = kWindowsStrings,
    .windowsStringCount = sizeof(kWindowsStrings) / sizeof(kWindowsStrings[0]),
};
