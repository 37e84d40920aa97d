// The German library's table as lang/ builds it for Linux, under names that
// leave room for the English one in the same program.
#define kLangTexts kGermanLangTexts
#define LanfeedLangResources GermanLangResources
#include "lang/lang_module.cpp"
#include "lang/texts_de.cpp"
