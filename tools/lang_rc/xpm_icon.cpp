/*
 * Turns an XPM held as text lines into the bytes of an .ico file. ReadXpm parses the first line,
 * the palette and the pixel rows into an ArgbImage. ScaleNearest makes copies at other sizes.
 * IcoFile writes one directory entry per image and appends each image as IconImage lays it out.
 * Callers read first, scale as needed, then pass the images in the order the file should list
 * them.
 */
#include "tools/lang_rc/xpm_icon.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

// "#RRGGBB" as an opaque 0xFFRRGGBB; "None" as fully transparent.
bool ReadColour(const char* colour, uint32_t& argb) {
    if (std::strcmp(colour, "None") == 0) {
        argb = 0;
        return true;
    }
    unsigned rgb = 0;
    int used = 0;
    // The length check and the %n count together demand exactly six hex digits: "#12 456" stops
    // the scan after "12" with used 3 and is refused.
    if (std::strlen(colour) != 7 || std::sscanf(colour, "#%6x%n", &rgb, &used) != 1 || used != 7) {
        return false;
    }
    argb = 0xFF000000u | rgb;
    return true;
}

void AppendLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// One image as an icon resource holds it: a BITMAPINFOHEADER whose height
// counts the colour rows and the mask rows, the colour rows bottom up, then
// the mask rows bottom up, each padded to whole 32-bit words.
std::string IconImage(const ArgbImage& image) {
    // Mask rows hold one bit per pixel, padded to 4 bytes: width 16 gives (16+31)/32*4 = 4 bytes,
    // and width 48 gives 8.
    const int maskRowBytes = ((image.width + 31) / 32) * 4;
    const uint32_t colourBytes = static_cast<uint32_t>(image.width * image.height * 4);
    const uint32_t maskBytes = static_cast<uint32_t>(maskRowBytes * image.height);
    std::string out;
    AppendLittleEndian(out, 40, 4);                // biSize
    AppendLittleEndian(out, image.width, 4);       // biWidth
    AppendLittleEndian(out, image.height * 2, 4);  // biHeight: colour and mask
    AppendLittleEndian(out, 1, 2);                 // biPlanes
    AppendLittleEndian(out, 32, 2);                // biBitCount
    AppendLittleEndian(out, 0, 4);                 // biCompression: BI_RGB
    // biSizeImage counts colour and mask bytes together; a 16x16 image gives 1024 + 64 = 1088.
    AppendLittleEndian(out, colourBytes + maskBytes, 4);
    AppendLittleEndian(out, 0, 16);  // resolution, palette sizes
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            AppendLittleEndian(out, image.pixels[y * image.width + x], 4);  // B G R A
        }
    }
    for (int y = image.height - 1; y >= 0; --y) {
        std::string row(maskRowBytes, '\0');
        for (int x = 0; x < image.width; ++x) {
            // A set bit in the AND mask marks a pixel whose alpha is 0. Bits run most significant
            // first, so x 9 sets bit 0x40 of byte 1.
            if ((image.pixels[y * image.width + x] >> 24) == 0) {
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        out += row;
    }
    return out;
}

}  // namespace

bool ReadXpm(const char* const* xpm, ArgbImage& image, std::string& error) {
    int width = 0, height = 0, colours = 0, charsPerPixel = 0;
    // The 256 limit matches the largest side an .ico directory entry can record.
    if (!xpm ||
        std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &charsPerPixel) != 4 ||
        width <= 0 || height <= 0 || width > 256 || height > 256 || colours <= 0 ||
        charsPerPixel <= 0) {
        error = "the XPM's first line is not \"width height colours chars-per-pixel\"";
        return false;
    }
    std::map<std::string, uint32_t> palette;
    // Colour lines follow the first line. Each is a key of charsPerPixel characters, then " c ",
    // then the colour; a repeated key keeps the last colour given.
    for (int i = 1; i <= colours; ++i) {
        const char* line = xpm[i];
        if (std::strlen(line) < static_cast<size_t>(charsPerPixel) + 3 ||
            std::strncmp(line + charsPerPixel, " c ", 3) != 0) {
            error = std::string("XPM colour line not understood: ") + line;
            return false;
        }
        uint32_t argb = 0;
        if (!ReadColour(line + charsPerPixel + 3, argb)) {
            error = std::string("XPM colour neither None nor #RRGGBB: ") + line;
            return false;
        }
        palette[std::string(line, charsPerPixel)] = argb;
    }
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width * height), 0);
    for (int y = 0; y < height; ++y) {
        const char* row = xpm[1 + colours + y];
        if (std::strlen(row) != static_cast<size_t>(width * charsPerPixel)) {
            error = "XPM row " + std::to_string(y) + " is not " + std::to_string(width) +
                    " pixels long";
            return false;
        }
        for (int x = 0; x < width; ++x) {
            auto found = palette.find(std::string(row + x * charsPerPixel, charsPerPixel));
            if (found == palette.end()) {
                error = "XPM row " + std::to_string(y) + " uses a colour it does not define";
                return false;
            }
            image.pixels[y * width + x] = found->second;
        }
    }
    return true;
}

ArgbImage ScaleNearest(const ArgbImage& image, int size) {
    ArgbImage scaled;
    scaled.width = size;
    scaled.height = size;
    scaled.pixels.resize(static_cast<size_t>(size * size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Source coordinates come from integer division: a 32-pixel source at size 16 takes x
            // 5 from 5*32/16 = 10.
            scaled.pixels[y * size + x] =
                image.pixels[(y * image.height / size) * image.width + x * image.width / size];
        }
    }
    return scaled;
}

std::string IcoFile(const std::vector<ArgbImage>& images) {
    std::string file;
    AppendLittleEndian(file, 0, 2);  // reserved
    AppendLittleEndian(file, 1, 2);  // type: icon
    AppendLittleEndian(file, static_cast<uint32_t>(images.size()), 2);
    std::string data;
    // Image data starts after the 6-byte header and one 16-byte entry per image: with two images
    // the first starts at byte 38 and the second right after its bits.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (const ArgbImage& image : images) {
        const std::string bits = IconImage(image);
        // The entry's size bytes hold 1 to 255, so a side of 256 is written as 0.
        file += static_cast<char>(image.width == 256 ? 0 : image.width);
        file += static_cast<char>(image.height == 256 ? 0 : image.height);
        file += '\0';                    // colour count: none, true colour
        file += '\0';                    // reserved
        AppendLittleEndian(file, 1, 2);  // planes
        AppendLittleEndian(file, 32, 2);
        AppendLittleEndian(file, static_cast<uint32_t>(bits.size()), 4);
        AppendLittleEndian(file, offset + static_cast<uint32_t>(data.size()), 4);
        data += bits;
    }
    return file + data;
}
