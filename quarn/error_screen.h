// The error screen: what the window shows while failed scripts wait for a saved fix (--watch).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Brix/BrixFrameBase.h"

class TextRenderer;

// The hint drawn above the error.
extern const char kErrorScreenHint[];

// The width in pixels of one character (a code point, or kInvalidByte for a byte that starts no
// UTF-8 sequence); first and last say whether it begins or ends its line, where a renderer
// trims the glyph's left bearing and lets its overhang count.
using ErrorCharWidth = std::function<int(int code_point, bool first, bool last)>;

// One line of wrapped text: the bytes [begin, end) of the text it came from (a line break is
// in neither line) and what to draw.
struct ErrorTextLine {
  size_t begin = 0, end = 0;
  std::string text;
};

// Breaks text into lines that fit width pixels: at its own line breaks, then after the last
// space before the character that would overflow (or before that character, when the line
// has no space to break at). Tabs count and draw as four spaces; carriage returns are dropped.
// Work is linear in the length of the text. Never returns an empty list.
std::vector<ErrorTextLine> WrapErrorTextLines(const std::string& text, int width, const ErrorCharWidth& width_of);
// The same, only the texts of the lines.
std::vector<std::string> WrapErrorText(const std::string& text, int width, const ErrorCharWidth& width_of);

// What the screen shows of an error in at most `rows` rows: every line when they fit; else the
// first and the last lines around one line that counts the bytes left out. Only a bounded head
// and tail of a long error are ever wrapped, so its size costs nothing beyond one copy.
class ErrorTextLayout {
 public:
  explicit ErrorTextLayout(const std::string& error);
  struct Row {
    std::string text;
    bool left_out = false;  // the line that stands for what is not shown
  };
  std::vector<Row> Layout(int width, int rows, const ErrorCharWidth& width_of) const;
  // Bytes of the error that no layout wraps (0 unless it is long).
  size_t skipped() const { return skipped_; }

 private:
  std::string head_, tail_;  // the whole error in head_ when it is short
  size_t skipped_ = 0;
};

// Fills the window: a dark background, the hint and the error text with its traceback.
class ErrorScreen : public BrixFrame {
 public:
  explicit ErrorScreen(const std::string& error);
  ~ErrorScreen() override;
  std::string GetType() override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  const std::vector<ErrorTextLayout::Row>& lines() const { return lines_; }

 private:
  int RowStep() const;  // pixels from one row of text to the next

  ErrorTextLayout error_;
  std::vector<ErrorTextLayout::Row> lines_;  // the hint, a blank row, then the error's rows
  size_t hint_rows_ = 0;
  TextRenderer* renderer_ = nullptr;
};

// The line over the running game while saved scripts do not compile (--watch): each refused
// file with its line and the compiler's message, until a save compiles. Draws nothing, and lays
// out nothing, while no save is refused.
class RefusedSaveBar : public BrixFrame {
 public:
  // What each refused save's row begins with (the log line's words).
  static const char kPrefix[];
  RefusedSaveBar() {}
  ~RefusedSaveBar() override;
  std::string GetType() override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  void Layout() const;  // when the refusals or the width changed

  mutable int laid_out_generation_ = -1;
  mutable std::vector<std::string> rows_;
  mutable TextRenderer* renderer_ = nullptr;
};
