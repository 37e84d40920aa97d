// The tables of the Linux language libraries, compiled into a Windows test
// under names of their own: what the Windows libraries must read back.
#pragma once

#include "lang/lang_resources.h"

extern "C" const LangResources* EnglishLangResources(void);
extern "C" const LangResources* GermanLangResources(void);
