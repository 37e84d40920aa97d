// The texts of the language library built beside the program, for tests that
// compare what the program shows or logs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// String `id` of the language library, or nothing when the library does not
// hold it (or cannot be loaded).
std::optional<std::string> LibraryString(uint32_t id);

// String `id` filled with `args` as printf fills it, or nothing when the
// library does not hold the string.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
template <typename... Args>
std::optional<std::string> FormatLibraryString(uint32_t id, Args... args) {
    std::optional<std::string> format = LibraryString(id);
    if (!format) {
        return std::nullopt;
    }
    char text[1024];
    std::snprintf(text, sizeof text, format->c_str(), args...);
    return std::string(text);
}
#pragma GCC diagnostic pop
