#include "lang/lang_resources.h"

namespace {
const LangResources kResources = {kLangResourcesVersion, nullptr, 0, nullptr, 0, nullptr, 0,
                                  nullptr, 0, nullptr, 0};
}

extern "C" __attribute__((visibility("default"))) const LangResources* LanfeedLangResources(void) {
    return &kResources;
}
