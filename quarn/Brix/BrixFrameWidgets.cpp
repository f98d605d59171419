#include "Brix/BrixFrameWidgets.h"

#include "Brix/BrixWindow.h"

// ----- Text styles -----

TextStyle kDefaultTextStyle(Color(0, 0, 0, 1), 0.025f, nullptr, 0);

int TextPixelSize(float fraction) {
  BrixWindow* w = window();
  return w ? (int)(w->GetHeight() * fraction) : 0;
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

// ----- Views and widgets -----

// ----- Sliders and buttons -----

// ----- Menus, prompts and dialogs -----

// ----- Default style -----

void InitDefaultGuiStyle(Font* font) {
  kDefaultTextStyle = TextStyle(Color(0, 0, 0, 1), 0.025f, font, 0);
}

void FreeDefaultGuiStyle() { kDefaultTextStyle.font = nullptr; }
