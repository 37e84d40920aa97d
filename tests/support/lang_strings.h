// The texts of the language library built beside the program, for tests that
// compare what the program shows or logs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// The file names of the language libraries built beside the program.
inline constexpr const char* kLanguageLibraries[] = {"vizize_ze.dll", "vizize_de.dll"};

// String `id` of the language library `library` (a file name in the program
// directory), or nothing when the library does not hold it (or cannot be
// loaded).
std::optional<std::string> LibraryString(uint32_t id, const char* library = "vizize_ze.dll");

// String `id` of `library` (FormatLibraryString: of vizize_ze.dll) filled with
// `args` as printf fills it, or nothing when the library does not hold the
// string.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
template <typename... Args>
std::optional<std::string> FormatLibraryStringOf(const char* library, uint32_t id, Args... args) {
    std::optional<std::string> format = LibraryString(id, library);
    if (!format) {
        return std::nullopt;
    }
    char text[1024];
    std::snprintf(text, sizeof text, format->c_str(), args...);
    return std::string(text);
}
template <typename... Args>
std::optional<std::string> FormatLibraryString(uint32_t id, Args... args) {
    return FormatLibraryStringOf("vizize_ze.dll", id, args...);
}
#pragma GCC diagnostic pop
