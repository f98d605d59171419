// UTF-8: decoding and character boundaries, as the text renderer and the text frames read text.
#include "Brix/Font.h"

int DecodeUtf8(const char* text, size_t size, size_t* pos) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  const size_t i = *pos;
  const unsigned char b = s[i];
  *pos = i + 1;
  if (b < 0x80) return b;
  int len, cp, min;
  if (b >= 0xc2 && b <= 0xdf) {
    len = 2, cp = b & 0x1f, min = 0x80;
  } else if (b >= 0xe0 && b <= 0xef) {
    len = 3, cp = b & 0x0f, min = 0x800;
  } else if (b >= 0xf0 && b <= 0xf4) {
    len = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return kInvalidByte;  // a continuation byte, or a lead byte of an overlong or too large form
  }
  if (size - i < (size_t)len) return kInvalidByte;  // cut at the end
  for (int k = 1; k < len; ++k) {
    if ((s[i + k] & 0xc0) != 0x80) return kInvalidByte;
    cp = (cp << 6) | (s[i + k] & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return kInvalidByte;
  *pos = i + len;
  return cp;
}

size_t NextCharBoundary(const std::string& text, size_t pos) {
  if (pos >= text.size()) return text.size();
  DecodeUtf8(text, &pos);
  return pos;
}

size_t PrevCharBoundary(const std::string& text, size_t pos) {
  if (pos == 0) return 0;
  pos = std::min(pos, text.size());
  // A character is at most 4 bytes: a valid sequence of 2 to 4 bytes that ends at pos is the
  // character before it (its lead byte can belong to no other sequence); else one byte is.
  for (size_t back = std::min<size_t>(pos, 4); back > 1; --back) {
    size_t p = pos - back;
    if (DecodeUtf8(text, &p) != kInvalidByte && p == pos) return pos - back;
  }
  return pos - 1;
}

size_t CharBoundaryAtOrBefore(const std::string& text, size_t pos) {
  pos = std::min(pos, text.size());
  size_t at = 0;
  while (at < pos) {
    const size_t next = NextCharBoundary(text, at);
    if (next > pos) break;
    at = next;
  }
  return at;
}

size_t CountChars(const std::string& text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) DecodeUtf8(text, &pos);
  return n;
}
