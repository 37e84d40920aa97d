// Build-time tool: writes an icon of a language library as a PNG file, for the
// desktop entry (tools/install-desktop-entry.sh). The icon is scaled by whole
// pixels, so the small pixel drawing stays sharp at every size.
//   lanfeed_icon_export LIBRARY ICON_ID SIZE OUT.png
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "lang/lang_resources.h"
#include "platform/res_library.h"

namespace {

const LangIcon* FindIcon(const LangResources* table, uint32_t id) {
    for (uint32_t i = 0; table && table->icons && i < table->iconCount; ++i) {
        if (table->icons[i].id == id && table->icons[i].xpm) {
            return &table->icons[i];
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s LIBRARY ICON_ID SIZE OUT.png\n", argv[0]);
        return 2;
    }
    const char* library = argv[1];
    auto id = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    int size = std::atoi(argv[3]);
    const char* out = argv[4];

    HRESMODULE module = LoadResLibrary(library);
    if (!module) {
        std::fprintf(stderr, "%s: cannot load the language library %s\n", argv[0], library);
        return 1;
    }
    const LangIcon* icon = FindIcon(GetResTable(module), id);
    QImage image = icon ? QImage(icon->xpm) : QImage();
    if (image.isNull()) {
        std::fprintf(stderr, "%s: %s has no icon %u\n", argv[0], library, id);
        FreeResLibrary(module);
        return 1;
    }
    if (size <= 0 || size % image.width() != 0 || size % image.height() != 0) {
        std::fprintf(stderr, "%s: %d is no whole multiple of the icon's %dx%d pixels\n", argv[0],
                     size, image.width(), image.height());
        FreeResLibrary(module);
        return 1;
    }
    image = image.convertToFormat(QImage::Format_ARGB32)
                .scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    bool saved = image.save(QString::fromLocal8Bit(out), "PNG");
    FreeResLibrary(module);
    if (!saved) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], out);
        return 1;
    }
    return 0;
}
