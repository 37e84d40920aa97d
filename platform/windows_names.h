// Which requested names Windows would take somewhere other than a file in the
// served folder.
#pragma once

// Whether the program is built for a system whose file names follow the
// Windows rules, so that IsUnsafeWindowsName must be applied to every name.
#ifdef _WIN32
inline constexpr bool kWindowsNameRules = true;
#else
inline constexpr bool kWindowsNameRules = false;
#endif

// Says whether `szName`, a name relative to the served folder, must be
// refused on Windows. Both '/' and '\' separate its components there. It is
// refused when it
// - starts with '/' or '\' (absolute names, and UNC and device paths such as
//   "\\host\share", "//host/share", "\\?\C:\x", "\\.\PhysicalDrive0");
// - holds a ':' anywhere (drive letters "C:x", "c:/x" and alternate data
//   streams "name:stream", "boot.img::$DATA");
// - holds a character Windows never allows in a name: < > " | ? * or a
//   control character 1-31;
// - has a ".." component, or a component that ends in a dot or a space other
//   than "." alone (Windows strips them silently, so "boot.img." would open
//   "boot.img" and "..." would name the folder itself); "." stays in the folder
//   and is allowed;
// - has a component that names a device, in any letter case, alone or with an
//   extension and with spaces before the extension: CON, PRN, AUX, NUL,
//   COM0-COM9, LPT0-LPT9, the superscript forms COM¹ COM² COM³ LPT¹ LPT² LPT³
//   (as one byte of Windows-1252 or as UTF-8), and CONIN$ and CONOUT$
//   ("nul.txt", "sub/con", "CON .txt"). "COM10", "console.bin" and "CONx.txt"
//   are ordinary names.
// The empty name is not refused. The function only looks at the string, on
// every system. Safe to call from any thread.
bool IsUnsafeWindowsName(const char* szName);
