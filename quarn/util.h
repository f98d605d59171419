// Formatting helpers of the engine layer.
#pragma once

#include <cstddef>
#include <string>

std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string rawstrFromFloat(float x);
float FloatFromRawstr(const std::string& x);
std::string CompactNumberText(float x);
std::string RomanNumeral(int index);
float Lerp(float a, float b, float t);
// Current size of StringPrintf's shared buffer (0 before the first call); it never shrinks.
size_t StringPrintfBufferSize();
