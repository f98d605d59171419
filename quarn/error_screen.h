// The error screen: what the window shows while failed scripts wait for a saved fix (--watch).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Brix/BrixFrameBase.h"

class TextRenderer;

// The hint drawn above the error.
extern const char kErrorScreenHint[];

// Breaks text into lines that fit width pixels as measured by width_of: at its own line breaks,
// then before the word (or, for one longer than a line, the character) that would overflow.
// Tabs become four spaces. Never returns an empty list.
std::vector<std::string> WrapErrorText(const std::string& text, int width,
                                       const std::function<int(const std::string&)>& width_of);

// Fills the window: a dark background, the hint and the error text with its traceback.
class ErrorScreen : public BrixFrame {
 public:
  explicit ErrorScreen(const std::string& error);
  ~ErrorScreen() override;
  std::string GetType() override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::string error_;
  std::vector<std::string> lines_;
  TextRenderer* renderer_ = nullptr;
};
