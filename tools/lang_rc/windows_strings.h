// The string table a Windows language library carries: the library's strings,
// with the Windows variants (lang/lang_texts.h, windowsStrings) in place of
// the texts of the same numbers.
#pragma once

#include <cstdint>
#include <vector>

#include "lang/lang_resources.h"

inline std::vector<LangString> WindowsStrings(const LangString* strings, uint32_t count,
                                              const LangString* variants, uint32_t variantCount) {
    std::vector<LangString> merged(strings, strings + count);
    for (LangString& entry : merged) {
        for (uint32_t i = 0; i < variantCount; ++i) {
            if (variants[i].id == entry.id) {
                entry.text = variants[i].text;
            }
        }
    }
    return merged;
}
