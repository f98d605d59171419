#include "error_screen.h"

#include <epoxy/gl.h>

#include "Brix/OpenGl.h"

#include "Brix/BrixFrameWidgets.h"
#include "Brix/Font.h"

const char kErrorScreenHint[] = "The scripts stopped. Save a fixed script to continue; Escape quits.";

namespace {
const float kTextSize = 0.022f;  // of the window height: 16 pixels at 768, 8 rows of text a tenth
const int kMargin = 16;
}  // namespace

std::vector<std::string> WrapErrorText(const std::string& text, int width,
                                       const std::function<int(const std::string&)>& width_of) {
  std::vector<std::string> out;
  std::string source;
  for (char c : text) {
    if (c == '\t') source += "    ";
    else if (c != '\r') source += c;
  }
  size_t begin = 0;
  while (begin <= source.size()) {
    size_t end = source.find('\n', begin);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(begin, end - begin);
    while (width_of(line) > width && line.size() > 1) {
      // The longest head that fits, cut after a space when there is one.
      size_t fit = 1;
      while (fit < line.size() && width_of(line.substr(0, fit + 1)) <= width) ++fit;
      size_t space = line.rfind(' ', fit - 1);
      size_t cut = (space != std::string::npos && space > 0) ? space + 1 : fit;
      out.push_back(line.substr(0, cut));
      line = line.substr(cut);
    }
    out.push_back(line);
    begin = end + 1;
  }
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
  auto width_of = [renderer](const std::string& s) { return renderer->GetTextWidth(s, true, true); };
  lines_ = WrapErrorText(kErrorScreenHint, width_ - 2 * kMargin, width_of);
  lines_.push_back("");
  for (const std::string& line : WrapErrorText(error_, width_ - 2 * kMargin, width_of)) lines_.push_back(line);
}

void ErrorScreen::Render() const {
  GlBeforeGlThatKeepsFog();
  glDisable(GL_TEXTURE_2D);
  glColor3f(0.12f, 0.02f, 0.02f);
  glBegin(GL_QUADS);
  glVertex2i(x_, y_);
  glVertex2i(x_ + width_, y_);
  glVertex2i(x_ + width_, y_ + height_);
  glVertex2i(x_, y_ + height_);
  glEnd();
  if (!renderer_) return;
  int step = renderer_->GetLineHeight() + 2;
  int y = y_ + kMargin;
  for (size_t i = 0; i < lines_.size() && y + step <= y_ + height_; ++i, y += step) {
    // The hint in yellow, the error in white.
    Color colour = i == 0 ? Color(1, 1, 0) : Color(1, 1, 1);
    if (!lines_[i].empty()) renderer_->Print(x_ + kMargin, y, lines_[i], colour);
  }
}
