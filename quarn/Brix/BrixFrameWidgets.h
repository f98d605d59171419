// Widgets, text frames, menus and prompts of the GUI library, and the default style.
#pragma once

#include "Brix/Image.h"

class Font;

enum TextFlags { kTextBold = 1, kTextItalic = 2, kTextUnderline = 4 };

struct TextStyle {
  Color color;
  float size = 0.025f;  // fraction of the window height
  Font* font = nullptr;
  int flags = 0;
  TextStyle() {}
  TextStyle(const Color& c, float s, Font* f, int fl) : color(c), size(s), font(f), flags(fl) {}
};

extern TextStyle kDefaultTextStyle;

// Fills the default text style with the font (and replaces the default widget views).
void InitDefaultGuiStyle(Font* font);
void FreeDefaultGuiStyle();
