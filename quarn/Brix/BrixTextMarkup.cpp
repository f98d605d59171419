// Rich text markup: reading the style tags, measuring styled runs, wrapping and splitting lines.
#include "Brix/BrixFrameWidgets.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Brix/BrixWindow.h"
#include "Brix/OpenGl.h"
#include "Brix/Utils.h"

namespace {

// Only lowercase hex digits count. In "ff00FF" the run stops after four digits, so a colour
// written that way fails.
bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
// No sign belongs to a number run. ToFloat decides whether a run such as "1.2.3" is accepted.
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Returns the first index below end whose character fails in_run. It returns end if every
// character passes and pos if the first one fails.
size_t RunEnd(const std::string& text, size_t pos, size_t end, bool (*in_run)(char)) {
  while (pos < end && in_run(text[pos])) ++pos;
  return pos;
}

// Applies the commands of one tag, text[begin, end) without its 0x01 bytes.
bool ReadTag(const std::string& text, size_t begin, size_t end, float base_size, TextParseState* s) {
  size_t i = begin;
  while (i < end) {
    const char command = text[i++];
    switch (command) {
      case 'B': s->flags |= kFontBold; break;
      case 'I': s->flags |= kFontItalic; break;
      case 'U': s->flags |= kFontUnderline; break;
      case '/': {
        if (i >= end) return false;
        const char flag = text[i++];
        if (flag == 'B') s->flags &= ~kFontBold;
        else if (flag == 'I') s->flags &= ~kFontItalic;
        else if (flag == 'U') s->flags &= ~kFontUnderline;
        else return false;
        break;
      }
      case 'C': {
        const size_t run = RunEnd(text, i, end, IsLowerHex);
        const size_t n = run - i;
        // Six digits give RGB with alpha kept at 1, and eight add alpha. For example, "ff8000"
        // gives red 1, green 128/255 and blue 0.
        if (n != 6 && n != 8) return false;
        float c[4] = {0, 0, 0, 1};
        for (size_t k = 0; k < n / 2; ++k) c[k] = (DigitValue(text[i + 2 * k]) * 16 + DigitValue(text[i + 2 * k + 1])) / 255.0f;
        s->color = Color(c[0], c[1], c[2], c[3]);
        i = run;
        break;
      }
      case 'F': {
        // As many digits as a pointer has here.
        const size_t run = RunEnd(text, i, end, IsLowerHex);
        const size_t n = run - i;
        // At most twice the pointer's byte count of digits is accepted, and the value is used only
        // if Font::IsLive accepts it.
        if (n == 0 || n > 2 * sizeof(void*)) return false;
        uintptr_t address = 0;
        for (size_t k = i; k < run; ++k) address = (address << 4) | (uintptr_t)DigitValue(text[k]);
        Font* font = reinterpret_cast<Font*>(address);
        if (!Font::IsLive(font)) return false;
        s->font = font;
        i = run;
        break;
      }
      case 'J':
      case 'S': {
        const size_t run = RunEnd(text, i, end, IsNumberChar);
        float value;
        if (!ToFloat(text.substr(i, run - i), &value)) return false;
        // S scales base_size, so "S2" means twice the base size. J is stored as written.
        if (command == 'J') s->justify = value;
        else s->size = value * base_size;
        i = run;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

bool TextParseState::SameStyle(const TextParseState& o) const {
  // Position and justification are not compared, so runs differing only in those count as one
  // style.
  return color == o.color && size == o.size && font == o.font && flags == o.flags;
}

TextParse ParseNextCharacter(const std::string& text, float base_size, TextParseState* state, unsigned char* ch) {
  const size_t n = text.size();
  // Every tag before a character is read first, so the character carries all of their changes. A
  // tag with no closing byte, or one ReadTag rejects, gives kError.
  while (state->pos < n && text[state->pos] == kTextTag) {
    const size_t close = text.find(kTextTag, state->pos + 1);
    if (close == std::string::npos) return TextParse::kError;
    if (!ReadTag(text, state->pos + 1, close, base_size, state)) return TextParse::kError;
    state->pos = close + 1;
  }
  // Text that ends in tags returns kEnd, with those tags already applied to the state.
  if (state->pos >= n) return TextParse::kEnd;
  *ch = (unsigned char)text[state->pos++];
  return TextParse::kChar;
}

TextParse ParseNextCodePoint(const std::string& text, float base_size, TextParseState* state, int* cp,
                             size_t* start) {
  unsigned char byte = 0;
  const TextParse r = ParseNextCharacter(text, base_size, state, &byte);
  if (r != TextParse::kChar) return r;
  // The byte just read is the first of the code point. DecodeUtf8 advances past the whole
  // sequence, and state->pos takes that position.
  size_t pos = state->pos - 1;
  if (start) *start = pos;
  *cp = DecodeUtf8(text, &pos);
  state->pos = pos;
  return TextParse::kChar;
}

TextMeasurer::~TextMeasurer() {
  for (const auto& h : held_) h.second->Release();
}

TextRenderer* TextMeasurer::Get(const TextParseState& style) {
  // Colour and justification are not part of the key, so a colour change reuses the renderer. The
  // last key is checked before the map; a renderer stays held until the measurer is destroyed.
  const Key key(style.font, pixel_size_(style.size), style.flags);
  if (last_renderer_ && key == last_key_) return last_renderer_;
  TextRenderer*& r = held_[key];
  if (!r) r = style.font->AddRef(std::get<1>(key), style.flags, false);
  last_key_ = key;
  last_renderer_ = r;
  return r;
}

// Copies text to out, adding '\n' or "-\n" where a line would pass width pixels. Tags are copied
// as they are, so SplitRichText reads the same styles. Returns false on a tag error, leaving out
// partly written.
bool WrapRichText(const std::string& text, const TextParseState& base, float base_size, int width,
                  TextMeasurer* measurer, std::string* out) {
  out->clear();
  TextParseState state = base;
  state.pos = 0;
  int ch = 0;
  // Whether nothing but tags follows the state: a break there would only add an empty line.
  auto at_end = [&](const TextParseState& from) {
    TextParseState probe = from;
    int c = 0;
    return ParseNextCodePoint(text, base_size, &probe, &c) == TextParse::kEnd;
  };
  for (;;) {  // one output line per pass
    const TextParseState line_start = state;
    const size_t z = line_start.pos;
    TextParseState space_break = line_start, hyphen_break = line_start;
    long long sum = 0;
    for (;;) {
      const TextParseState before = state;
      const TextParse r = ParseNextCodePoint(text, base_size, &state, &ch);
      if (r == TextParse::kError) return false;
      if (r == TextParse::kEnd) {
        out->append(text, z, std::string::npos);
        return true;
      }
      if (ch == '\n') {
        out->append(text, z, state.pos - z);
        break;
      }
      // A break at the saved point puts the run of spaces at the start of the next line, where the
      // skip loop below drops it.
      if (ch == ' ') space_break = before;
      TextRenderer* renderer = measurer->Get(state);
      // The hyphen is measured as the line's last character, after the characters summed so far.
      if (sum + renderer->GetCharWidth('-', false, true) <= width) hyphen_break = before;
      // Each code point is tested as if it ended the line, then added with its mid-line width.
      // With width 100, sum 95 and a character 8 wide, the line overflows.
      if (sum + renderer->GetCodePointWidth(ch, sum == 0, true) <= width) {
        sum += renderer->GetCodePointWidth(ch, sum == 0, false);
        continue;
      }
      // The line overflows at ch.
      if (space_break.pos > z) {
        out->append(text, z, space_break.pos - z);
        const size_t newline = out->size();
        out->push_back('\n');
        // The run of spaces goes; tags among them stay, so that no style change is lost.
        state = space_break;
        for (;;) {
          const TextParseState at = state;
          const TextParse skip = ParseNextCodePoint(text, base_size, &state, &ch);
          if (skip == TextParse::kError) return false;
          if (skip == TextParse::kEnd) {
            // Only spaces were left: the break would end the text with a line of nothing.
            out->erase(newline, 1);
            out->append(text, at.pos, std::string::npos);
            return true;
          }
          if (ch != ' ') {
            state = at;
            break;
          }
          // state.pos - 1 is the space's index, since a space is one byte, so only the tag bytes
          // before it are copied.
          out->append(text, at.pos, state.pos - 1 - at.pos);
        }
      } else if (hyphen_break.pos > z) {
        out->append(text, z, hyphen_break.pos - z);
        out->append("-\n");
        state = hyphen_break;
      } else if (before.pos > z) {
        out->append(text, z, before.pos - z);
        out->push_back('\n');
        state = before;
      } else {
        // Not even the first character fits: it gets the line to itself (and ends the text
        // without a break when nothing else follows).
        out->append(text, z, state.pos - z);
        if (at_end(state)) {
          out->append(text, state.pos, std::string::npos);
          return true;
        }
        out->push_back('\n');
      }
      break;
    }
  }
}

bool SplitRichText(const std::string& text, const TextParseState& base, float base_size,
                   std::vector<RichTextLine>* lines) {
  lines->clear();
  TextParseState state = base;
  state.pos = 0;
  RichTextLine line;
  bool line_started = false;
  std::string piece;
  TextParseState piece_style = base;
  for (;;) {
    int ch = 0;
    size_t start = 0;
    const TextParse r = ParseNextCodePoint(text, base_size, &state, &ch, &start);
    if (r == TextParse::kError) {
      lines->clear();
      return false;
    }
    if (!line_started) {
      // Justification is read after the tags before the line's first character. A J tag later in
      // the line takes effect only from the next line.
      line.justify = state.justify;
      line_started = true;
    }
    if (r == TextParse::kEnd || ch == '\n') {
      // An empty line still gets a piece, which gives it its height.
      if (piece.empty()) piece_style = state;
      // The '\n' itself is not stored, so "ab\n" gives a line "ab" followed by an empty line.
      line.pieces.push_back(RichTextLine::Piece{piece, piece_style.GetStyle()});
      lines->push_back(std::move(line));
      line = RichTextLine();
      line_started = false;
      piece.clear();
      if (r == TextParse::kEnd) return true;
      continue;
    }
    // A new piece starts only when the current one has text, so tags with no characters between
    // them make no empty piece.
    if (!piece.empty() && !state.SameStyle(piece_style)) {
      line.pieces.push_back(RichTextLine::Piece{piece, piece_style.GetStyle()});
      piece.clear();
    }
    piece_style = state;
    // Only bytes from start onward are appended, so tags never enter a piece's text.
    piece.append(text, start, state.pos - start);
  }
}
