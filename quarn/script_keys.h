// The names scripts use for keys: in the key queries (IsKeyDownFrame) and in UI_Key's events.
#pragma once

#include <string>

#include "Brix/Input.h"

// The keyboard key a script names: "arrow_left", "mouse_left", "escape", ... or a one-character
// name for the key of that character. The empty name is fatal.
Key ScriptKeyFromName(const std::string& id);
// The name UI_Key gets for a key, "" when the key has none.
std::string KeyNameForScripts(const Key& key);
// The kind of a key event as UI_Key gets it: "press", "press_double", "press_repeat", "release".
const char* KeyEventKindText(int type);
