// Names a requester may send that Windows would take outside the served
// folder (or to a device), with what each system's rule makes of them: the
// table of the request-path tests and of the listener's hostile-name test.
#pragma once

struct CWindowsNameCase {
    const char* szName;
    bool refusedOnLinux;    // by the rule of every system: '/' first, or a ".." between '/'
    bool refusedOnWindows;  // by IsUnsafeWindowsName
};

// Names a requester may send, with what each system's rule makes of them.
// The names Linux refuses are refused on Windows too.
inline const CWindowsNameCase kWindowsNameCases[] = {
    // ".." between backslashes climbs out of the folder.
    {"..\\..\\x", false, true},
    {"sub\\..\\..\\x", false, true},
    {"a/..\\b", false, true},
    {"..\\", false, true},
    {"sub\\..", false, true},
    {"..\\secret", false, true},
    {"sub\\..\\..\\secret", false, true},
    {"..", true, true},
    {"sub/../x", true, true},
    // Absolute names.
    {"\\x", false, true},
    {"\\", false, true},
    {"/x", true, true},
    // Drive letters and alternate data streams: any ':'.
    {"C:\\x", false, true},
    {"C:x", false, true},
    {"c:/x", false, true},
    {"C:", false, true},
    {"name:stream", false, true},
    {"boot.img::$DATA", false, true},
    {"boot.img:", false, true},
    // UNC and device paths.
    {"\\\\host\\share\\x", false, true},
    {"\\\\?\\C:\\x", false, true},
    {"\\\\?\\UNC\\host\\share\\x", false, true},
    {"\\\\.\\PhysicalDrive0", false, true},
    {"//host/share", true, true},
    // Devices, as any component, in any case, with or without an extension.
    {"CON", false, true},
    {"PRN", false, true},
    {"AUX", false, true},
    {"NUL", false, true},
    {"COM1", false, true},
    {"COM9", false, true},
    {"LPT1", false, true},
    {"LPT9", false, true},
    {"con", false, true},
    {"nul.txt", false, true},
    {"aux.txt", false, true},
    {"sub/con", false, true},
    {"sub\\PRN", false, true},
    {"con/boot.img", false, true},
    {"Com1.bin", false, true},
    {"CON .txt", false, true},
    {"lpt3  .tar.gz", false, true},
    {"NUL..txt", false, true},
    {"COM0", false, true},
    {"lpt0.bin", false, true},
    {"CONIN$", false, true},
    {"conout$.txt", false, true},
    {"COM\xB9", false, true},          // COM¹ in Windows-1252
    {"LPT\xB2.bin", false, true},      // LPT² in Windows-1252
    {"com\xC2\xB3", false, true},      // COM³ in UTF-8
    {"LPT\xC2\xB9.txt", false, true},  // LPT¹ in UTF-8
    // Trailing dots and spaces, which Windows strips.
    {"boot.img.", false, true},
    {"x ", false, true},
    {"...", false, true},
    {". ", false, true},
    {"sub./x", false, true},
    {"sub /x", false, true},
    {"a\\b.", false, true},
    // Characters Windows never allows in a name.
    {"a<b", false, true},
    {"a>b", false, true},
    {"a\"b", false, true},
    {"a|b", false, true},
    {"boot?.img", false, true},
    {"*", false, true},
    {"sub/*.img", false, true},
    {"a\001b", false, true},
    {"a\x1f", false, true},
    {"tab\there", false, true},
    {"line\n", false, true},
    // Ordinary names.
    {"boot.img", false, false},
    {"sub/boot.img", false, false},
    {"sub\\boot.img", false, false},
    {"sub//boot.img", false, false},
    {"./boot.img", false, false},
    {".\\boot.img", false, false},
    {"..boot", false, false},
    {"a..b\\c", false, false},
    {".hidden", false, false},
    {"a b.img", false, false},
    {"console.bin", false, false},
    {"COM10", false, false},
    {"LPT10.bin", false, false},
    {"COM", false, false},
    {"lpt", false, false},
    {"CONx.txt", false, false},
    {"nullify", false, false},
    {"COM\xB9x", false, false},         // COM¹x in Windows-1252
    {"caf\xC3\xA9.img", false, false},  // café.img in UTF-8
    {"", false, false},
};
