/*
 * Fills a string with the top byte of each step of a linear congruential generator started from
 * `seed`.
 */
#include "tests/support/test_content.h"

std::string MakeContent(std::size_t size, uint32_t seed) {
    std::string content(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& byte : content) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return content;
}
