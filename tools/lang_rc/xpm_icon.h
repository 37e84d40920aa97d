// The language library's icon: XPM text lines (lang/lang_resources.h) made
// into a Windows icon file (.ico) with one 32-bit image per size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An image as rows of 0xAARRGGBB pixels, top row first.
struct ArgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Reads an XPM whose colours are "None" or "#RRGGBB". Returns false with
// `error` set for anything else, or for a malformed XPM.
bool ReadXpm(const char* const* xpm, ArgbImage& image, std::string& error);

// `image` scaled to `size` x `size` pixels, each taken from the nearest pixel
// of the source.
ArgbImage ScaleNearest(const ArgbImage& image, int size);

// The bytes of an .ico file holding `images` in that order (each at most 256
// pixels a side): 32-bit BGRA colour with an AND mask that marks the fully
// transparent pixels, for systems that draw without alpha.
std::string IcoFile(const std::vector<ArgbImage>& images);
