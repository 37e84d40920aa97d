// The tables of the Linux language libraries, compiled into a Windows test
// under names of their own: what the Windows libraries must read back.
#pragma once

#include "lang/lang_resources.h"
#include "lang/lang_texts.h"

extern "C" const LangResources* EnglishLangResources(void);
extern "C" const LangResources* GermanLangResources(void);
// Their text tables, with the strings that read differently on Windows.
extern const LangTexts kEnglishLangTexts;
extern const LangTexts kGermanLangTexts;
