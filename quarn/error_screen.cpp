#include "error_screen.h"

#include <algorithm>

#include "Brix/BrixFrameWidgets.h"
#include "Brix/OpenGl.h"
#include "Brix/Font.h"
#include "watch.h"

const char kErrorScreenHint[] = "The scripts stopped. Save a fix to continue; F9 saves a replay; Escape quits.";

namespace {
const float kTextSize = 0.022f;  // of the window height: 16 pixels at 768, 8 rows of text a tenth
const int kMargin = 16;
// Bytes of a long error's start and of its end that are wrapped: more than a screen of the
// narrowest glyphs holds, so the rows are full either way, and a fixed cost however long the
// error is.
const size_t kKeptBytes = 16 * 1024;

// A tab draws as four spaces: the first may be trimmed as a line's start, the last extended
// as its end.
int CharWidth(int cp, bool first, bool last, const ErrorCharWidth& width_of) {
  if (cp != '\t') return width_of(cp, first, last);
  return width_of(' ', first, false) + 2 * width_of(' ', false, false) + width_of(' ', false, last);
}

// A plain box under the text, drawn after whatever the library has batched.
void FillBox(int x, int y, int width, int height, const Color& colour) {
  const float l = (float)x, t = (float)y, r = (float)(x + width), b = (float)(y + height);
  const LayerVertex corners[4] = {{l, t, 0, 0, 0, colour.r, colour.g, colour.b, colour.a},
                                  {r, t, 0, 0, 0, colour.r, colour.g, colour.b, colour.a},
                                  {r, b, 0, 0, 0, colour.r, colour.g, colour.b, colour.a},
                                  {l, b, 0, 0, 0, colour.r, colour.g, colour.b, colour.a}};
  GlDrawQuadsNow(corners, 1);
}

// What a line of the text draws: tabs as four spaces, without carriage returns.
std::string Shown(const std::string& text, size_t begin, size_t end) {
  std::string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    if (text[i] == '\t') out += "    ";
    else if (text[i] != '\r') out += text[i];
  }
  return out;
}
}  // namespace

std::vector<ErrorTextLine> WrapErrorTextLines(const std::string& text, int width, const ErrorCharWidth& width_of) {
  std::vector<ErrorTextLine> out;
  auto emit = [&](size_t begin, size_t end) { out.push_back({begin, end, Shown(text, begin, end)}); };
  size_t start = 0;     // of the line being filled
  bool empty = true;    // no character of it yet (carriage returns do not count)
  long long sum = 0;    // its width so far, without the last character's overhang
  size_t space = 0;     // just after its last space or tab that is not its first character
  for (size_t pos = start; pos < text.size();) {
    const size_t at = pos;
    const int cp = DecodeUtf8(text, &pos);
    if (cp == '\n') {
      emit(start, at);
      start = pos, empty = true, sum = 0, space = 0;
      continue;
    }
    if (cp == '\r') continue;
    if (!empty && sum + CharWidth(cp, false, true, width_of) > width) {
      // The line ends before this character, or after its last space: the characters after
      // that space start the next line and are measured again, each at most once more, since
      // no space lies among them.
      const size_t cut = space > start ? space : at;
      emit(start, cut);
      start = pos = cut, empty = true, sum = 0, space = 0;
      continue;
    }
    sum += CharWidth(cp, empty, false, width_of);
    if ((cp == ' ' || cp == '\t') && !empty) space = pos;
    empty = false;
  }
  emit(start, text.size());
  return out;
}

std::vector<std::string> WrapErrorText(const std::string& text, int width, const ErrorCharWidth& width_of) {
  std::vector<std::string> out;
  for (ErrorTextLine& line : WrapErrorTextLines(text, width, width_of)) out.push_back(std::move(line.text));
  return out;
}

ErrorTextLayout::ErrorTextLayout(const std::string& error) {
  if (error.size() <= 2 * kKeptBytes) {
    head_ = error;
    return;
  }
  const size_t head_end = CharBoundaryAtOrBefore(error, kKeptBytes);
  // The tail starts on a character: past the continuation bytes of one that the cut splits.
  size_t tail_begin = error.size() - kKeptBytes;
  for (int i = 0; i < 3 && ((unsigned char)error[tail_begin] & 0xC0) == 0x80; ++i) ++tail_begin;
  head_ = error.substr(0, head_end);
  tail_ = error.substr(tail_begin);
  skipped_ = tail_begin - head_end;
}

std::vector<ErrorTextLayout::Row> ErrorTextLayout::Layout(int width, int rows, const ErrorCharWidth& width_of) const {
  // Head and tail are wrapped on their own; lines of the tail count their bytes after the head's.
  std::vector<ErrorTextLine> lines = WrapErrorTextLines(head_, width, width_of);
  const size_t head_lines = lines.size();
  const bool cut = skipped_ > 0;
  if (cut) {
    for (ErrorTextLine& line : WrapErrorTextLines(tail_, width, width_of)) {
      line.begin += head_.size() + skipped_;
      line.end += head_.size() + skipped_;
      lines.push_back(std::move(line));
    }
  }
  std::vector<Row> out;
  const size_t n = lines.size();
  const size_t room = (size_t)std::max(rows, 3);
  if (!cut && n <= room) {
    for (ErrorTextLine& line : lines) out.push_back({std::move(line.text), false});
    return out;
  }
  // The start says what failed, the end where the traceback began: half the rows each, and
  // the line that is left out lies among what is left out.
  size_t first = std::min((room - 1) / 2, cut ? head_lines : n - 1);
  size_t last = std::min(room - 1 - first, n - (cut ? head_lines : first));
  const size_t from = first > 0 ? lines[first - 1].end : 0;
  const size_t left_out = lines[n - last].begin - from;
  for (size_t i = 0; i < first; ++i) out.push_back({std::move(lines[i].text), false});
  out.push_back({"[... " + std::to_string(left_out) + (left_out == 1 ? " byte" : " bytes") + " left out ...]", true});
  for (size_t i = n - last; i < n; ++i) out.push_back({std::move(lines[i].text), false});
  return out;
}

ErrorScreen::ErrorScreen(const std::string& error) : error_(error) {}

ErrorScreen::~ErrorScreen() {
  if (renderer_) renderer_->Release();
}

std::string ErrorScreen::GetType() { return "ErrorScreen"; }

void ErrorScreen::RecomputeSize(int rec_width, int rec_height) {
  width_ = rec_width;
  height_ = rec_height;
  Font* font = kDefaultTextStyle.font;
  if (!font) return;
  TextRenderer* renderer = font->AddRef(TextPixelSize(kTextSize), 0);
  if (renderer_) renderer_->Release();
  renderer_ = renderer;
  auto width_of = [renderer](int cp, bool first, bool last) { return renderer->GetCodePointWidth(cp, first, last); };
  const int text_width = width_ - 2 * kMargin;
  lines_.clear();
  for (std::string& line : WrapErrorText(kErrorScreenHint, text_width, width_of)) lines_.push_back({std::move(line), false});
  hint_rows_ = lines_.size();
  lines_.push_back({"", false});
  const int rows = (height_ - kMargin) / RowStep() - (int)lines_.size();
  for (ErrorTextLayout::Row& row : error_.Layout(text_width, rows, width_of)) lines_.push_back(std::move(row));
}

int ErrorScreen::RowStep() const { return renderer_->GetLineHeight() + 2; }

void ErrorScreen::Render() const {
  FillBox(x_, y_, width_, height_, Color(0.12f, 0.02f, 0.02f));
  if (!renderer_) return;
  const int step = RowStep();
  int y = y_ + kMargin;
  for (size_t i = 0; i < lines_.size() && y + step <= y_ + height_; ++i, y += step) {
    // The hint in yellow, the error in white, what is left out of it in cyan.
    Color colour = i < hint_rows_ ? Color(1, 1, 0) : lines_[i].left_out ? Color(0, 1, 1) : Color(1, 1, 1);
    if (!lines_[i].text.empty()) renderer_->Print(x_ + kMargin, y, lines_[i].text, colour);
  }
}

// ----- The refused save's line -----
namespace {
// Enough rows for the file, the line and a message of ordinary length; a longer one ends cut.
const size_t kMostRefusedRows = 4;
}  // namespace

const char RefusedSaveBar::kPrefix[] = "Not restarting, a saved script does not compile: ";

RefusedSaveBar::~RefusedSaveBar() {
  if (renderer_) renderer_->Release();
}

std::string RefusedSaveBar::GetType() { return "RefusedSaveBar"; }

void RefusedSaveBar::RecomputeSize(int rec_width, int rec_height) {
  width_ = rec_width;
  height_ = rec_height;
  laid_out_generation_ = -1;
}

void RefusedSaveBar::Layout() const {
  const RefusedSaves& refused = ScriptWatchRefusedSaves();
  laid_out_generation_ = refused.generation;
  rows_.clear();
  Font* font = kDefaultTextStyle.font;
  if (!font || refused.errors.empty()) return;
  if (!renderer_) renderer_ = font->AddRef(TextPixelSize(kTextSize), 0);
  TextRenderer* renderer = renderer_;
  auto width_of = [renderer](int cp, bool first, bool last) { return renderer->GetCodePointWidth(cp, first, last); };
  for (const std::string& error : refused.errors) {
    // Only the head of a long message is wrapped: at most a few rows are shown.
    const std::string text = kPrefix + error.substr(0, CharBoundaryAtOrBefore(error, 1024));
    for (std::string& row : WrapErrorText(text, width_ - 2 * kMargin, width_of)) {
      if (rows_.size() == kMostRefusedRows) return;
      rows_.push_back(std::move(row));
    }
  }
}

void RefusedSaveBar::Render() const {
  if (laid_out_generation_ != ScriptWatchRefusedSaves().generation) Layout();
  if (rows_.empty()) return;
  const int step = renderer_->GetLineHeight() + 2;
  const int bar_height = (int)rows_.size() * step + kMargin;
  FillBox(x_, y_, width_, bar_height, Color(0.35f, 0.02f, 0.02f, 0.9f));
  int y = y_ + kMargin / 2;
  for (const std::string& row : rows_) {
    renderer_->Print(x_ + kMargin, y, row, Color(1, 1, 0.6f));
    y += step;
  }
}
