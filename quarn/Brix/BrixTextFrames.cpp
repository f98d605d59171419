// Text frames: plain text in one style, and rich text laid out in wrapped lines.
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

// ----- Text frames -----

TextFrame::TextFrame(const std::string& text, const TextStyle& style)
    : text_(text), color_(style.color), size_(style.size), font_(style.font), flags_(style.flags) {
  // The frame holds one use of its font for its whole life; the destructor releases it and SetFont
  // moves it from the old font to the new one.
  ASSERT(style.font != 0);
  font_->AddUse();
}

TextFrame::~TextFrame() {
  // renderer_ is set only by RecomputeSize, so a frame that was never laid out has no renderer to
  // release.
  if (renderer_) renderer_->Release();
  font_->ReleaseUse();
}

std::string TextFrame::GetType() { return "TextFrame"; }

void TextFrame::SetText(const std::string& text) {
  // Setting the same string again returns before DirtySize, so it causes no relayout.
  if (text == text_) return;
  text_ = text;
  DirtySize();
}

void TextFrame::SetTextSize(float size) {
  // Unlike the text, the size is not compared, so every call dirties the layout.
  size_ = size;
  DirtySize();
}

void TextFrame::SetFont(Font* font) {
  // A null or unchanged font is ignored, so font_ never becomes null. The new font's use is added
  // before the old one's is released.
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
  // Both flags are true because this frame's text is measured as both the start and the end of its
  // line. FancyTextFrame passes false for pieces in the middle of a line.
  width_ = renderer_->GetTextWidth(text_, true, true);
  ascent_ = renderer_->GetTextAscent(text_);
  // Height is ascent plus descent plus one row. For example, ascent 12 and descent 4 give a height
  // of 17.
  height_ = ascent_ + renderer_->GetTextDescent(text_) + 1;
}

void TextFrame::Render() const {
  // A frame that has not been laid out, or that has empty text, draws nothing.
  if (renderer_ && !text_.empty()) renderer_->Print(x_, y_, text_, color_);
}

namespace {

// Sums and products of layout offsets and script positions stay inside an int.
int ClampToInt(double v) {
  // v != v holds only for NaN, which maps to 0. Anything at or beyond the int range clamps to
  // INT_MIN or INT_MAX, so 3e9 gives INT_MAX. The cast truncates toward zero, so 2.7 gives 2 and
  // -2.7 gives -2.
  if (!(v > INT_MIN)) return v != v ? 0 : INT_MIN;
  return v < INT_MAX ? (int)v : INT_MAX;
}

}  // namespace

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
  // The frame's own style and justification are the starting state, which tags in the text then
  // change.
  const TextParseState base(TextStyle(color_, size_, font_, flags_), justify_);
  // The old pieces go only after the new ones hold their renderers, so that an unchanged
  // style keeps its atlas instead of having it rebuilt.
  IdList<BrixFrame*> old_pieces;
  std::swap(old_pieces, children_);
  lines_.clear();
  // If parsing fails, the frame stays 0 x 0 with no pieces, but the old pieces are still deleted
  // at the end.
  width_ = height_ = 0;

  std::vector<RichTextLine> lines;
  bool ok;
  {
    // The measurer's renderers live only inside this block; its destructor releases them at the
    // closing brace.
    TextMeasurer measurer;
    std::string wrapped;
    // A failed wrap skips the split. Without word wrap, only the text's own newlines break lines.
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
        // Laying the piece out here gives it a renderer and an ascent, which the measuring below
        // reads.
        frame->UpdateSize(rec_width, rec_height);
        const TextRenderer* r = frame->GetRenderer();
        // The piece is measured again with its place in the line: k == 0 marks the first piece,
        // and k + 1 == size marks the last.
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
        // Pieces share a baseline at the line's tallest ascent. A piece with ascent 10 on a line
        // whose ascent is 14 sits 4 pixels lower.
        p.y = line_ascent[l] + top - measures[l][k].ascent;
        x = ClampToInt((double)x + measures[l][k].width);
        // The next line starts below the lowest bottom of any piece on this line, so lines of
        // mixed sizes do not overlap.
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
  // p.x and p.y are offsets from the frame's own corner. Every piece gets the frame's clip
  // rectangle.
  BrixFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  for (const std::vector<PlacedPiece>& line : lines_)
    for (const PlacedPiece& p : line)
      children_[p.id]->SetPosition(ClampToInt((double)x + p.x), ClampToInt((double)y + p.y), clip_x1, clip_y1,
                                   clip_x2, clip_y2);
}
