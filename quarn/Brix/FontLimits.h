// The limits fonts are made within, shared by the faces, the fonts over them and the text
// renderer: the pixel sizes, and which code points are drawn.
#pragma once

#include <algorithm>

#include "Brix/Font.h"

// Pixel sizes are clamped to this: a text size of a whole window height is 768 pixels here,
// and beyond a few hundred pixels one atlas of 95 glyphs reaches hundreds of megabytes.
const int kMaxPixelSize = 512;
inline int ClampPixelSize(int pixel_size) { return std::max(1, std::min(pixel_size, kMaxPixelSize)); }

// Code points that no text draws: the C1 controls, like the bytes they once were.
inline bool IsDrawnCodePoint(int cp) { return cp >= FontBitmap::kNumChars ? cp > 0x9f : cp >= 0; }
