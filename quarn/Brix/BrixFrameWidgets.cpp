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
  font_->AddUse();
}

TextFrame::~TextFrame() {
  if (renderer_) renderer_->Release();
  font_->ReleaseUse();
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

void TextFrame::SetFont(Font* font) {
  if (!font || font == font_) return;
  font->AddUse();
  font_->ReleaseUse();
  font_ = font;
  DirtySize();
}

void TextFrame::RecomputeSize(int, int) {
  // The new renderer is taken before the old one goes, so an unchanged style keeps its atlas.
  TextRenderer* renderer = font_->AddRef(TextPixelSize(size_), flags_, atlas_at_layout_);
  if (renderer_) renderer_->Release();
  renderer_ = renderer;
  width_ = renderer_->GetTextWidth(text_, true, true);
  ascent_ = renderer_->GetTextAscent(text_);
  height_ = ascent_ + renderer_->GetTextDescent(text_) + 1;
}

void TextFrame::Render() const {
  if (renderer_ && !text_.empty()) renderer_->Print(x_, y_, text_, color_);
}

namespace {

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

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
        for (size_t k = 0; k < n / 2; ++k) c[k] = (DigitValue(text[i + 2 * k]) * 16 + DigitValue(text[i + 2 * k + 1])) / 255.0f;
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

TextParse ParseNextCodePoint(const std::string& text, float base_size, TextParseState* state, int* cp,
                             size_t* start) {
  unsigned char byte = 0;
  const TextParse r = ParseNextCharacter(text, base_size, state, &byte);
  if (r != TextParse::kChar) return r;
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
  const Key key(style.font, pixel_size_(style.size), style.flags);
  if (last_renderer_ && key == last_key_) return last_renderer_;
  TextRenderer*& r = held_[key];
  if (!r) r = style.font->AddRef(std::get<1>(key), style.flags, false);
  last_key_ = key;
  last_renderer_ = r;
  return r;
}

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
      if (ch == ' ') space_break = before;
      TextRenderer* renderer = measurer->Get(state);
      if (sum + renderer->GetCharWidth('-', false, true) <= width) hyphen_break = before;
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
    piece.append(text, start, state.pos - start);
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
  font_->AddUse();
}

FancyTextFrame::~FancyTextFrame() { font_->ReleaseUse(); }

std::string FancyTextFrame::GetType() { return "FancyTextFrame"; }

void FancyTextFrame::SetFont(Font* font) {
  if (!font || font == font_) return;
  font->AddUse();
  font_->ReleaseUse();
  font_ = font;
  DirtySize();
}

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
        frame->SetAtlasAtLayout(false);
        const ListId id = children_.push_back(frame);
        frame->SetParent(this);
        frame->UpdateSize(rec_width, rec_height);
        const TextRenderer* r = frame->GetRenderer();
        const int w = r->GetTextWidth(pieces[k].text, k == 0, k + 1 == pieces.size());
        measures[l].push_back(Measure{w, frame->GetAscent()});
        line_width[l] = ClampToInt((double)line_width[l] + w);
        line_ascent[l] = std::max(line_ascent[l], frame->GetAscent());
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

namespace {

InputBoxView* gDefaultInputBoxView = nullptr;
TextPromptView* gDefaultTextPromptView = nullptr;
WindowView* gDefaultWindowView = nullptr;
MenuView* gDefaultMenuView = nullptr;
DialogView* gDefaultDialogView = nullptr;

void WidgetColor(const Color& c) { GlSetColor(c); }

// The renderer of a style at the current window size (one reference, released by the caller).
TextRenderer* StyleRenderer(const TextStyle& style) {
  return style.font ? style.font->AddRef(TextPixelSize(style.size), style.flags, false) : nullptr;
}

}  // namespace

InputBoxView* GetDefaultInputBoxView() { return gDefaultInputBoxView; }
TextPromptView* GetDefaultTextPromptView() { return gDefaultTextPromptView; }
WindowView* GetDefaultWindowView() { return gDefaultWindowView; }
MenuView* GetDefaultMenuView() { return gDefaultMenuView; }
DialogView* GetDefaultDialogView() { return gDefaultDialogView; }

void DefaultInputBoxView::GetPadding(int* left, int* top, int* right, int* bottom) const {
  *left = *top = *right = *bottom = 1;
}

void DefaultInputBoxView::Render(int x1, int y1, int x2, int y2, const BrixFrame* child) const {
  WidgetColor(border_);
  DrawRectangle(x1, y1, x2, y2);
  if (x1 + 1 <= x2 - 1 && y1 + 1 <= y2 - 1) {
    WidgetColor(background_);
    DrawFilledRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  }
  if (child && child->IsVisible()) child->Render();
}

DefaultTextPromptView::DefaultTextPromptView(Font* font, const Color& selection)
    : style_(Color(0, 0, 0.5f, 1), 0.025f, font, 0), selection_(selection), cursor_(0, 0, 0.75f, 1) {}

void DefaultTextPromptView::GetPadding(int* left, int* top, int* right, int* bottom) const {
  *left = 1;
  *top = *bottom = 0;
  // Room for the cursor drawn after the last character.
  *right = 0;
  if (TextRenderer* r = StyleRenderer(style_)) {
    *right = std::max(0, r->GetCharWidth('|', true, true) - 1);
    r->Release();
  }
}

float DefaultTextPromptView::CursorAlpha(int ms) {
  ms %= 1000;
  if (ms < 0) ms += 1000;
  if (ms <= 400) return 1;
  if (ms <= 500) return (500 - ms) / 100.0f;
  if (ms <= 900) return 0;
  return (ms - 900) / 100.0f;
}

void DefaultTextPromptView::Render(const DummyTextPromptFrame* prompt) const {
  const TextFrame* text = prompt->GetTextFrame();
  int tx = text->GetX(), ty = text->GetY();
  int s = prompt->GetSelectionStart(), e = prompt->GetSelectionEnd();
  if (s != e) {
    WidgetColor(selection_);
    DrawFilledRectangle(tx + prompt->GetBoundaryX(s), ty, tx + prompt->GetBoundaryX(e) - 1,
                        ty + text->GetHeight() - 1);
  }
  text->Render();
  if (prompt->IsCursorShown() && text->GetRenderer()) {
    Color c = cursor_;
    c.a = CursorAlpha(prompt->GetBlinkTime());
    if (c.a > 0) {
      // The bar's ink starts at the boundary; the view's right padding keeps room for it at the end.
      text->GetRenderer()->Print(tx + prompt->GetBoundaryX(prompt->GetCursor()), ty, "|", c);
    }
  }
}

DefaultWindowView::DefaultWindowView(Font* font)
    : light_(0.9f, 0.9f, 0.95f, 1), dark_(0.6f, 0.6f, 0.7f, 1), inside_(0.8f, 0.8f, 0.8f, 1),
      title_style_(Color(0, 0, 0, 1), 0.025f, font, 0) {}

void DefaultWindowView::GetPadding(bool has_title, int title[4], int border[4]) const {
  title[0] = title[1] = has_title ? 2 : 0;
  title[2] = title[3] = 0;
  border[0] = border[1] = border[2] = border[3] = 3;
}

void DefaultWindowView::Render(int x1, int y1, int x2, int y2, const BrixFrame* title,
                               const BrixFrame* content) const {
  int t = title ? title->GetHeight() : 0;
  if (t > 0) {
    // Light at the top and bottom edges, dark a quarter of the way down.
    int mid = y1 + t / 4;
    const float left = (float)x1, right = (float)(x2 + 1);
    const float top = (float)(y1 + 1), middle = (float)mid, bottom = (float)(y1 + t + 1);
    const LayerVertex corners[8] = {
        {left, top, 0, 0, 0, light_.r, light_.g, light_.b, light_.a},
        {right, top, 0, 0, 0, light_.r, light_.g, light_.b, light_.a},
        {right, middle, 0, 0, 0, dark_.r, dark_.g, dark_.b, dark_.a},
        {left, middle, 0, 0, 0, dark_.r, dark_.g, dark_.b, dark_.a},
        {left, middle, 0, 0, 0, dark_.r, dark_.g, dark_.b, dark_.a},
        {right, middle, 0, 0, 0, dark_.r, dark_.g, dark_.b, dark_.a},
        {right, bottom, 0, 0, 0, light_.r, light_.g, light_.b, light_.a},
        {left, bottom, 0, 0, 0, light_.r, light_.g, light_.b, light_.a},
    };
    DrawShadedQuads(corners, 2, light_);
  }
  WidgetColor(dark_);
  DrawRectangle(x1, y1, x2, y2);
  WidgetColor(light_);
  DrawRectangle(x1 + 1, y1 + t + 1, x2 - 1, y2 - 1);
  WidgetColor(dark_);
  DrawRectangle(x1 + 2, y1 + t + 2, x2 - 2, y2 - 2);
  if (x1 + 3 <= x2 - 3 && y1 + t + 3 <= y2 - 3) {
    WidgetColor(inside_);
    DrawFilledRectangle(x1 + 3, y1 + t + 3, x2 - 3, y2 - 3);
  }
  if (title && title->IsVisible()) title->Render();
  if (content && content->IsVisible()) content->Render();
}

// Boxes.

SolidBoxFrame::SolidBoxFrame(BrixFrame* child, const Color& fill, bool has_border, const Color& border)
    : SingleParentFrame(child), has_border_(has_border), fill_(fill), border_(border) {}

std::string SolidBoxFrame::GetType() { return "SolidBoxFrame"; }

void SolidBoxFrame::RecomputeSize(int rec_width, int rec_height) {
  int b = has_border_ ? 2 : 0;
  if (child_) {
    child_->UpdateSize(rec_width - b, rec_height - b);
    width_ = child_->GetWidth() + b;
    height_ = child_->GetHeight() + b;
  } else {
    width_ = rec_width;
    height_ = rec_height;
  }
}

void SolidBoxFrame::SetPosition(int x, int y, int cx1, int cy1, int cx2, int cy2) {
  BrixFrame::SetPosition(x, y, cx1, cy1, cx2, cy2);
  int b = has_border_ ? 1 : 0;
  if (child_) child_->SetPosition(x + b, y + b, cx1, cy1, cx2, cy2);
}

void SolidBoxFrame::Render() const {
  if (width_ <= 0 || height_ <= 0) return;
  WidgetColor(fill_);
  DrawFilledRectangle(x_, y_, x_ + width_ - 1, y_ + height_ - 1);
  if (has_border_) {
    WidgetColor(border_);
    DrawRectangle(x_, y_, x_ + width_ - 1, y_ + height_ - 1);
  }
  SingleParentFrame::Render();
}

HollowBoxFrame::HollowBoxFrame(BrixFrame* child, const Color& border) : SingleParentFrame(child), border_(border) {}

std::string HollowBoxFrame::GetType() { return "HollowBoxFrame"; }

void HollowBoxFrame::RecomputeSize(int rec_width, int rec_height) {
  if (child_) {
    child_->UpdateSize(rec_width - 2, rec_height - 2);
    width_ = child_->GetWidth() + 2;
    height_ = child_->GetHeight() + 2;
  } else {
    width_ = rec_width;
    height_ = rec_height;
  }
}

void HollowBoxFrame::SetPosition(int x, int y, int cx1, int cy1, int cx2, int cy2) {
  BrixFrame::SetPosition(x, y, cx1, cy1, cx2, cy2);
  if (child_) child_->SetPosition(x + 1, y + 1, cx1, cy1, cx2, cy2);
}

void HollowBoxFrame::Render() const {
  if (width_ <= 0 || height_ <= 0) return;
  WidgetColor(border_);
  DrawRectangle(x_, y_, x_ + width_ - 1, y_ + height_ - 1);
  SingleParentFrame::Render();
}

InputBoxFrame::InputBoxFrame(BrixFrame* content, InputBoxView* view)
    : SingleParentFrame(new PaddedFrame(content, 1, 1, 1, 1)), view_(view) {}

std::string InputBoxFrame::GetType() { return "InputBoxFrame"; }

const InputBoxView* InputBoxFrame::View() const { return view_ ? view_ : gDefaultInputBoxView; }

BrixFrame* InputBoxFrame::GetContent() const { return static_cast<PaddedFrame*>(child_)->GetChild(); }

void InputBoxFrame::RecomputeSize(int rec_width, int rec_height) {
  if (const InputBoxView* v = View()) {
    int l, t, r, b;
    v->GetPadding(&l, &t, &r, &b);
    static_cast<PaddedFrame*>(child_)->SetPadding(l, t, r, b);
  }
  SingleParentFrame::RecomputeSize(rec_width, rec_height);
}

void InputBoxFrame::Render() const {
  if (const InputBoxView* v = View()) v->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, child_);
}

// Pictures.

ImageFrame::ImageFrame(Texture* texture, bool owns_texture, const Color& color)
    : texture_(texture), owns_texture_(owns_texture), color_(color) {}

ImageFrame::ImageFrame(Image* image, const Color& color)
    : ImageFrame(new Texture(image, GL_LINEAR, GL_LINEAR), true, color) {}

ImageFrame::ImageFrame(InputStream stream, const Color& color)
    : ImageFrame(Texture::Load(stream, GL_LINEAR, GL_LINEAR), true, color) {}

ImageFrame::ImageFrame(InputStream stream, const Color& key, int tolerance, const Color& color)
    : ImageFrame(Texture::LoadWithColorKey(stream, key, tolerance, GL_LINEAR, GL_LINEAR), true, color) {}

ImageFrame::~ImageFrame() {
  if (owns_texture_) delete texture_;
}

std::string ImageFrame::GetType() { return "ImageFrame"; }

void ImageFrame::RecomputeSize(int rw, int rh) {
  if (!texture_ || texture_->GetWidth() <= 0 || texture_->GetHeight() <= 0) {
    width_ = height_ = 0;
    return;
  }
  double a = (double)texture_->GetWidth() / texture_->GetHeight();
  int h = (int)(rw / a + 0.5);
  if (rh < h) {
    width_ = (int)(a * rh + 0.5);
    height_ = rh;
  } else {
    width_ = rw;
    height_ = h;
  }
}

void ImageFrame::Render() const {
  if (!texture_ || width_ <= 0 || height_ <= 0) return;
  DrawTexturedRectangle(x_, y_, x_ + width_ - 1, y_ + height_ - 1, 0, 0,
                        (float)texture_->GetWidth() / texture_->GetInternalWidth(),
                        (float)texture_->GetHeight() / texture_->GetInternalHeight(), true, texture_, color_);
}

TiledTextureFrame::TiledTextureFrame(Texture* texture, bool owns_texture, const Color& color)
    : texture_(texture), owns_texture_(owns_texture), color_(color) {}

TiledTextureFrame::TiledTextureFrame(Image* image, const Color& color)
    : TiledTextureFrame(new Texture(image, GL_LINEAR, GL_LINEAR), true, color) {}

TiledTextureFrame::TiledTextureFrame(InputStream stream, const Color& color)
    : TiledTextureFrame(Texture::Load(stream, GL_LINEAR, GL_LINEAR), true, color) {}

TiledTextureFrame::TiledTextureFrame(InputStream stream, const Color& key, int tolerance, const Color& color)
    : TiledTextureFrame(Texture::LoadWithColorKey(stream, key, tolerance, GL_LINEAR, GL_LINEAR), true, color) {}

TiledTextureFrame::~TiledTextureFrame() {
  if (owns_texture_) delete texture_;
}

std::string TiledTextureFrame::GetType() { return "TiledTextureFrame"; }

void TiledTextureFrame::Render() const {
  if (!texture_ || width_ <= 0 || height_ <= 0) return;
  int tw = texture_->GetWidth(), th = texture_->GetHeight();
  if (tw <= 0 || th <= 0) return;
  float sw = (float)tw / texture_->GetInternalWidth(), sh = (float)th / texture_->GetInternalHeight();
  // Tiles cut at the right and bottom edges; only those inside the clip rectangle are drawn.
  int x_end = std::min(x_ + width_ - 1, clip_x2_), y_end = std::min(y_ + height_ - 1, clip_y2_);
  int first_col = std::max(0, (clip_x1_ - x_) / tw), first_row = std::max(0, (clip_y1_ - y_) / th);
  for (int ty = y_ + first_row * th; ty <= y_end; ty += th) {
    int y2 = std::min(ty + th - 1, y_ + height_ - 1);
    for (int tx = x_ + first_col * tw; tx <= x_end; tx += tw) {
      int x2 = std::min(tx + tw - 1, x_ + width_ - 1);
      DrawTexturedRectangle(tx, ty, x2, y2, 0, 0, sw * (x2 - tx + 1) / tw, sh * (y2 - ty + 1) / th, true, texture_,
                            color_);
    }
  }
}

FpsFrame::FpsFrame(const TextStyle& style) : SingleParentFrame(new TextFrame("0.00 fps", style)) {}

std::string FpsFrame::GetType() { return "FpsFrame"; }

void FpsFrame::Think(int dt) {
  char text[32];
  snprintf(text, sizeof(text), "%.2f fps", system() ? system()->GetFps() : 0.0f);
  GetText()->SetText(text);  // dirties the size only when the figure changed
  SingleParentFrame::Think(dt);
}

// Windows.

WindowFrame::WindowFrame(const std::string& title, BrixFrame* content, WindowView* view)
    : SingleParentFrame(new PaddedFrame(content, 3, 3, 3, 3)), title_(nullptr), view_(view) {
  if (!title.empty()) {
    const WindowView* v = View();
    TextStyle style = v ? v->GetTitleStyle() : kDefaultTextStyle;
    if (!style.font) style.font = kDefaultTextStyle.font;
    title_ = new PaddedFrame(new TextFrame(title, style), 2, 2, 0, 0);
    title_->SetParent(this);
  }
}

WindowFrame::~WindowFrame() {
  if (title_) {
    title_->SetParent(nullptr);
    delete title_;
  }
}

std::string WindowFrame::GetType() { return "WindowFrame"; }

const WindowView* WindowFrame::View() const { return view_ ? view_ : gDefaultWindowView; }

TextFrame* WindowFrame::GetTitle() const { return title_ ? static_cast<TextFrame*>(title_->GetChild()) : nullptr; }

BrixFrame* WindowFrame::GetContent() const { return static_cast<PaddedFrame*>(child_)->GetChild(); }

void WindowFrame::RecomputeSize(int rec_width, int rec_height) {
  int tp[4] = {2, 2, 0, 0}, bp[4] = {3, 3, 3, 3};
  if (const WindowView* v = View()) v->GetPadding(title_ != nullptr, tp, bp);
  int th = 0, tw = 0;
  if (title_) {
    title_->SetPadding(tp[0], tp[1], tp[2], tp[3]);
    title_->UpdateSize(rec_width, rec_height);
    th = title_->GetHeight();
    tw = title_->GetWidth();
  }
  auto* content = static_cast<PaddedFrame*>(child_);
  content->SetPadding(bp[0], bp[1], bp[2], bp[3]);
  content->UpdateSize(rec_width, rec_height - th);
  width_ = std::max(tw, content->GetWidth());
  height_ = th + content->GetHeight();
}

void WindowFrame::SetPosition(int x, int y, int cx1, int cy1, int cx2, int cy2) {
  BrixFrame::SetPosition(x, y, cx1, cy1, cx2, cy2);
  int th = 0;
  if (title_) {
    title_->SetPosition(x, y, cx1, cy1, cx2, cy2);
    th = title_->GetHeight();
  }
  child_->SetPosition(x, y + th, cx1, cy1, cx2, cy2);
}

void WindowFrame::Render() const {
  if (const WindowView* v = View()) v->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, title_, child_);
}

void WindowFrame::Think(int dt) {
  if (title_) title_->Think(dt);
  SingleParentFrame::Think(dt);
}

void WindowFrame::SetWindow(BrixWindow* window) {
  if (title_ && title_->GetWindow() != window) title_->SetWindow(window);
  SingleParentFrame::SetWindow(window);
}

void WindowFrame::OnWindowResize(int width, int height) {
  if (title_) title_->OnWindowResize(width, height);
  SingleParentFrame::OnWindowResize(width, height);
}

// Buttons with text.

ButtonWidget::ButtonWidget(const std::string& label, ButtonView* view, const TextStyle& style,
                           const std::vector<Key>& hot_keys)
    : FocusFrame(nullptr), label_(new TextFrame(label, style)) {
  SetChild(new ButtonFrame(label_, view, hot_keys));
}

std::string ButtonWidget::GetType() { return "ButtonWidget"; }

ButtonFrame* ButtonWidget::GetButton() const { return static_cast<ButtonFrame*>(child_); }

// ----- Sliders and buttons -----

namespace {

ArrowView* gDefaultArrowView = nullptr;
ButtonView* gDefaultButtonView = nullptr;
SliderView* gDefaultSliderView = nullptr;

// The smaller side of the window the GUI draws in (0 before there is one): views scale their
// bevels and minimum sizes with it.
int GuiWindowMinSide() {
  BrixWindow* w = window();
  return w ? std::min(w->GetWidth(), w->GetHeight()) : 0;
}

void SetColor(const Color& c) { GlSetColor(c); }


// Shadow bands of the given width along the lower and right inside edges of a box, closed
// by triangles at the top-right and bottom-left corners so the bevel looks diagonal there.
void DrawShadowBands(int x1, int y1, int x2, int y2, int band) {
  if (band <= 0 || x2 < x1 || y2 < y1) return;
  band = std::min(band, std::min(x2 - x1 + 1, y2 - y1 + 1));
  DrawFilledRectangle(x2 - band + 1, y1 + band, x2, y2);
  DrawFilledRectangle(x1 + band, y2 - band + 1, x2, y2);
  DrawTriangle(x2 + 1, y1, x2 + 1, y1 + band, x2 - band + 1, y1 + band);
  DrawTriangle(x1, y2 + 1, x1 + band, y2 - band + 1, x1 + band, y2 + 1);
}

bool IsPressType(int type) { return type == KeyEvent::Press || type == KeyEvent::DoublePress; }
bool IsPressOrRepeatType(int type) { return IsPressType(type) || type == KeyEvent::RepeatPress; }

bool ContainsAny(const KeyEvent& event, const std::vector<Key>& keys) {
  for (const Key& k : keys)
    if (event.Contains(k)) return true;
  return false;
}

}  // namespace

ArrowView* GetDefaultArrowView() { return gDefaultArrowView; }
ButtonView* GetDefaultButtonView() { return gDefaultButtonView; }
SliderView* GetDefaultSliderView() { return gDefaultSliderView; }

void CreateDefaultSliderAndButtonViews() {
  FreeDefaultSliderAndButtonViews();
  gDefaultArrowView = new DefaultArrowView();
  gDefaultButtonView = new DefaultButtonView();
  gDefaultSliderView = new DefaultSliderView(gDefaultArrowView, gDefaultButtonView);
}

void FreeDefaultSliderAndButtonViews() {
  delete gDefaultSliderView;
  delete gDefaultButtonView;
  delete gDefaultArrowView;
  gDefaultSliderView = nullptr;
  gDefaultButtonView = nullptr;
  gDefaultArrowView = nullptr;
}

// ----- Arrows -----

void DefaultArrowView::GetSize(int* width, int* height) const {
  int side = std::min(*width, *height);
  *width = *height = side;
}

bool DefaultArrowView::GetTriangle(int x1, int y1, int x2, int y2, int direction, float c[6]) {
  float cx = (x1 + x2 + 1) * 0.5f, cy = (y1 + y2 + 1) * 0.5f;
  float e = (float)int((x2 - x1 + 1) * 0.35f + 0.5f);
  switch (direction) {
    case kUp: {
      const float v[6] = {cx, cy - e, cx + e, cy + e, cx - e, cy + e};
      std::copy(v, v + 6, c);
      return true;
    }
    case kRight: {
      const float v[6] = {cx + e, cy, cx - e, cy + e, cx - e, cy - e};
      std::copy(v, v + 6, c);
      return true;
    }
    case kDown: {
      const float v[6] = {cx, cy + e, cx - e, cy - e, cx + e, cy - e};
      std::copy(v, v + 6, c);
      return true;
    }
    case kLeft: {
      const float v[6] = {cx - e, cy, cx + e, cy - e, cx + e, cy + e};
      std::copy(v, v + 6, c);
      return true;
    }
    default:
      return false;
  }
}

void DefaultArrowView::Render(int x1, int y1, int x2, int y2, int direction) const {
  float c[6];
  if (!GetTriangle(x1, y1, x2, y2, direction, c)) return;
  SetColor(color_);
  DrawTriangle(c[0], c[1], c[2], c[3], c[4], c[5]);
}

ArrowFrame::ArrowFrame(int direction, ArrowView* view) : direction_(direction), view_(view) {}

std::string ArrowFrame::GetType() { return "ArrowFrame"; }

const ArrowView* ArrowFrame::View() const { return view_ ? view_ : gDefaultArrowView; }

void ArrowFrame::RecomputeSize(int rec_width, int rec_height) {
  width_ = rec_width;
  height_ = rec_height;
  if (View()) View()->GetSize(&width_, &height_);
}

void ArrowFrame::Render() const {
  if (View()) View()->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, direction_);
}

// ----- Buttons -----

DefaultButtonView::DefaultButtonView()
    : size_fraction_(0.003f), border_(0.2f, 0.2f, 0.2f, 1), highlight_(1, 1, 1, 1), shadow_(0.5f, 0.5f, 0.5f, 1),
      face_(0.9f, 0.9f, 0.9f, 1), pressed_face_(0.75f, 0.75f, 0.77f, 1), focus_(0, 0, 1, 1) {}

void DefaultButtonView::GetPadding(bool is_down, int* left, int* top, int* right, int* bottom) const {
  int s = BevelSize(GuiWindowMinSide());
  int d = is_down ? 1 : 0;
  *left = *top = s + d + 1;
  *right = *bottom = s - d + 2;
}

void DefaultButtonView::Render(int x1, int y1, int x2, int y2, bool is_down, bool is_primary_focus,
                               const BrixFrame* label) const {
  int left, top, right, bottom;
  GetPadding(is_down, &left, &top, &right, &bottom);
  SetColor(border_);
  DrawRectangle(x1, y1, x2, y2);
  if (is_down) {
    SetColor(shadow_);
    DrawFilledRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    SetColor(pressed_face_);
  } else {
    SetColor(highlight_);
    DrawFilledRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    SetColor(shadow_);
    DrawShadowBands(x1 + 1, y1 + 1, x2 - 1, y2 - 1, bottom - 1);
    SetColor(face_);
  }
  int fx1 = x1 + left, fy1 = y1 + top, fx2 = x2 - right, fy2 = y2 - bottom;
  if (fx1 <= fx2 && fy1 <= fy2) DrawFilledRectangle(fx1, fy1, fx2, fy2);
  if (label && label->IsVisible()) label->Render();
  if (is_primary_focus) {
    SetColor(focus_);
    DrawRectangle(x1, y1, x2, y2);
    GlSetDottedLines(true);
    DrawRectangle(fx1 - 1, fy1 - 1, fx2 + 1, fy2 + 1);
    GlSetDottedLines(false);
  }
}

DummyButtonFrame::DummyButtonFrame(BrixFrame* label, ButtonView* view)
    : SingleParentFrame(new PaddedFrame(label, 0, 0, 0, 0)), view_(view) {
  UpdatePadding();
}

std::string DummyButtonFrame::GetType() { return "DummyButtonFrame"; }

const ButtonView* DummyButtonFrame::View() const { return view_ ? view_ : gDefaultButtonView; }

void DummyButtonFrame::UpdatePadding() {
  int left = 0, top = 0, right = 0, bottom = 0;
  if (View()) View()->GetPadding(is_down_, &left, &top, &right, &bottom);
  GetPadded()->SetPadding(left, top, right, bottom);
}

void DummyButtonFrame::SetIsDown(bool is_down) {
  if (is_down == is_down_) return;
  is_down_ = is_down;
  UpdatePadding();
}

// The paddings follow the window's size, so they are asked for again at every layout.
void DummyButtonFrame::RecomputeSize(int rec_width, int rec_height) {
  UpdatePadding();
  SingleParentFrame::RecomputeSize(rec_width, rec_height);
}

void DummyButtonFrame::Render() const {
  if (View())
    View()->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, is_down_, IsPrimaryFocus(), child_);
  else
    SingleParentFrame::Render();
}

ButtonFrame::ButtonFrame(BrixFrame* label, ButtonView* view, const std::vector<Key>& hot_keys)
    : SingleParentFrame(new DummyButtonFrame(label, view)) {
  SetHotKeys(hot_keys);
}

std::string ButtonFrame::GetType() { return "ButtonFrame"; }

void ButtonFrame::SetHotKeys(const std::vector<Key>& hot_keys) {
  hot_keys_ = hot_keys;
  hot_key_down_.assign(hot_keys.size(), false);
}

bool ButtonFrame::MouseInside() {
  if (!window_ || !window_->input()) return false;
  return IsPointVisible(window_->input()->GetMouseX(), window_->input()->GetMouseY());
}

void ButtonFrame::SetState(int state) {
  if (state == state_) return;
  bool was_down = state_ == kDown;
  state_ = state;
  if (state == kDown && !was_down) {
    GetFace()->SetIsDown(true);
  } else if (was_down && state != kDown) {
    GetFace()->SetIsDown(false);
    hold_time_ = 0;
    // Brings the button back into view when it is released inside a scrolled frame.
    if (IsInFocus()) NewRelativePing(0, 0, 1, 1, false);
  }
}

bool ButtonFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  int type = event.type;
  if (type < KeyEvent::Nothing || type > KeyEvent::DoublePress) ASSERT(false);
  bool handled = false, pressing = false;

  bool hot_down = false;
  for (size_t i = 0; i < hot_keys_.size(); i++) {
    if (event.Contains(hot_keys_[i])) {
      if (IsPressOrRepeatType(type)) {
        hot_key_down_[i] = true;
        pressing = handled = true;
      } else if (type == KeyEvent::Release) {
        hot_key_down_[i] = false;
        handled = true;
      }
    }
    hot_down = hot_down || hot_key_down_[i];
  }

  if (event.Contains(kGuiKeyConfirm) && IsPrimaryFocus()) {
    if (IsPressType(type)) {
      confirm_down_ = true;
      pressing = handled = true;
    } else if (type == KeyEvent::RepeatPress && confirm_down_) {
      pressing = handled = true;
    } else if (type == KeyEvent::Release && confirm_down_) {
      confirm_down_ = false;
      handled = true;
    }
  }

  bool inside = MouseInside();
  if (event.Contains(kGuiKeyPrimaryClick)) {
    if (type == KeyEvent::Release && mouse_down_) {
      mouse_down_ = false;
      handled = true;
    } else if (IsPressType(type) && inside) {
      mouse_down_ = true;
      pressing = handled = true;
    } else if (type == KeyEvent::RepeatPress && mouse_down_ && inside) {
      pressing = handled = true;
    }
  }

  int state;
  if (hot_down || confirm_down_)
    state = kDown;
  else if (inside)
    state = mouse_down_ ? kDown : kHover;
  else
    state = mouse_down_ ? kDownOutside : kUp;
  SetState(state);

  if (pressing && state_ == kDown) {
    was_active_ = true;
    if (IsPressType(type)) was_pressed_ = true;
    OnActivated(type);
  }
  if (SingleParentFrame::OnKeyEvent(event, gained_focus)) handled = true;
  return handled;
}

void ButtonFrame::Think(int dt) {
  was_pressed_ = was_active_ = false;
  hold_time_ = state_ == kDown ? hold_time_ + dt : 0;
  SingleParentFrame::Think(dt);
}

void ButtonFrame::OnFocusChange() {
  if (IsInFocus()) return;
  confirm_down_ = mouse_down_ = false;
  hot_key_down_.assign(hot_keys_.size(), false);
  SetState(kUp);
}

// ----- Sliders -----

DefaultSliderView::DefaultSliderView(ArrowView* arrow_view, ButtonView* button_view)
    : arrow_view_(arrow_view), button_view_(button_view), min_tab_fraction_(0.03f), bevel_fraction_(0.003f),
      track_(0.7f, 0.7f, 0.7f, 1), track_edge_(0.2f, 0.2f, 0.2f, 1), tab_outline_(0.2f, 0.2f, 0.2f, 1),
      tab_inner_(1, 1, 1, 1), tab_shadow_(0.5f, 0.5f, 0.5f, 1), tab_face_(0.9f, 0.9f, 0.9f, 1) {}

int DefaultSliderView::GetMinTabLength() const {
  return std::max(2, int(min_tab_fraction_ * GuiWindowMinSide()));
}

// As thick as a line of default text, and never too thin to hit.
int DefaultSliderView::GetThickness() const { return std::max(9, int(0.025f * GuiWindowMinSide())); }

void DefaultSliderView::Render(const DummySliderFrame* slider) const {
  int tx1, ty1, tx2, ty2;
  slider->GetTrackRect(&tx1, &ty1, &tx2, &ty2);
  if (tx2 < tx1 || ty2 < ty1) return;
  SetColor(track_);
  DrawFilledRectangle(tx1, ty1, tx2, ty2);
  SetColor(track_edge_);
  if (slider->IsHorizontal()) {
    DrawLine(tx1, ty1, tx2, ty1);
    DrawLine(tx1, ty2, tx2, ty2);
  } else {
    DrawLine(tx1, ty1, tx1, ty2);
    DrawLine(tx2, ty1, tx2, ty2);
  }
  int x1, y1, x2, y2;
  slider->GetTabRect(&x1, &y1, &x2, &y2);
  if (x2 < x1 || y2 < y1) return;
  int bevel = int(bevel_fraction_ * GuiWindowMinSide()) + 2;
  bevel = std::min(bevel, std::min(x2 - x1 + 1, y2 - y1 + 1) / 2);
  SetColor(tab_outline_);
  DrawRectangle(x1, y1, x2, y2);
  SetColor(tab_inner_);
  if (x1 + 1 <= x2 - 1 && y1 + 1 <= y2 - 1) DrawFilledRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  SetColor(tab_shadow_);
  DrawShadowBands(x1 + 1, y1 + 1, x2 - 1, y2 - 1, bevel - 1);
  SetColor(tab_face_);
  if (x1 + bevel <= x2 - bevel && y1 + bevel <= y2 - bevel)
    DrawFilledRectangle(x1 + bevel, y1 + bevel, x2 - bevel, y2 - bevel);
}

SliderButtonFrame::SliderButtonFrame(DummySliderFrame* slider, int direction, SliderView* view)
    : ButtonFrame(new ArrowFrame(direction, view ? view->GetArrowView() : nullptr),
                  view ? view->GetButtonView() : nullptr),
      slider_(slider), direction_(direction) {}

std::string SliderButtonFrame::GetType() { return "SliderButtonFrame"; }

void SliderButtonFrame::OnActivated(int) {
  slider_->Step(direction_ == ArrowView::kUp || direction_ == ArrowView::kLeft ? -1 : 1);
}

DummySliderFrame::DummySliderFrame(bool is_horizontal, SliderView* view) : is_horizontal_(is_horizontal), view_(view) {
  buttons_[0] = new SliderButtonFrame(this, is_horizontal ? ArrowView::kLeft : ArrowView::kUp, view);
  buttons_[1] = new SliderButtonFrame(this, is_horizontal ? ArrowView::kRight : ArrowView::kDown, view);
  AddChild(buttons_[0]);
  AddChild(buttons_[1]);
}

std::string DummySliderFrame::GetType() { return "DummySliderFrame"; }

const SliderView* DummySliderFrame::View() const { return view_ ? view_ : gDefaultSliderView; }

void DummySliderFrame::RecomputeSize(int rec_width, int rec_height) {
  int thickness = View() ? View()->GetThickness() : 0;
  int length = is_horizontal_ ? rec_width : rec_height;
  int buttons_length = 0;
  for (SliderButtonFrame* b : buttons_) {
    if (is_horizontal_)
      b->UpdateSize(length / 2, thickness);
    else
      b->UpdateSize(thickness, length / 2);
    buttons_length += is_horizontal_ ? b->GetWidth() : b->GetHeight();
    thickness = std::max(thickness, is_horizontal_ ? b->GetHeight() : b->GetWidth());
  }
  length = std::max(length, buttons_length);
  track_length_ = length - buttons_length;
  width_ = is_horizontal_ ? length : thickness;
  height_ = is_horizontal_ ? thickness : length;
  UpdateTab();
}

void DummySliderFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  BrixFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  buttons_[0]->SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  if (is_horizontal_)
    buttons_[1]->SetPosition(x + width_ - buttons_[1]->GetWidth(), y, clip_x1, clip_y1, clip_x2, clip_y2);
  else
    buttons_[1]->SetPosition(x, y + height_ - buttons_[1]->GetHeight(), clip_x1, clip_y1, clip_x2, clip_y2);
}

void DummySliderFrame::Render() const {
  if (View()) View()->Render(this);
  MultiParentFrame::Render();
}

void DummySliderFrame::UpdateTab() {
  if (tab_size_ >= total_size_)
    tab_length_ = track_length_;
  else
    tab_length_ = std::max(View() ? View()->GetMinTabLength() : 2,
                           int((int64_t)tab_size_ * (track_length_ - 1) / total_size_));
  tab_length_ = std::max(0, std::min(tab_length_, track_length_));
  tab_position_ = std::max(0, std::min(tab_position_, GetMaxPosition()));
}

void DummySliderFrame::SetTabPosition(int position) {
  tab_position_ = std::max(0, std::min(position, GetMaxPosition()));
}

void DummySliderFrame::SetTabSize(int tab_size) {
  tab_size_ = std::max(0, tab_size);
  UpdateTab();
}

void DummySliderFrame::SetTotalSize(int total_size) {
  total_size_ = std::max(0, total_size);
  UpdateTab();
}

void DummySliderFrame::Step(int sign) { SetTabPosition(tab_position_ + sign * ((tab_size_ + 9) / 10)); }

int DummySliderFrame::TabOffsetOf(int position) const {
  if (tab_size_ >= total_size_) return 0;
  return int((int64_t)position * (track_length_ - tab_length_) / (total_size_ - tab_size_));
}

int DummySliderFrame::PositionForOffset(int offset) const {
  int range = GetMaxPosition(), free = track_length_ - tab_length_;
  if (range <= 0) return 0;
  if (free <= 0) return tab_position_;
  offset = std::max(0, std::min(offset, free));
  // Offsets are floor(p * free / range); the largest p that stays at or below the offset.
  int p = int(((int64_t)(offset + 1) * range - 1) / free);
  p = std::max(0, std::min(p, range));
  while (p < range && TabOffsetOf(p + 1) <= offset) p++;
  while (p > 0 && TabOffsetOf(p) > offset) p--;
  return p;
}

int DummySliderFrame::GetTrackStart() const {
  return is_horizontal_ ? x_ + buttons_[0]->GetWidth() : y_ + buttons_[0]->GetHeight();
}

void DummySliderFrame::GetTrackRect(int* x1, int* y1, int* x2, int* y2) const {
  int start = GetTrackStart();
  if (is_horizontal_) {
    *x1 = start;
    *x2 = start + track_length_ - 1;
    *y1 = y_;
    *y2 = y_ + height_ - 1;
  } else {
    *y1 = start;
    *y2 = start + track_length_ - 1;
    *x1 = x_;
    *x2 = x_ + width_ - 1;
  }
}

void DummySliderFrame::GetTabRect(int* x1, int* y1, int* x2, int* y2) const {
  int start = GetTrackStart() + GetTabOffset();
  GetTrackRect(x1, y1, x2, y2);
  if (is_horizontal_) {
    *x1 = start;
    *x2 = start + tab_length_ - 1;
  } else {
    *y1 = start;
    *y2 = start + tab_length_ - 1;
  }
}

SliderFrame::SliderFrame(bool is_horizontal, SliderView* view, const std::vector<Key>& decrement_keys,
                         const std::vector<Key>& increment_keys)
    : SingleParentFrame(new DummySliderFrame(is_horizontal, view)), decrement_keys_(decrement_keys),
      increment_keys_(increment_keys) {
  if (decrement_keys_.empty()) decrement_keys_ = {is_horizontal ? kGuiKeyLeft : kGuiKeyUp};
  if (increment_keys_.empty()) increment_keys_ = {is_horizontal ? kGuiKeyRight : kGuiKeyDown};
}

std::string SliderFrame::GetType() { return "SliderFrame"; }

void SliderFrame::LargeStep(int sign) {
  SetTabPosition(GetTabPosition() + sign * ((GetTabSize() * 9 + 9) / 10));
}

bool SliderFrame::GetMouse(int* x, int* y) const {
  if (!window_ || !window_->input()) return false;
  *x = window_->input()->GetMouseX();
  *y = window_->input()->GetMouseY();
  return true;
}

void SliderFrame::PageTowardMouse() {
  int mx, my, x1, y1, x2, y2;
  if (!GetMouse(&mx, &my)) return;
  Slider()->GetTabRect(&x1, &y1, &x2, &y2);
  bool horizontal = Slider()->IsHorizontal();
  int along = horizontal ? mx : my, start = horizontal ? x1 : y1, end = horizontal ? x2 : y2;
  if (along < start)
    LargeStep(-1);
  else if (along > end)
    LargeStep(1);
}

void SliderFrame::FollowMouse() {
  int mx, my;
  if (!GetMouse(&mx, &my)) return;
  if (mx == last_mouse_x_ && my == last_mouse_y_) return;
  last_mouse_x_ = mx;
  last_mouse_y_ = my;
  int along = Slider()->IsHorizontal() ? mx : my;
  SetTabPosition(Slider()->PositionForOffset(along - grab_offset_ - Slider()->GetTrackStart()));
}

bool SliderFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  int type = event.type;
  bool handled = false;
  if (IsPressOrRepeatType(type)) {
    if (ContainsAny(event, decrement_keys_)) {
      LargeStep(-1);
      handled = true;
    } else if (ContainsAny(event, increment_keys_)) {
      LargeStep(1);
      handled = true;
    }
  }
  if (event.Contains(kGuiKeyPrimaryClick)) {
    int mx, my;
    if (type == KeyEvent::Release) {
      // The mouse may have moved since the last step: the drag ends where it was let go.
      if (drag_mode_ == kDragging) FollowMouse();
      if (drag_mode_ != kNoDrag) handled = true;
      drag_mode_ = kNoDrag;
    } else if (IsPressType(type) && GetMouse(&mx, &my) && IsPointVisible(mx, my)) {
      int x1, y1, x2, y2;
      Slider()->GetTrackRect(&x1, &y1, &x2, &y2);
      if (mx >= x1 && mx <= x2 && my >= y1 && my <= y2) {
        Slider()->GetTabRect(&x1, &y1, &x2, &y2);
        if (mx >= x1 && mx <= x2 && my >= y1 && my <= y2) {
          drag_mode_ = kDragging;
          grab_offset_ = Slider()->IsHorizontal() ? mx - x1 : my - y1;
          last_mouse_x_ = mx;
          last_mouse_y_ = my;
        } else {
          drag_mode_ = kPaging;
          PageTowardMouse();
        }
        handled = true;
      }
    } else if (type == KeyEvent::RepeatPress && drag_mode_ == kPaging) {
      PageTowardMouse();
      handled = true;
    }
  }
  if (drag_mode_ == kDragging) FollowMouse();
  if (SingleParentFrame::OnKeyEvent(event, gained_focus)) handled = true;
  return handled;
}

void SliderFrame::Think(int dt) {
  if (drag_mode_ == kDragging) FollowMouse();
  SingleParentFrame::Think(dt);
}

void SliderFrame::OnFocusChange() {
  if (!IsInFocus()) drag_mode_ = kNoDrag;
}


// ----- Menus, prompts and dialogs -----

namespace {

Input* FrameInput(const BrixFrame* frame) {
  BrixWindow* w = frame->GetWindow();
  return w ? w->input() : input();
}

bool IsAnyPress(int type) {
  return type == KeyEvent::Press || type == KeyEvent::RepeatPress || type == KeyEvent::DoublePress;
}

bool IsFirstPress(int type) { return type == KeyEvent::Press || type == KeyEvent::DoublePress; }

// The printable character (32 ... 126) typed by the event's keyboard keys, or 0.
char TypedCharacter(const KeyEvent& event, Input* in) {
  if (!in || !IsAnyPress(event.type)) return 0;
  for (const Key& k : event.keys) {
    char c = in->GetAsciiValue(k);
    if (c >= 32 && c <= 126) return c;
  }
  return 0;
}

TextStyle PromptStyle(TextPromptView* view) {
  TextPromptView* v = view ? view : gDefaultTextPromptView;
  TextStyle style = v ? v->GetTextStyle() : kDefaultTextStyle;
  if (!style.font) style.font = kDefaultTextStyle.font;
  return style;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++)
    if (tolower((unsigned char)text[i]) != tolower((unsigned char)prefix[i])) return false;
  return true;
}

std::string IntText(int value) {
  char text[16];
  snprintf(text, sizeof(text), "%d", value);
  return text;
}

}  // namespace

// Text prompts.

DummyTextPromptFrame::DummyTextPromptFrame(const std::string& text, const TextStyle& style, TextPromptView* view)
    : SingleParentFrame(new TextFrame(text, style)), view_(view) {
  cursor_ = sel_start_ = sel_end_ = (int)text.size();
}

std::string DummyTextPromptFrame::GetType() { return "DummyTextPromptFrame"; }

const TextPromptView* DummyTextPromptFrame::View() const { return view_ ? view_ : gDefaultTextPromptView; }

void DummyTextPromptFrame::RecomputeSize(int rec_width, int rec_height) {
  int l = 0, t = 0, r = 0, b = 0;
  if (const TextPromptView* v = View()) v->GetPadding(&l, &t, &r, &b);
  pad_left_ = l;
  pad_top_ = t;
  child_->UpdateSize(rec_width - l - r, rec_height - t - b);
  width_ = child_->GetWidth() + l + r;
  height_ = child_->GetHeight() + t + b;
}

void DummyTextPromptFrame::SetPosition(int x, int y, int cx1, int cy1, int cx2, int cy2) {
  BrixFrame::SetPosition(x, y, cx1, cy1, cx2, cy2);
  child_->SetPosition(x + pad_left_, y + pad_top_, cx1, cy1, cx2, cy2);
}

void DummyTextPromptFrame::Render() const {
  if (const TextPromptView* v = View()) {
    v->Render(this);
  } else {
    SingleParentFrame::Render();
  }
}

void DummyTextPromptFrame::Think(int dt) {
  blink_ms_ = (blink_ms_ + std::max(dt, 0)) % 1000;
  SingleParentFrame::Think(dt);
}

void DummyTextPromptFrame::SetState(const std::string& text, int cursor, int sel_start, int sel_end) {
  GetTextFrame()->SetText(text);
  cursor_ = cursor;
  sel_start_ = sel_start;
  sel_end_ = sel_end;
  blink_ms_ = 0;  // the cursor shows at once after every edit or move
}

void DummyTextPromptFrame::UpdateBoundaries() const {
  const TextRenderer* r = GetTextFrame()->GetRenderer();
  const std::string& text = GetText();
  if (r == boundaries_renderer_ && text == boundaries_text_ && boundaries_.size() == text.size() + 1) return;
  boundaries_renderer_ = r;
  boundaries_text_ = text;
  boundaries_.assign(text.size() + 1, 0);
  // Indexed by byte: the bytes inside a character share the boundary before it, so that no
  // position inside a character is ever nearer than its start.
  const size_t n = text.size();
  long long x = 0;
  for (size_t pos = 0; pos < n;) {
    const size_t start = pos;
    const int cp = DecodeUtf8(text, &pos);
    if (r) x += r->GetCodePointWidth(cp, start == 0, pos == n);
    const int at = (int)std::min<long long>(x, INT_MAX);
    for (size_t k = start + 1; k < pos; ++k) boundaries_[k] = boundaries_[start];
    boundaries_[pos] = at;
  }
}

int DummyTextPromptFrame::GetBoundaryX(int i) const {
  UpdateBoundaries();
  i = std::max(0, std::min(i, (int)boundaries_.size() - 1));
  return boundaries_[i];
}

int DummyTextPromptFrame::BoundaryAt(int window_x) const {
  UpdateBoundaries();
  int rel = window_x - GetTextFrame()->GetX();
  int n = (int)boundaries_.size() - 1;
  // At or past the last boundary is the end even when the last characters have no width.
  if (rel >= boundaries_[n]) return n;
  if (rel <= 0) return 0;
  // The boundaries only grow: find the first at or right of the point, then take the nearer.
  int i = (int)(std::lower_bound(boundaries_.begin(), boundaries_.end(), rel) - boundaries_.begin());
  if (i > 0 && rel - boundaries_[i - 1] < boundaries_[i] - rel) i--;
  return (int)CharBoundaryAtOrBefore(GetText(), i);
}

void BaseTextPromptFrame::CharacterPing::GetCoords(int* x1, int* y1, int* x2, int* y2) {
  auto* d = static_cast<DummyTextPromptFrame*>(frame_);
  int n = (int)d->GetText().size();
  int i = std::max(0, std::min(index_, n));
  int base = d->GetTextFrame()->GetX() - d->GetX();
  *x1 = base + d->GetBoundaryX(i);
  // The cursor after the last character still needs the room of the bar.
  *x2 = i < n ? base + d->GetBoundaryX((int)NextCharBoundary(d->GetText(), i)) - 1
              : std::min(d->GetWidth() - 1, *x1 + 1);
  if (*x2 < *x1) *x2 = *x1;
  *y1 = 0;
  *y2 = std::max(0, d->GetHeight() - 1);
}

BaseTextPromptFrame::BaseTextPromptFrame(const std::string& text, const TextStyle& style, TextPromptView* view)
    : SingleParentFrame(new DummyTextPromptFrame(text, style, view)) {
  anchor_ = (int)text.size();
}

std::string BaseTextPromptFrame::GetType() { return "BaseTextPromptFrame"; }

void BaseTextPromptFrame::Edit(const std::string& text, int cursor, int anchor) {
  int n = (int)text.size();
  // Positions are byte offsets, always at a character's start (or the end).
  cursor = (int)CharBoundaryAtOrBefore(text, std::max(0, std::min(cursor, n)));
  anchor_ = (int)CharBoundaryAtOrBefore(text, std::max(0, std::min(anchor, n)));
  Dummy()->SetState(text, cursor, std::min(cursor, anchor_), std::max(cursor, anchor_));
}

void BaseTextPromptFrame::Changed() { AddPing(new CharacterPing(Dummy(), GetCursor())); }

void BaseTextPromptFrame::SetText(const std::string& text) {
  Edit(text, (int)text.size(), (int)text.size());
}

void BaseTextPromptFrame::Select(int start, int end) { Edit(GetText(), end, start); }

void BaseTextPromptFrame::MoveCursor(int position, bool extend) {
  Edit(GetText(), position, extend ? anchor_ : position);
  Changed();
}

bool BaseTextPromptFrame::OnKeyEvent(const KeyEvent& event, bool) {
  Input* in = FrameInput(this);
  int mx = in ? in->GetMouseX() : 0, my = in ? in->GetMouseY() : 0;
  if (event.Contains(kGuiKeyPrimaryClick)) {
    if (event.type == KeyEvent::Release) {
      bool was = dragging_;
      dragging_ = false;
      return was;
    }
    if (IsFirstPress(event.type) && in && IsPointVisible(mx, my)) {
      MoveCursor(Dummy()->BoundaryAt(mx), in->IsKeyDownNow(kKeyEitherShift));
      dragging_ = true;
      return true;
    }
  }
  if (dragging_ && in) {
    if (!in->IsKeyDownNow(kGuiKeyPrimaryClick)) {
      dragging_ = false;
    } else {
      int b = Dummy()->BoundaryAt(mx);
      if (b != GetCursor()) MoveCursor(b, true);
    }
  }
  if (!event.text.empty()) {
    InsertText(event.text);
    return true;
  }
  if (!IsAnyPress(event.type)) return false;
  bool shift = in && in->IsKeyDownNow(kKeyEitherShift);
  const std::string& text = GetText();
  int s = GetSelectionStart(), e = GetSelectionEnd(), cursor = GetCursor(), n = (int)text.size();
  for (const Key& k : event.keys) {
    if (k.device != kDeviceKeyboard) continue;
    switch (k.index) {
      case kKeyBackspace:
      case kKeyDelete: {
        if (s == e) {
          if (k.index == kKeyBackspace && s > 0) s = (int)PrevCharBoundary(text, s);
          else if (k.index == kKeyDelete && e < n) e = (int)NextCharBoundary(text, e);
        }
        if (s != e) {
          std::string t = text;
          t.erase(s, e - s);
          Edit(t, s, s);
        }
        Changed();
        return true;
      }
      case kKeyLeft:
        MoveCursor(!shift && s != e ? s : (int)PrevCharBoundary(text, cursor), shift);
        return true;
      case kKeyRight:
        MoveCursor(!shift && s != e ? e : (int)NextCharBoundary(text, cursor), shift);
        return true;
      case kKeyHome:
        MoveCursor(0, shift);
        return true;
      case kKeyEnd:
        MoveCursor(n, shift);
        return true;
      default:
        break;
    }
  }
  char c = TypedCharacter(event, in);
  if (!c) return false;
  // Typing belongs to the prompt even when the character is refused, or when it comes as text.
  if (!in->IsTextInputOn()) Insert(std::string(1, c));
  return true;
}

void BaseTextPromptFrame::Insert(const std::string& character) {
  int s = GetSelectionStart(), e = GetSelectionEnd();
  if (!CanInsertCharacter(character, s != e)) return;
  std::string t = GetText();
  t.replace(s, e - s, character);
  const int after = s + (int)character.size();
  Edit(t, after, after);
  Reformat();
  Changed();
}

bool BaseTextPromptFrame::CanInsertCharacter(const std::string& character, bool replacing) {
  return character.size() == 1 && CanInsert(character[0], replacing);
}

void BaseTextPromptFrame::InsertText(const std::string& text) {
  // Whole characters only: a byte that starts no valid character is dropped on its own.
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    if (DecodeUtf8(text, &pos) == kInvalidByte) continue;
    Insert(text.substr(start, pos - start));
  }
}

namespace {
// The first n characters of UTF-8 text.
std::string FirstChars(const std::string& text, int n) {
  size_t pos = 0;
  for (int i = 0; i < n && pos < text.size(); ++i) pos = NextCharBoundary(text, pos);
  return text.substr(0, pos);
}
}  // namespace

StringPromptFrame::StringPromptFrame(const std::string& text, int max_length, const TextStyle& style,
                                     TextPromptView* view)
    : BaseTextPromptFrame(FirstChars(text, std::max(0, max_length)), style, view),
      max_length_(std::max(0, max_length)) {}

StringPromptFrame::StringPromptFrame(const std::string& text, int max_length)
    : StringPromptFrame(text, max_length, PromptStyle(nullptr), nullptr) {}

std::string StringPromptFrame::GetType() { return "StringPromptFrame"; }

bool StringPromptFrame::CanInsert(char c, bool replacing) {
  if (c < 32 || c > 126) return false;
  // The maximum length counts characters.
  return replacing || CountChars(GetText()) < (size_t)max_length_;
}

bool StringPromptFrame::CanInsertCharacter(const std::string& character, bool replacing) {
  if (character.size() == 1) return CanInsert(character[0], replacing);
  size_t pos = 0;
  const int cp = DecodeUtf8(character, &pos);
  // Controls (C1) and invalid bytes are no text to edit.
  if (cp == kInvalidByte || cp < 0xa0) return false;
  return replacing || CountChars(GetText()) < (size_t)max_length_;
}

IntegerPromptFrame::IntegerPromptFrame(int value, int min_value, int max_value, const TextStyle& style,
                                       TextPromptView* view)
    : BaseTextPromptFrame("", style, view), min_(min_value), max_(std::max(min_value, max_value)) {
  SetValue(value);
}

IntegerPromptFrame::IntegerPromptFrame(int value, int min_value, int max_value)
    : IntegerPromptFrame(value, min_value, max_value, PromptStyle(nullptr), nullptr) {}

std::string IntegerPromptFrame::GetType() { return "IntegerPromptFrame"; }

bool IntegerPromptFrame::CanInsert(char c, bool replacing) {
  const std::string& text = GetText();
  int at = GetSelectionStart();
  if (c == '-') {
    if (min_ >= 0) return false;
    return replacing || (at == 0 && text.find('-') == std::string::npos);
  }
  if (c < '0' || c > '9') return false;
  if (c == '0' && !replacing) {
    if (at == 0 && !text.empty()) return false;             // a leading zero
    if (at == 1 && !text.empty() && text[0] == '-') return false;  // a zero right after the sign
  }
  return true;
}

int IntegerPromptFrame::GetValue() const {
  const std::string& text = GetText();
  long long v = (text.empty() || text == "-") ? 0 : strtoll(text.c_str(), nullptr, 10);
  return (int)std::max<long long>(min_, std::min<long long>(max_, v));
}

void IntegerPromptFrame::SetValue(int value) {
  value = std::max(min_, std::min(max_, value));
  SetText(IntText(value));
}

void IntegerPromptFrame::Reformat() {
  std::string t = GetText();
  if (!t.empty() && t[0] == '-') {
    size_t k = 1;
    while (k < t.size() && t[k] == '0') k++;
    t.erase(1, k - 1);
  }
  int cursor = GetCursor() - ((int)GetText().size() - (int)t.size());
  // A lone sign (or nothing) is left for the user to finish.
  if (t.empty() || t == "-") {
    Edit(t, cursor, cursor);
    return;
  }
  long long v = strtoll(t.c_str(), nullptr, 10);  // saturates on overflow
  v = std::max<long long>(min_, std::min<long long>(max_, v));
  std::string out = IntText((int)v);
  Edit(out, cursor, cursor);
}

namespace {

BrixFrame* AtLeast(BrixFrame* frame, float min_width) {
  return min_width > 0 ? new MinWidthFrame(frame, min_width, 0) : frame;
}

}  // namespace

StringPromptWidget::StringPromptWidget(const std::string& text, int max_length, InputBoxView* box_view,
                                       TextPromptView* view, float min_width)
    : FocusFrame(nullptr), prompt_(new StringPromptFrame(text, max_length, PromptStyle(view), view)) {
  SetChild(new InputBoxFrame(AtLeast(prompt_, min_width), box_view));
}

std::string StringPromptWidget::GetType() { return "StringPromptWidget"; }

IntegerPromptWidget::IntegerPromptWidget(int value, int min_value, int max_value, InputBoxView* box_view,
                                         TextPromptView* view, float min_width)
    : FocusFrame(nullptr), prompt_(new IntegerPromptFrame(value, min_value, max_value, PromptStyle(view), view)) {
  SetChild(new InputBoxFrame(AtLeast(prompt_, min_width), box_view));
}

std::string IntegerPromptWidget::GetType() { return "IntegerPromptWidget"; }

// Menus.

DefaultMenuView::DefaultMenuView(Font* font)
    : item_style_(Color(0, 0, 0, 1), 0.025f, font, 0),
      prompt_view_(font, Color(0.75f, 0.75f, 1, 1)),
      selected_(0.55f, 0.55f, 0.9f, 1),
      unselected_(0.7f, 0.7f, 0.95f, 1) {}

void DefaultMenuView::Render(const DummyMenuFrame* menu) const {
  int n = menu->GetNumItems();
  for (int i = 0; i < n; i++) {
    int x1, y1, x2, y2;
    menu->GetItemRect(i, &x1, &y1, &x2, &y2);
    x1 += menu->GetX();
    x2 += menu->GetX();
    y1 += menu->GetY();
    y2 += menu->GetY();
    if (x2 < menu->GetClipX1() || x1 > menu->GetClipX2() || y2 < menu->GetClipY1() || y1 > menu->GetClipY2())
      continue;
    WidgetColor(i == menu->GetSelection() ? selected_ : unselected_);
    DrawFilledRectangle(x1, y1, x2, y2);
    const BrixFrame* item = menu->GetItem(i);
    if (item->IsVisible()) item->Render();
  }
}

DummyMenuFrame::DummyMenuFrame(int items_per_line, bool horizontal_fill, MenuView* view)
    : items_per_line_(std::max(1, items_per_line)), horizontal_fill_(horizontal_fill), view_(view) {}

std::string DummyMenuFrame::GetType() { return "DummyMenuFrame"; }

const MenuView* DummyMenuFrame::View() const { return view_ ? view_ : gDefaultMenuView; }

void DummyMenuFrame::GetCell(int index, int* column, int* row) const {
  int along = index % items_per_line_, across = index / items_per_line_;
  *column = horizontal_fill_ ? along : across;
  *row = horizontal_fill_ ? across : along;
}

int DummyMenuFrame::IndexAt(int column, int row) const {
  if (column < 0 || row < 0) return -1;
  int along = horizontal_fill_ ? column : row, across = horizontal_fill_ ? row : column;
  if (along >= items_per_line_) return -1;
  int index = along + across * items_per_line_;
  return index < GetNumItems() ? index : -1;
}

int DummyMenuFrame::ItemAtPoint(int x, int y) const {
  if (item_width_ <= 0 || item_height_ <= 0 || x < x_ || y < y_) return -1;
  return IndexAt((x - x_) / item_width_, (y - y_) / item_height_);
}

void DummyMenuFrame::GetItemRect(int index, int* x1, int* y1, int* x2, int* y2) const {
  int c, r;
  GetCell(index, &c, &r);
  *x1 = c * item_width_;
  *y1 = r * item_height_;
  *x2 = *x1 + item_width_ - 1;
  *y2 = *y1 + item_height_ - 1;
}

void DummyMenuFrame::ItemPing::GetCoords(int* x1, int* y1, int* x2, int* y2) {
  auto* menu = static_cast<DummyMenuFrame*>(frame_);
  if (index_ < 0 || index_ >= menu->GetNumItems()) {
    *x1 = *y1 = 0;
    *x2 = *y2 = -1;
    return;
  }
  menu->GetItemRect(index_, x1, y1, x2, y2);
}

void DummyMenuFrame::RecomputeSize(int rec_width, int rec_height) {
  int n = GetNumItems();
  if (n == 0) {
    item_width_ = item_height_ = width_ = height_ = 0;
    return;
  }
  int lines = (n + items_per_line_ - 1) / items_per_line_;
  int columns = horizontal_fill_ ? items_per_line_ : lines;
  int rows = horizontal_fill_ ? lines : items_per_line_;
  // Each item is offered its share of the width; its height is its own.
  int share = rec_width / columns;
  (void)rec_height;
  item_width_ = item_height_ = 0;
  for (ListId id : items_) {
    BrixFrame* f = GetChild(id);
    f->UpdateSize(share, 0);
    item_width_ = std::max(item_width_, f->GetWidth());
    item_height_ = std::max(item_height_, f->GetHeight());
  }
  width_ = columns * item_width_;
  height_ = rows * item_height_;
}

void DummyMenuFrame::SetPosition(int x, int y, int cx1, int cy1, int cx2, int cy2) {
  BrixFrame::SetPosition(x, y, cx1, cy1, cx2, cy2);
  for (int i = 0; i < GetNumItems(); i++) {
    int x1, y1, x2, y2;
    GetItemRect(i, &x1, &y1, &x2, &y2);
    GetItem(i)->SetPosition(x + x1, y + y1, cx1, cy1, cx2, cy2);
  }
}

void DummyMenuFrame::Render() const {
  if (const MenuView* v = View()) {
    v->Render(this);
  } else {
    MultiParentFrame::Render();
  }
}

void DummyMenuFrame::Insert(int index, BrixFrame* frame) {
  items_.insert(items_.begin() + index, AddChild(frame));
  if (selection_ < 0) selection_ = 0;
  else if (index <= selection_ && GetNumItems() > 1) selection_++;
}

void DummyMenuFrame::Remove(int index) {
  RemoveChild(items_[index]);
  items_.erase(items_.begin() + index);
  if (GetNumItems() == 0) selection_ = -1;
  else if (index < selection_ || selection_ >= GetNumItems()) selection_--;
}

BrixFrame* MenuFrame::BasicItemBorderFactory::Wrap(BrixFrame* item) const {
  BrixFrame* f = item;
  switch (horz_policy_) {
    case 0: f = new ExactWidthFrame(f, kSizeRecommended); break;
    case 1: f = new MinWidthFrame(f, kSizeRecommended, 0); break;
    case 2: f = new MaxWidthFrame(f, kSizeRecommended); break;
  }
  switch (vert_policy_) {
    case 0: f = new ExactHeightFrame(f, kSizeRecommended); break;
    case 1: f = new MinHeightFrame(f, kSizeRecommended, 0); break;
    case 2: f = new MaxHeightFrame(f, kSizeRecommended); break;
  }
  if (padding_ > 0) f = new PaddedFrame(f, padding_, padding_, padding_, padding_);
  if (scaling_padding_ > 0) f = new ScalingPaddedFrame(f, scaling_padding_, scaling_padding_, scaling_padding_, scaling_padding_);
  return f;
}

MenuFrame::MenuFrame(int items_per_line, bool horizontal_fill, bool scrolling, MenuView* view,
                     ItemBorderFactory* factory)
    : dummy_(new DummyMenuFrame(items_per_line, horizontal_fill, view)), factory_(factory), owns_factory_(!factory) {
  if (!factory_) {
    const MenuView* v = dummy_->View();
    // At least the width offered (so the selection fills the line), the item's own height.
    factory_ = new BasicItemBorderFactory(v ? v->GetItemPadding() : 1, 0, 1, 1);
  }
  if (scrolling) {
    scroller_ = new UnfocusableScrollingFrame(dummy_);
    SetChild(scroller_);
  } else {
    SetChild(dummy_);
  }
}

MenuFrame::~MenuFrame() {
  if (owns_factory_) delete factory_;
}

std::string MenuFrame::GetType() { return "MenuFrame"; }

void MenuFrame::SetSelection(int item) {
  ASSERT(item >= 0 && item < GetNumItems());
  ASSERT(!IsConfirmed());
  dummy_->selection_ = item;
}

int MenuFrame::AddItem(BrixFrame* frame, const std::string& text) {
  InsertItem(GetNumItems(), frame, text);
  return GetNumItems() - 1;
}

int MenuFrame::AddItem(const std::string& text) {
  const MenuView* v = dummy_->View();
  TextStyle style = v ? v->GetItemTextStyle() : kDefaultTextStyle;
  if (!style.font) style.font = kDefaultTextStyle.font;
  return AddItem(new TextFrame(text, style), text);
}

void MenuFrame::InsertItem(int index, BrixFrame* frame, const std::string& text) {
  ASSERT(index >= 0 && index <= GetNumItems());
  dummy_->Insert(index, factory_->Wrap(frame));
  texts_.insert(texts_.begin() + index, text);
}

void MenuFrame::RemoveItem(int index) {
  ASSERT(index >= 0 && index < GetNumItems());
  ASSERT(!is_confirmed_ || GetSelection() != index);
  dummy_->Remove(index);
  texts_.erase(texts_.begin() + index);
}

void MenuFrame::Confirm() {
  ASSERT(!is_confirmed_);
  ASSERT(GetNumItems() > 0);
  is_confirmed_ = true;
}

void MenuFrame::Unconfirm(int item) {
  ASSERT(is_confirmed_ && GetSelection() == item);
  is_confirmed_ = false;
}

void MenuFrame::Move(int new_selection) {
  if (new_selection < 0 || new_selection >= GetNumItems()) return;
  dummy_->selection_ = new_selection;
  AddPing(new DummyMenuFrame::ItemPing(dummy_, new_selection));
}

int MenuFrame::LinesPerPage() const {
  int h = dummy_->GetItemHeight();
  return h > 0 ? std::max(1, height_ / h) : 1;
}

bool MenuFrame::TypeAhead(char c) {
  search_ += c;
  search_ms_ = 300;
  for (int i = 0; i < GetNumItems(); i++) {
    if (StartsWithNoCase(texts_[i], search_)) {
      Move(i);
      return true;
    }
  }
  // No match: a longer search keeps what matched so far; a first letter is dropped.
  search_.pop_back();
  return !search_.empty();
}

bool MenuFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  Input* in = FrameInput(this);
  int n = GetNumItems();
  int mx = in ? in->GetMouseX() : -1, my = in ? in->GetMouseY() : -1;
  int under = (in && dummy_->IsPointVisible(mx, my)) ? dummy_->ItemAtPoint(mx, my) : -1;
  if (mouse_selection_ && (mx != last_mouse_x_ || my != last_mouse_y_) && under >= 0 && !is_confirmed_)
    dummy_->selection_ = under;
  last_mouse_x_ = mx;
  last_mouse_y_ = my;
  if (n > 0 && !is_confirmed_ && IsAnyPress(event.type)) {
    int col, row;
    dummy_->GetCell(GetSelection(), &col, &row);
    int dc = 0, dr = 0;
    if (event.Contains(kGuiKeyUp)) dr = -1;
    else if (event.Contains(kGuiKeyDown)) dr = 1;
    else if (event.Contains(kGuiKeyLeft)) dc = -1;
    else if (event.Contains(kGuiKeyRight)) dc = 1;
    else if (event.Contains(kGuiKeyPageUp)) dr = -LinesPerPage();
    else if (event.Contains(kGuiKeyPageDown)) dr = LinesPerPage();
    else if (event.Contains(kGuiKeyPageLeft)) dc = -std::max(1, width_ / std::max(1, dummy_->GetItemWidth()));
    else if (event.Contains(kGuiKeyPageRight)) dc = std::max(1, width_ / std::max(1, dummy_->GetItemWidth()));
    if (dc || dr) {
      // Along the grid as far as there are items that way (a page key stops at the last line).
      int c = col + dc, r = row + dr, target = -1;
      while (target < 0 && (c != col || r != row)) {
        target = dummy_->IndexAt(std::max(0, c), std::max(0, r));
        if (target < 0) {
          if (c != col) c += c > col ? -1 : 1;
          else r += r > row ? -1 : 1;
        }
      }
      if (target >= 0) Move(target);
      return true;
    }
    if (event.Contains(kGuiKeyConfirm)) {
      if (GetWindow()) ASSERT(GetWindow()->GetFocusFrame() == GetFocusFrame());
      Confirm();
      return true;
    }
    if (event.Contains(kGuiKeyPrimaryClick) && IsFirstPress(event.type) && under >= 0) {
      dummy_->selection_ = under;
      Confirm();
      return true;
    }
    char c = TypedCharacter(event, in);
    if (c && TypeAhead(c)) return true;
  }
  return SingleParentFrame::OnKeyEvent(event, gained_focus);
}

void MenuFrame::Think(int dt) {
  if (search_ms_ > 0) {
    search_ms_ -= dt;
    if (search_ms_ <= 0) search_.clear();
  }
  SingleParentFrame::Think(dt);
}

// Settings-menu items.

BrixFrame* GuiMenuItem::MakeFrame(const TextStyle& style, TextPromptView* prompt_view) {
  auto* table = new TableFrame(2, 1, 0, 0.5f);
  table->SetCell(0, 0, new TextFrame(text_, style));
  table->SetCell(1, 0, MakeValueFrame(style, prompt_view));
  return table;
}

bool KeyPromptMenuItem::Start() {
  editing_ = true;
  value_->SetText("...");
  return false;
}

bool KeyPromptMenuItem::OnEditKey(const KeyEvent& event) {
  if (!IsFirstPress(event.type) || event.keys.empty()) return false;
  const Key& k = event.keys[0];
  // Mouse motion is not a key one binds.
  if (k.device == kDeviceKeyboard && k.index >= kKeyMouseUp && k.index <= kKeyMouseLeft) return false;
  if (!event.Contains(kGuiKeyCancel)) *key_ = k;
  value_->SetText(GetName(*key_));
  return true;
}

BrixFrame* KeyPromptMenuItem::MakeValueFrame(const TextStyle& style, TextPromptView*) {
  value_ = new TextFrame(GetName(*key_), style);
  return value_;
}

bool StringPromptMenuItem::Start() {
  editing_ = true;
  prompt_->SetText(*value_);
  prompt_->Select(0, (int)value_->size());
  prompt_->Dummy()->SetCursorShown(true);
  return false;
}

bool StringPromptMenuItem::OnEditKey(const KeyEvent& event) {
  if (IsFirstPress(event.type) && (event.Contains(kGuiKeyConfirm) || event.Contains(kGuiKeyCancel))) {
    if (event.Contains(kGuiKeyConfirm)) *value_ = prompt_->GetText();
    prompt_->SetText(*value_);
    prompt_->Dummy()->SetCursorShown(false);
    return true;
  }
  prompt_->OnKeyEvent(event, false);
  return false;
}

BrixFrame* StringPromptMenuItem::MakeValueFrame(const TextStyle&, TextPromptView* prompt_view) {
  prompt_ = new StringPromptFrame(*value_, max_length_, PromptStyle(prompt_view), prompt_view);
  prompt_->Dummy()->SetCursorShown(false);
  return prompt_;
}

bool StringSelectMenuItem::Start() {
  if (!choices_.empty()) {
    *index_ = (*index_ + 1) % (int)choices_.size();
    value_->SetText(choices_[*index_]);
  }
  return true;
}

BrixFrame* StringSelectMenuItem::MakeValueFrame(const TextStyle& style, TextPromptView*) {
  if (*index_ < 0 || *index_ >= (int)choices_.size()) *index_ = 0;
  value_ = new TextFrame(choices_.empty() ? "" : choices_[*index_], style);
  return value_;
}

bool IntegerPromptMenuItem::Start() {
  editing_ = true;
  prompt_->SetValue(*value_);
  prompt_->Select(0, (int)prompt_->GetText().size());
  prompt_->Dummy()->SetCursorShown(true);
  return false;
}

bool IntegerPromptMenuItem::OnEditKey(const KeyEvent& event) {
  if (IsFirstPress(event.type) && (event.Contains(kGuiKeyConfirm) || event.Contains(kGuiKeyCancel))) {
    if (event.Contains(kGuiKeyConfirm)) *value_ = prompt_->GetValue();
    prompt_->SetValue(*value_);
    prompt_->Dummy()->SetCursorShown(false);
    return true;
  }
  prompt_->OnKeyEvent(event, false);
  return false;
}

BrixFrame* IntegerPromptMenuItem::MakeValueFrame(const TextStyle&, TextPromptView* prompt_view) {
  prompt_ = new IntegerPromptFrame(*value_, min_, max_, PromptStyle(prompt_view), prompt_view);
  prompt_->Dummy()->SetCursorShown(false);
  return prompt_;
}

GuiMenuFrame::~GuiMenuFrame() {
  for (GuiMenuItem* item : items_) delete item;
}

std::string GuiMenuFrame::GetType() { return "GuiMenuFrame"; }

void GuiMenuFrame::AddGuiItem(GuiMenuItem* item) {
  const MenuView* v = Dummy()->View();
  TextStyle style = v ? v->GetItemTextStyle() : kDefaultTextStyle;
  if (!style.font) style.font = kDefaultTextStyle.font;
  items_.push_back(item);
  AddItem(item->MakeFrame(style, v ? v->GetItemPromptView() : nullptr), item->GetText());
}

bool GuiMenuFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  if (IsConfirmed()) {
    int sel = GetSelection();
    GuiMenuItem* item = items_[sel];
    if (item->editing_ && item->OnEditKey(event)) {
      item->editing_ = false;
      Unconfirm(sel);
    }
    return true;
  }
  bool handled = MenuFrame::OnKeyEvent(event, gained_focus);
  if (IsConfirmed()) {
    int sel = GetSelection();
    if (items_[sel]->Start()) Unconfirm(sel);
  }
  return handled;
}

// Dialogs.

DefaultDialogView::DefaultDialogView(Font* font)
    : text_style_(Color(0, 0, 0, 1), 0.025f, font, 0), label_style_(Color(0, 0, 0.25f, 1), 0.025f, font, 0) {}

InputBoxView* DefaultDialogView::GetInputBoxView() const { return gDefaultInputBoxView; }
ButtonView* DefaultDialogView::GetButtonView() const { return GetDefaultButtonView(); }
SliderView* DefaultDialogView::GetSliderView() const { return GetDefaultSliderView(); }
TextPromptView* DefaultDialogView::GetTextPromptView() const { return gDefaultTextPromptView; }
WindowView* DefaultDialogView::GetWindowView() const { return gDefaultWindowView; }

namespace {
// Whether frame is outer or lies inside it.
bool IsWithin(const BrixFrame* frame, const BrixFrame* outer) {
  for (; frame; frame = frame->GetParent())
    if (frame == outer) return true;
  return false;
}
}  // namespace

const char* DialogButtonLabel(int button) {
  switch (button) {
    case kDialogYes: return "Yes";
    case kDialogNo: return "No";
    case kDialogOkay: return "Okay";
    case kDialogCancel: return "Cancel";
  }
  return "";
}

DialogFrame::DialogFrame(const std::string& title, const std::string& message, BrixFrame* extra,
                         const std::string& extra_label, int buttons, DialogView* view)
    : DialogFrame(title, message, extra, extra_label, nullptr, buttons, view) {}

DialogFrame::DialogFrame(const std::string& title, const std::string& message, BrixFrame* extra,
                         const std::string& extra_label, FocusFrame* focus, int buttons, DialogView* view)
    : FocusFrame(nullptr), extra_(extra), focus_(focus) {
  // A frame the dialog does not hold would take the focus on a layer below the dialog's own.
  ASSERT(!focus || (extra && IsWithin(focus, extra)));
  DialogView* v = view ? view : gDefaultDialogView;
  TextStyle text_style = v ? v->GetTextStyle() : kDefaultTextStyle;
  TextStyle label_style = v ? v->GetLabelStyle() : kDefaultTextStyle;
  if (!text_style.font) text_style.font = kDefaultTextStyle.font;
  if (!label_style.font) label_style.font = kDefaultTextStyle.font;
  float spacing = v ? v->GetSpacing() : 0.015f;

  std::vector<int> kinds;
  for (int b : {kDialogYes, kDialogNo, kDialogOkay, kDialogCancel})
    if (buttons & b) kinds.push_back(b);
  auto* row = new TableFrame(std::max(1, (int)kinds.size()), 1, 0.5f, 0.5f);
  row->SetPadding(spacing, 0);
  for (size_t i = 0; i < kinds.size(); i++) {
    auto* b = new ButtonWidget(DialogButtonLabel(kinds[i]), v ? v->GetButtonView() : nullptr, text_style);
    row->SetCell((int)i, 0, b);
    buttons_.push_back({kinds[i], b});
  }
  int rows = extra ? 3 : 2;
  auto* column = new TableFrame(1, rows, 0.5f, 0.5f);
  column->SetPadding(0, spacing);
  column->SetCell(0, 0, new TextFrame(message, text_style));
  if (extra) {
    auto* labelled = new TableFrame(2, 1, 0, 0.5f);
    labelled->SetPadding(spacing, 0);
    labelled->SetCell(0, 0, new TextFrame(extra_label, label_style));
    labelled->SetCell(1, 0, extra);
    column->SetCell(0, 1, labelled);
  }
  column->SetCell(0, rows - 1, row);
  BrixFrame* scroll = new ScrollingFrame(new ScalingPaddedFrame(column, spacing, spacing, spacing, spacing),
                                         v ? v->GetSliderView() : nullptr);
  max_width_ = v ? v->GetMaxWidth() : 0.8f;
  max_height_ = v ? v->GetMaxHeight() : 0.8f;
  SetChild(new WindowFrame(title, scroll, v ? v->GetWindowView() : nullptr));
}

void DialogFrame::RecomputeSize(int rec_width, int rec_height) {
  // The scrolling view inside takes what it is offered: offer no more than the view allows.
  if (BrixWindow* w = GetWindow()) {
    if (w->GetWidth() > 0) rec_width = std::min(rec_width, (int)(w->GetWidth() * max_width_));
    if (w->GetHeight() > 0) rec_height = std::min(rec_height, (int)(w->GetHeight() * max_height_));
  }
  FocusFrame::RecomputeSize(rec_width, rec_height);
}

std::string DialogFrame::GetType() { return "DialogFrame"; }

ButtonWidget* DialogFrame::GetButton(int button) const {
  for (auto& b : buttons_)
    if (b.first == button) return b.second;
  return nullptr;
}

bool DialogFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  if (!answer_ && IsFirstPress(event.type) && event.Contains(kGuiKeyCancel)) {
    for (int b : {kDialogCancel, kDialogNo}) {
      if (GetButton(b)) {
        answer_ = b;
        return true;
      }
    }
  }
  return FocusFrame::OnKeyEvent(event, gained_focus);
}

void DialogFrame::Think(int dt) {
  // Before the buttons' own Think clears what the last input step pressed.
  for (auto& b : buttons_)
    if (!answer_ && b.second->GetButton()->WasPressed()) answer_ = b.first;
  FocusFrame::Think(dt);
}

void DialogFrame::Open(BrixWindow* window, int depth) {
  open_in_ = window;
  window->PushFocus();
  id_ = window->AddFrame(this, 0.5f, 0.5f, 0.5f, 0.5f, depth);
  auto* extra_focus = focus_ ? focus_ : dynamic_cast<FocusFrame*>(extra_);
  if (extra_focus && extra_focus->CanBePrimaryFocus()) {
    extra_focus->DemandFocus();
  } else if (!buttons_.empty()) {
    buttons_[0].second->DemandFocus();
  }
}

void DialogFrame::Close() {
  BrixWindow* window = open_in_;
  if (!window) return;
  open_in_ = nullptr;
  window->RemoveFrame(id_);  // deletes this frame
  window->PopFocus();
}

DialogFrame* MakeDialog(const std::string& title, const std::string& message, BrixFrame* extra,
                        const std::string& extra_label, FocusFrame* focus, int buttons, DialogView* view) {
  return new DialogFrame(title, message, extra, extra_label, focus, buttons, view);
}

DialogFrame* MakeDialog(const std::string& title, const std::string& message, BrixFrame* extra,
                        const std::string& extra_label, int buttons, DialogView* view) {
  return new DialogFrame(title, message, extra, extra_label, buttons, view);
}

// Called by InitDefaultGuiStyle and FreeDefaultGuiStyle.
void FreeDefaultWidgetViews() {
  delete gDefaultDialogView;
  delete gDefaultMenuView;
  delete gDefaultWindowView;
  delete gDefaultTextPromptView;
  delete gDefaultInputBoxView;
  gDefaultDialogView = nullptr;
  gDefaultMenuView = nullptr;
  gDefaultWindowView = nullptr;
  gDefaultTextPromptView = nullptr;
  gDefaultInputBoxView = nullptr;
}

void CreateDefaultWidgetViews(Font* font) {
  FreeDefaultWidgetViews();
  gDefaultInputBoxView = new DefaultInputBoxView();
  gDefaultTextPromptView = new DefaultTextPromptView(font);
  gDefaultWindowView = new DefaultWindowView(font);
  gDefaultMenuView = new DefaultMenuView(font);
  gDefaultDialogView = new DefaultDialogView(font);
}

// ----- Default style -----

void InitDefaultGuiStyle(Font* font) {
  kDefaultTextStyle = TextStyle(Color(0, 0, 0, 1), 0.025f, font, 0);
  CreateDefaultSliderAndButtonViews();
  CreateDefaultWidgetViews(font);
}

void FreeDefaultGuiStyle() {
  kDefaultTextStyle.font = nullptr;
  FreeDefaultWidgetViews();
  FreeDefaultSliderAndButtonViews();
}

// ----- Scrolling frames -----

UnfocusableScrollingFrame::UnfocusableScrollingFrame(BrixFrame* content, SliderView* slider_view)
    : content_(content), clipped_(new ClippedFrame(content)), slider_view_(slider_view) {
  AddChild(clipped_);
}

std::string UnfocusableScrollingFrame::GetType() { return "UnfocusableScrollingFrame"; }

int UnfocusableScrollingFrame::GetScrollX() const { return horz_slider_ ? horz_slider_->GetTabPosition() : 0; }
int UnfocusableScrollingFrame::GetScrollY() const { return vert_slider_ ? vert_slider_->GetTabPosition() : 0; }

// The sliders answer the scroll and page keys of their axis.
SliderFrame* UnfocusableScrollingFrame::MakeSlider(bool horizontal) {
  if (horizontal)
    return new SliderFrame(true, slider_view_, {kGuiKeyScrollLeft, kGuiKeyPageLeft},
                           {kGuiKeyScrollRight, kGuiKeyPageRight});
  return new SliderFrame(false, slider_view_, {kGuiKeyScrollUp, kGuiKeyPageUp}, {kGuiKeyScrollDown, kGuiKeyPageDown});
}

void UnfocusableScrollingFrame::RecomputeSize(int rec_width, int rec_height) {
  int old_view_w = view_width_, old_view_h = view_height_;
  int old_content_w = clipped_->GetWidth(), old_content_h = clipped_->GetHeight();
  int old_x = GetScrollX(), old_y = GetScrollY();
  view_width_ = rec_width;
  view_height_ = rec_height;
  // Taken out of their fields and reused if still needed, so that a slider keeps its state.
  SliderFrame* old_horz = horz_slider_;
  SliderFrame* old_vert = vert_slider_;
  ListId old_horz_id = horz_slider_id_, old_vert_id = vert_slider_id_;
  horz_slider_ = vert_slider_ = nullptr;
  horz_slider_id_ = vert_slider_id_ = 0;

  // The slider of one axis: the old one again if there was one, else a new child.
  auto take_slider = [&](bool horizontal, SliderFrame** slider, ListId* id, SliderFrame** old, ListId old_id) {
    if (*old) {
      *slider = *old;
      *id = old_id;
      *old = nullptr;
    } else {
      *slider = MakeSlider(horizontal);
      *id = AddChild(*slider);
    }
    (*slider)->UpdateSize(rec_width, rec_height);
  };
  // A slider takes room from the view, which may make the other one necessary too.
  for (bool changed = true; changed;) {
    changed = false;
    clipped_->UpdateSize(view_width_, view_height_);
    if (view_width_ < clipped_->GetWidth() && !horz_slider_) {
      take_slider(true, &horz_slider_, &horz_slider_id_, &old_horz, old_horz_id);
      view_height_ = std::max(0, view_height_ - horz_slider_->GetHeight());
      changed = true;
    }
    if (view_height_ < clipped_->GetHeight() && !vert_slider_) {
      take_slider(false, &vert_slider_, &vert_slider_id_, &old_vert, old_vert_id);
      view_width_ = std::max(0, view_width_ - vert_slider_->GetWidth());
      changed = true;
    }
  }
  if (horz_slider_ && vert_slider_) {
    horz_slider_->UpdateSize(view_width_, rec_height);
    vert_slider_->UpdateSize(rec_width, view_height_);
  }
  if (!horz_slider_) view_width_ = clipped_->GetWidth();
  if (!vert_slider_) view_height_ = clipped_->GetHeight();
  width_ = view_width_ + (vert_slider_ ? vert_slider_->GetWidth() : 0);
  height_ = view_height_ + (horz_slider_ ? horz_slider_->GetHeight() : 0);
  if (old_horz) RemoveChild(old_horz_id);
  if (old_vert) RemoveChild(old_vert_id);

  int content_w = clipped_->GetWidth(), content_h = clipped_->GetHeight();
  if (horz_slider_) {
    horz_slider_->SetTotalSize(content_w);
    horz_slider_->SetTabSize(view_width_);
    horz_slider_->SetTabPosition(RescaleScrollPosition(old_x, old_view_w, old_content_w, view_width_, content_w));
  }
  if (vert_slider_) {
    vert_slider_->SetTotalSize(content_h);
    vert_slider_->SetTabSize(view_height_);
    vert_slider_->SetTabPosition(RescaleScrollPosition(old_y, old_view_h, old_content_h, view_height_, content_h));
  }
}

void UnfocusableScrollingFrame::Reposition() {
  BrixFrame::SetPosition(x_, y_, clip_x1_, clip_y1_, clip_x2_, clip_y2_);
  clipped_->SetClipRect(x_, y_, x_ + std::max(view_width_ - 1, 0), y_ + std::max(view_height_ - 1, 0));
  clipped_->SetPosition(x_ - GetScrollX(), y_ - GetScrollY(), clip_x1_, clip_y1_, clip_x2_, clip_y2_);
  if (horz_slider_) horz_slider_->SetPosition(x_, y_ + view_height_, clip_x1_, clip_y1_, clip_x2_, clip_y2_);
  if (vert_slider_) vert_slider_->SetPosition(x_ + view_width_, y_, clip_x1_, clip_y1_, clip_x2_, clip_y2_);
}

void UnfocusableScrollingFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  std::vector<ScrollRequest> requests;
  requests.swap(requests_);
  BrixFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  Reposition();
  int content_w = clipped_->GetWidth(), content_h = clipped_->GetHeight();
  for (const ScrollRequest& r : requests)
    ScrollToRegion(int(content_w * r.x1 + 0.5f), int(content_h * r.y1 + 0.5f), int(content_w * r.x2 + 0.5f),
                   int(content_h * r.y2 + 0.5f), r.center);
}

void UnfocusableScrollingFrame::ScrollToRegion(int x1, int y1, int x2, int y2, bool center) {
  int content_w = clipped_->GetWidth(), content_h = clipped_->GetHeight();
  if (horz_slider_)
    horz_slider_->SetTabPosition(ScrollAxisToRegion(GetScrollX(), view_width_, content_w, x1, x2, center));
  if (vert_slider_)
    vert_slider_->SetTabPosition(ScrollAxisToRegion(GetScrollY(), view_height_, content_h, y1, y2, center));
  Reposition();
}

void UnfocusableScrollingFrame::RequestScroll(float x1, float y1, float x2, float y2, bool center) {
  requests_.push_back({x1, y1, x2, y2, center});
}

void UnfocusableScrollingFrame::ScrollBy(int dx, int dy) {
  if (horz_slider_) horz_slider_->SetTabPosition(GetScrollX() + dx);
  if (vert_slider_) vert_slider_->SetTabPosition(GetScrollY() + dy);
  Reposition();
}

void UnfocusableScrollingFrame::OnChildPing(BrixFrame* child, int x1, int y1, int x2, int y2, bool center) {
  if (child != clipped_) {
    BrixFrame::OnChildPing(child, x1, y1, x2, y2, center);
    return;
  }
  int old_x = clipped_->GetX(), old_y = clipped_->GetY();
  int sx = GetScrollX(), sy = GetScrollY();
  ScrollToRegion(x1 + sx, y1 + sy, x2 + sx, y2 + sy, center);
  int dx = clipped_->GetX() - old_x, dy = clipped_->GetY() - old_y;
  NewAbsolutePing(x1 + dx, y1 + dy, x2 + dx, y2 + dy, center);
}

ScrollingFrame::ScrollingFrame(BrixFrame* content, SliderView* slider_view)
    : FocusFrame(nullptr), inner_(new UnfocusableScrollingFrame(content, slider_view)) {
  SetChild(inner_);
}

std::string ScrollingFrame::GetType() { return "ScrollingFrame"; }
