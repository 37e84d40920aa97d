#include "platform/res_strings.h"

const char* LoadResString(uint32_t) { return ""; }
