// Widgets, text frames, menus and prompts of the GUI library, and the default style.
#pragma once

#include <string>
#include <vector>

#include "Brix/BrixFrameBase.h"
#include "Brix/Font.h"
#include "Brix/Image.h"

class TextRenderer;

// ----- Text styles -----

struct TextStyle {
  Color color;
  float size = 0.025f;  // fraction of the window height
  Font* font = nullptr;  // not owned
  int flags = 0;         // kFontBold, kFontItalic, kFontUnderline
  TextStyle() {}
  TextStyle(const Color& c, float s, Font* f, int fl) : color(c), size(s), font(f), flags(fl) {}
};

// Black, 0.025 of the window height, the font given to InitDefaultGuiStyle, no flags.
extern TextStyle kDefaultTextStyle;

// The pixel size of a size fraction of the window height: int(height x fraction), with the
// window object's height at the time of layout (0 without a System).
int TextPixelSize(float fraction);

// ----- Text frames -----

// One string in one style.
class TextFrame : public BrixFrame {
 public:
  TextFrame(const std::string& text, const TextStyle& style);
  // In the default text style.
  explicit TextFrame(const std::string& text) : TextFrame(text, kDefaultTextStyle) {}
  ~TextFrame() override;

  std::string GetType() override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

  // Dirties the size only when the text changes.
  void SetText(const std::string& text);
  const std::string& GetText() const { return text_; }
  void SetTextSize(float size);
  void SetColor(const Color& color) { color_ = color; }
  const Color& GetColor() const { return color_; }
  // Null until the first layout.
  const TextRenderer* GetRenderer() const { return renderer_; }

 private:
  std::string text_;
  Color color_;
  float size_;
  Font* font_;
  int flags_;
  TextRenderer* renderer_ = nullptr;
};

// ----- Views and widgets -----

// ----- Sliders and buttons -----

// ----- Menus, prompts and dialogs -----

// ----- Default style -----

// Fills the default text style with the font (and replaces the default widget views).
void InitDefaultGuiStyle(Font* font);
void FreeDefaultGuiStyle();
