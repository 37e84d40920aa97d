/*
 * Makes a new directory under the system's temporary-file folder by drawing random six-character
 * names until create_directory makes one that did not exist.
 */
#include "tests/support/fresh_dir.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

std::string MakeFreshDir() {
    std::error_code error;
    const std::filesystem::path root = std::filesystem::temp_directory_path(error);
    if (error) {
        throw std::runtime_error("no folder for temporary files: " + error.message());
    }
    std::random_device seed;
    std::mt19937 random(seed());
    const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "lanfeed-temp-";
        for (int i = 0; i < 6; ++i) {
            // sizeof kLetters - 1 leaves out the terminating NUL, so each character is one of the
            // 36 letters and digits.
            name += kLetters[random() % (sizeof kLetters - 1)];
        }
        // create_directory is false, without an error, when the name is
        // taken: then another name is tried, never a directory that exists.
        const std::filesystem::path path = root / name;
        if (std::filesystem::create_directory(path, error)) {
            // generic_string writes '/' as the separator, giving for example
            // root/lanfeed-temp-a1b2c3/.
            return path.generic_string() + "/";
        }
        if (error) {
            throw std::runtime_error("cannot make " + path.string() + ": " + error.message());
        }
    }
    // Reached only when all 100 drawn names already existed.
    throw std::runtime_error("no free name for a temporary folder");
}
