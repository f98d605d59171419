// Strict conversions from text to values. Each two-argument form returns whether the whole
// string is a valid value and writes the result only on success; the one-argument forms end
// the program through ASSERT when the text is not valid.
#pragma once

#include <string>

// The value of a digit in bases up to 36: 0-9, then A-Z or a-z for 10-35; -1 for any other
// character. Hexadecimal digits are the ones below 16.
int DigitValue(char c);

bool ToBool(const std::string& s, bool* result);
// At most eight hexadecimal digits, most significant first; the empty string is 0.
bool ToPointer(const std::string& s, void** result);
// Digits 0-9 then A-Z / a-z up to base - 1, an optional leading minus sign, 32-bit range.
bool ToInt(const std::string& s, int* result, int base = 10, bool allow_leading_zero = false);
bool ToShort(const std::string& s, short* result, int base = 10, bool allow_leading_zero = false);
// Plain decimal notation only: optional minus sign, digits and at most one point.
bool ToDouble(const std::string& s, double* result);
bool ToFloat(const std::string& s, float* result);
// A quoted character ('x', any x) or a decimal code from 0 to 255.
bool ToChar(const std::string& s, char* result, bool allow_leading_zero = false);

bool ToBool(const std::string& s);
void* ToPointer(const std::string& s);
int ToInt(const std::string& s, int base = 10);  // leading zeros allowed
char ToChar(const std::string& s);               // leading zeros allowed
