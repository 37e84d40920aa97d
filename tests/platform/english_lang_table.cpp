// The English library's table as lang/ builds it for Linux, under names that
// leave room for the German one in the same program.
#define kLangTexts kEnglishLangTexts
#define LanfeedLangResources EnglishLangResources
#include "lang/lang_module.cpp"
#include "lang/texts_en.cpp"
