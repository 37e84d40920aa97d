// Writes the resource script and icon of one language library for windres:
//   lang_rc_<language> <script.rc> <icon.ico>
// Built for the build machine from the same sources as the Linux library of
// that language (lang/lang_module.cpp with lang/texts_<language>.cpp), so a
// text lives in one place and both systems' libraries say the same. The
// script names the icon file without its folder; windres finds it through
// its include path.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "lang/lang_resources.h"
#include "lang/lang_texts.h"
#include "tools/lang_rc/rc_script.h"
#include "tools/lang_rc/windows_strings.h"
#include "tools/lang_rc/xpm_icon.h"

extern "C" const LangResources* LanfeedLangResources(void);

namespace {

// The sizes Windows asks for most: the small icon, the large one, and the
// large one at 150 % scale.
constexpr int kIconSizes[] = {16, 32, 48};

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return static_cast<bool>(file);
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <script.rc> <icon.ico>\n", argv[0]);
        return 2;
    }
    const std::string scriptPath = argv[1];
    const std::string iconPath = argv[2];
    // The library's table, with the strings that read differently on Windows.
    LangResources windowsTable = *LanfeedLangResources();
    const std::vector<LangString> strings =
        WindowsStrings(windowsTable.strings, windowsTable.stringCount, kLangTexts.windowsStrings,
                       kLangTexts.windowsStringCount);
    windowsTable.strings = strings.data();
    const LangResources* table = &windowsTable;
    if (table->iconCount != 1) {
        // One .ico file is written; a second icon would need a second name.
        std::fprintf(stderr, "%s: the table holds %u icons, not one\n", argv[0], table->iconCount);
        return 1;
    }
    ArgbImage icon;
    std::string error;
    if (!ReadXpm(table->icons[0].xpm, icon, error)) {
        std::fprintf(stderr, "%s: icon %u: %s\n", argv[0], table->icons[0].id, error.c_str());
        return 1;
    }
    std::vector<ArgbImage> images;
    for (int size : kIconSizes) {
        images.push_back(ScaleNearest(icon, size));
    }
    std::string script;
    if (!WriteRcScript(*table, BaseName(iconPath), script, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    if (!WriteFile(iconPath, IcoFile(images)) || !WriteFile(scriptPath, script)) {
        std::fprintf(stderr, "%s: cannot write %s or %s\n", argv[0], scriptPath.c_str(),
                     iconPath.c_str());
        return 1;
    }
    return 0;
}
