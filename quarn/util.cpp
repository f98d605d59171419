#include "util.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Brix/Base.h"
#include "debug.h"

namespace {
// Shared format buffer: grows to fit the largest text formatted so far, never shrinks.
std::vector<char>* buf = nullptr;
bool inthread = false;
}  // namespace

std::string StringPrintf(const char* format, ...) {
  CHECK(!inthread);
  inthread = true;
  if (!buf) buf = new std::vector<char>();
  va_list args;
  va_start(args, format);
  const size_t done = VFormatInto(buf, format, args);
  va_end(args);
  CHECK(done < buf->size());
  std::string result(buf->data(), done);
  CHECK(inthread);
  inthread = false;
  return result;
}

size_t StringPrintfBufferSize() { return buf ? buf->size() : 0; }

namespace {
// The hexadecimal float text is the in-memory byte order of a little-endian IEEE single.
void CheckFloatLayout() {
  float j = 12.0f;
  CHECK(reinterpret_cast<unsigned char*>(&j)[3] == 65);
}
}  // namespace

std::string rawstrFromFloat(float x) {
  CheckFloatLayout();
  std::string beef;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&x);
  for (int i = 0; i < 4; ++i) beef += StringPrintf("%02x", bytes[i]);
  CHECK(beef.size() == 8);
  return beef;
}

float FloatFromRawstr(const std::string& x) {
  CheckFloatLayout();
  CHECK(x.size() == 8);
  float rv = 0;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&rv);
  for (int i = 0; i < 4; ++i) {
    int v = -1;  // stays out of range if sscanf stops at an embedded NUL
    CHECK(sscanf(x.c_str() + i * 2, "%2x", &v));
    CHECK(v >= 0 && v < 256);
    bytes[i] = (unsigned char)v;
  }
  // Only the exact text this module writes is accepted (lower-case digits, no blanks or signs).
  CHECK(rawstrFromFloat(rv) == x);
  return rv;
}

std::string CompactNumberText(float x) {
  std::string s = StringPrintf("%.2f", x);
  while (s.size() > 4 && s.back() != '.') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s.find('.') == std::string::npos) {
    size_t first_digit = (!s.empty() && s[0] == '-') ? 1 : 0;
    for (size_t pos = s.size(); pos > first_digit + 3; pos -= 3) s.insert(pos - 3, ",");
  }
  return s;
}

std::string RomanNumeral(int index) {
  int rid = index;
  CHECK(rid >= 0);
  rid = index + 1;
  CHECK(rid < 40);
  std::string out;
  while (rid > 9) {
    out += "X";
    rid -= 10;
  }
  if (rid == 9) {
    out += "IX";
    rid = 0;
  }
  if (rid > 4) {
    out += "V";
    rid -= 5;
  }
  if (rid == 4) {
    out += "IV";
    rid = 0;
  }
  out.append(rid, 'I');
  return out;
}

float Lerp(float a, float b, float t) { return t * b + (1 - t) * a; }
