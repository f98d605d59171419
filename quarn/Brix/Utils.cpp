#include "Brix/Utils.h"

#include <cstdint>
#include <cstdlib>

#include "Brix/Base.h"

bool ToBool(const std::string& s, bool* result) {
  if (s == "true") {
    *result = true;
    return true;
  }
  if (s == "false") {
    *result = false;
    return true;
  }
  return false;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

bool ToPointer(const std::string& s, void** result) {
  // Eight hex digits fill at most 32 bits, so value cannot overflow a uintptr_t.
  if (s.size() > 8) return false;
  uintptr_t value = 0;
  for (char c : s) {
    int d = DigitValue(c);
    if (d < 0 || d >= 16) return false;
    value = value * 16 + d;
  }
  *result = reinterpret_cast<void*>(value);
  return true;
}

bool ToInt(const std::string& s, int* result, int base, bool allow_leading_zero) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    i++;
  }
  if (i == s.size()) return false;
  // A 0 after a minus sign is refused, so "-0" fails; without allow_leading_zero a 0 must stand
  // alone, so "07" fails while "0" passes.
  if (s[i] == '0') {
    if (negative) return false;
    if (!allow_leading_zero && i + 1 < s.size()) return false;
  }
  // The negative limit is one larger: for "-2147483648" value reaches 2147483648, stays within the
  // limit, and its negation still fits an int.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t value = 0;
  for (; i < s.size(); i++) {
    int d = DigitValue(s[i]);
    if (d < 0 || d >= base) return false;
    value = value * base + d;
    // This check runs after each digit, so value stays at or below limit times base plus a digit,
    // and the int64_t cannot overflow.
    if (value > limit) return false;
  }
  *result = (int)(negative ? -value : value);
  return true;
}

bool ToShort(const std::string& s, short* result, int base, bool allow_leading_zero) {
  int value;
  if (!ToInt(s, &value, base, allow_leading_zero)) return false;
  if (value < -32768 || value > 32767) return false;
  *result = (short)value;
  return true;
}

bool ToDouble(const std::string& s, double* result) {
  if (s.empty()) return false;
  size_t i = (s[0] == '-') ? 1 : 0;
  // As in ToInt, a 0 may only stand alone or start "0.", so "01.5" fails while "0.5" passes.
  if (i < s.size() && s[i] == '0' && i + 1 < s.size() && s[i + 1] != '.') return false;
  bool seen_point = false;
  for (; i < s.size(); i++) {
    if (s[i] == '.') {
      if (seen_point) return false;
      seen_point = true;
    } else if (s[i] < '0' || s[i] > '9') {
      return false;
    }
  }
  double value = strtod(s.c_str(), nullptr);
  // Rejects "-0", "-0.0" and a lone minus sign.
  if (value == 0 && s[0] == '-') return false;
  *result = value;
  return true;
}

bool ToFloat(const std::string& s, float* result) {
  double value;
  if (!ToDouble(s, &value)) return false;
  *result = (float)value;
  return true;
}

bool ToChar(const std::string& s, char* result, bool allow_leading_zero) {
  // The quoted form takes the middle byte as it is, even a quote or a digit.
  if (s.size() == 3 && s[0] == '\'' && s[2] == '\'') {
    *result = s[1];
    return true;
  }
  int value;
  if (!ToInt(s, &value, 10, allow_leading_zero)) return false;
  if (value < 0 || value > 255) return false;
  *result = (char)value;
  return true;
}

bool ToBool(const std::string& s) {
  bool result = false;
  ASSERT(ToBool(s, &result));
  return result;
}

void* ToPointer(const std::string& s) {
  void* result = nullptr;
  ASSERT(ToPointer(s, &result));
  return result;
}

int ToInt(const std::string& s, int base) {
  int result = 0;
  ASSERT(ToInt(s, &result, base, true));
  return result;
}

char ToChar(const std::string& s) {
  char result = 0;
  ASSERT(ToChar(s, &result, true));
  return result;
}
