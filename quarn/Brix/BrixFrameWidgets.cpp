#include "Brix/BrixFrameWidgets.h"

// ----- Text styles -----

TextStyle kDefaultTextStyle(Color(0, 0, 0, 1), 0.025f, nullptr, 0);

// ----- Text frames -----

// ----- Views and widgets -----

// ----- Sliders and buttons -----

// ----- Menus, prompts and dialogs -----

// ----- Default style -----

void InitDefaultGuiStyle(Font* font) {
  kDefaultTextStyle = TextStyle(Color(0, 0, 0, 1), 0.025f, font, 0);
}

void FreeDefaultGuiStyle() { kDefaultTextStyle.font = nullptr; }
