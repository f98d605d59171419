#include "Brix/BrixFrameWidgets.h"

TextStyle kDefaultTextStyle(Color(0, 0, 0, 1), 0.025f, nullptr, 0);

void InitDefaultGuiStyle(Font* font) {
  kDefaultTextStyle = TextStyle(Color(0, 0, 0, 1), 0.025f, font, 0);
}

void FreeDefaultGuiStyle() { kDefaultTextStyle.font = nullptr; }
