#include "Brix/BrixFrameWidgets.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "Brix/BrixWindow.h"
#include "Brix/Utils.h"

// ----- Text styles -----

TextStyle kDefaultTextStyle(Color(0, 0, 0, 1), 0.025f, nullptr, 0);

int TextPixelSize(float fraction) {
  BrixWindow* w = window();
  if (!w) return 0;
  // A size from markup or a script can be anything; what no int holds is no text size.
  const double pixels = (double)w->GetHeight() * fraction;
  if (!(pixels > 0)) return 0;
  return pixels < INT_MAX ? (int)pixels : INT_MAX;
}

// ----- Text frames -----

TextFrame::TextFrame(const std::string& text, const TextStyle& style)
    : text_(text), color_(style.color), size_(style.size), font_(style.font), flags_(style.flags) {
  ASSERT(style.font != 0);
}

TextFrame::~TextFrame() {
  if (renderer_) renderer_->Release();
}

std::string TextFrame::GetType() { return "TextFrame"; }

void TextFrame::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  DirtySize();
}

void TextFrame::SetTextSize(float size) {
  size_ = size;
  DirtySize();
}

void TextFrame::RecomputeSize(int, int) {
  // The new renderer is taken before the old one goes, so an unchanged style keeps its atlas.
  TextRenderer* renderer = font_->AddRef(TextPixelSize(size_), flags_);
  if (renderer_) renderer_->Release();
  renderer_ = renderer;
  width_ = renderer_->GetTextWidth(text_, true, true);
  height_ = renderer_->GetAscent() + renderer_->GetDescent() + 1;
}

void TextFrame::Render() const {
  if (renderer_ && !text_.empty()) renderer_->Print(x_, y_, text_, color_);
}

namespace {

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }
int HexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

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
        if (n != 6 && n != 8) return false;
        float c[4] = {0, 0, 0, 1};
        for (size_t k = 0; k < n / 2; ++k) c[k] = (HexValue(text[i + 2 * k]) * 16 + HexValue(text[i + 2 * k + 1])) / 255.0f;
        s->color = Color(c[0], c[1], c[2], c[3]);
        i = run;
        break;
      }
      case 'F': {
        // As many digits as a pointer has here.
        const size_t run = RunEnd(text, i, end, IsLowerHex);
        const size_t n = run - i;
        if (n == 0 || n > 2 * sizeof(void*)) return false;
        uintptr_t address = 0;
        for (size_t k = i; k < run; ++k) address = (address << 4) | (uintptr_t)HexValue(text[k]);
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

// Sums and products of layout offsets and script positions stay inside an int.
int ClampToInt(double v) {
  if (!(v > INT_MIN)) return v != v ? 0 : INT_MIN;
  return v < INT_MAX ? (int)v : INT_MAX;
}

}  // namespace

bool TextParseState::SameStyle(const TextParseState& o) const {
  return color == o.color && size == o.size && font == o.font && flags == o.flags;
}

TextParse ParseNextCharacter(const std::string& text, float base_size, TextParseState* state, unsigned char* ch) {
  const size_t n = text.size();
  while (state->pos < n && text[state->pos] == kTextTag) {
    const size_t close = text.find(kTextTag, state->pos + 1);
    if (close == std::string::npos) return TextParse::kError;
    if (!ReadTag(text, state->pos + 1, close, base_size, state)) return TextParse::kError;
    state->pos = close + 1;
  }
  if (state->pos >= n) return TextParse::kEnd;
  *ch = (unsigned char)text[state->pos++];
  return TextParse::kChar;
}

TextMeasurer::~TextMeasurer() {
  for (const auto& h : held_) h.second->Release();
}

TextRenderer* TextMeasurer::Get(const TextParseState& style) {
  const Key key(style.font, pixel_size_(style.size), style.flags);
  if (last_renderer_ && key == last_key_) return last_renderer_;
  TextRenderer*& r = held_[key];
  if (!r) r = style.font->AddRef(std::get<1>(key), style.flags);
  last_key_ = key;
  last_renderer_ = r;
  return r;
}

bool WrapRichText(const std::string& text, const TextParseState& base, float base_size, int width,
                  TextMeasurer* measurer, std::string* out) {
  out->clear();
  TextParseState state = base;
  state.pos = 0;
  unsigned char ch = 0;
  for (;;) {  // one output line per pass
    const TextParseState line_start = state;
    const size_t z = line_start.pos;
    TextParseState space_break = line_start, hyphen_break = line_start;
    int sum = 0;
    for (;;) {
      const TextParseState before = state;
      const TextParse r = ParseNextCharacter(text, base_size, &state, &ch);
      if (r == TextParse::kError) return false;
      if (r == TextParse::kEnd) {
        out->append(text, z, std::string::npos);
        return true;
      }
      if (ch == '\n') {
        out->append(text, z, state.pos - z);
        break;
      }
      if (ch == ' ') space_break = before;
      TextRenderer* renderer = measurer->Get(state);
      if (sum + renderer->GetCharWidth('-', false, true) <= width) hyphen_break = before;
      if (sum + renderer->GetCharWidth(ch, sum == 0, true) <= width) {
        sum += renderer->GetCharWidth(ch, sum == 0, false);
        continue;
      }
      // The line overflows at ch.
      if (space_break.pos > z) {
        out->append(text, z, space_break.pos - z);
        out->push_back('\n');
        // The run of spaces goes; tags among them stay, so that no style change is lost.
        state = space_break;
        for (;;) {
          const TextParseState at = state;
          const TextParse skip = ParseNextCharacter(text, base_size, &state, &ch);
          if (skip == TextParse::kError) return false;
          if (skip == TextParse::kEnd) return true;
          if (ch != ' ') {
            state = at;
            break;
          }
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
        // Not even the first character fits: it gets the line to itself.
        out->append(text, z, state.pos - z);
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
    unsigned char ch = 0;
    const TextParse r = ParseNextCharacter(text, base_size, &state, &ch);
    if (r == TextParse::kError) {
      lines->clear();
      return false;
    }
    if (!line_started) {
      line.justify = state.justify;
      line_started = true;
    }
    if (r == TextParse::kEnd || ch == '\n') {
      // An empty line still gets a piece, which gives it its height.
      if (piece.empty()) piece_style = state;
      line.pieces.push_back(RichTextLine::Piece{piece, piece_style.GetStyle()});
      lines->push_back(std::move(line));
      line = RichTextLine();
      line_started = false;
      piece.clear();
      if (r == TextParse::kEnd) return true;
      continue;
    }
    if (!piece.empty() && !state.SameStyle(piece_style)) {
      line.pieces.push_back(RichTextLine::Piece{piece, piece_style.GetStyle()});
      piece.clear();
    }
    piece_style = state;
    piece += (char)ch;
  }
}

FancyTextFrame::FancyTextFrame(const std::string& text, const TextStyle& style)
    : FancyTextFrame(text, true, 0.5f, style) {}

FancyTextFrame::FancyTextFrame(const std::string& text, bool word_wrap, float justify, const TextStyle& style)
    : text_(text),
      justify_(justify),
      color_(style.color),
      size_(style.size),
      font_(style.font),
      flags_(style.flags),
      word_wrap_(word_wrap) {
  ASSERT(style.font != 0);
}

std::string FancyTextFrame::GetType() { return "FancyTextFrame"; }

void FancyTextFrame::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  DirtySize();
}

// Pieces come and go only inside layout, which must not dirty the frame it is laying out.
void FancyTextFrame::ClearPieces() {
  IdList<BrixFrame*> old;
  std::swap(old, children_);
  for (ListId id = old.first(); id != 0; id = old.next(id)) {
    old[id]->SetParent(nullptr);
    delete old[id];
  }
  lines_.clear();
}

void FancyTextFrame::RecomputeSize(int rec_width, int rec_height) {
  const TextParseState base(TextStyle(color_, size_, font_, flags_), justify_);
  // The old pieces go only after the new ones hold their renderers, so that an unchanged
  // style keeps its atlas instead of having it rebuilt.
  IdList<BrixFrame*> old_pieces;
  std::swap(old_pieces, children_);
  lines_.clear();
  width_ = height_ = 0;

  std::vector<RichTextLine> lines;
  bool ok;
  {
    TextMeasurer measurer;
    std::string wrapped;
    ok = (!word_wrap_ || WrapRichText(text_, base, size_, rec_width, &measurer, &wrapped)) &&
         SplitRichText(word_wrap_ ? wrapped : text_, base, size_, &lines);
  }
  if (ok) {
    struct Measure {
      int width, ascent;
    };
    std::vector<std::vector<Measure> > measures(lines.size());
    std::vector<int> line_width(lines.size(), 0), line_ascent(lines.size(), 0);
    int max_width = 0;
    lines_.resize(lines.size());
    for (size_t l = 0; l < lines.size(); ++l) {
      const std::vector<RichTextLine::Piece>& pieces = lines[l].pieces;
      for (size_t k = 0; k < pieces.size(); ++k) {
        TextFrame* frame = new TextFrame(pieces[k].text, pieces[k].style);
        const ListId id = children_.push_back(frame);
        frame->SetParent(this);
        frame->UpdateSize(rec_width, rec_height);
        const TextRenderer* r = frame->GetRenderer();
        const int w = r->GetTextWidth(pieces[k].text, k == 0, k + 1 == pieces.size());
        measures[l].push_back(Measure{w, r->GetAscent()});
        line_width[l] += w;
        line_ascent[l] = std::max(line_ascent[l], r->GetAscent());
        lines_[l].push_back(PlacedPiece{id, 0, 0});
      }
      max_width = std::max(max_width, line_width[l]);
    }
    int top = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
      int x = ClampToInt((double)(max_width - line_width[l]) * lines[l].justify);
      int next_top = top;
      for (size_t k = 0; k < lines_[l].size(); ++k) {
        PlacedPiece& p = lines_[l][k];
        p.x = x;
        p.y = line_ascent[l] + top - measures[l][k].ascent;
        x = ClampToInt((double)x + measures[l][k].width);
        next_top = std::max(next_top, p.y + children_[p.id]->GetHeight());
      }
      top = next_top;
    }
    width_ = max_width;
    height_ = top;
  }
  for (ListId id = old_pieces.first(); id != 0; id = old_pieces.next(id)) {
    old_pieces[id]->SetParent(nullptr);
    delete old_pieces[id];
  }
}

void FancyTextFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  BrixFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  for (const std::vector<PlacedPiece>& line : lines_)
    for (const PlacedPiece& p : line)
      children_[p.id]->SetPosition(ClampToInt((double)x + p.x), ClampToInt((double)y + p.y), clip_x1, clip_y1,
                                   clip_x2, clip_y2);
}

// ----- Views and widgets -----

// ----- Sliders and buttons -----

// ----- Menus, prompts and dialogs -----

// ----- Default style -----

void InitDefaultGuiStyle(Font* font) {
  kDefaultTextStyle = TextStyle(Color(0, 0, 0, 1), 0.025f, font, 0);
}

void FreeDefaultGuiStyle() { kDefaultTextStyle.font = nullptr; }
