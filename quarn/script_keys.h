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

// ----- Every key -----
// The keyboard index of a name of the every-key table ("f5", "pageup", "kpenter", "lshift",
// "a", "7", ";" ...), -1 for a name not in it. Names are lower case and never ambiguous.
int AnyKeyIndexFromName(const std::string& name);
// The table's name of a keyboard index, "" for an index without one.
const char* AnyKeyName(int index);
// The modifier bits of a keyboard event as words separated by spaces ("shift ctrl"), in the
// order shift, ctrl, alt, gui, numlock, capslock; "" for none.
std::string ModifierText(int modifiers);
// The warning for a key query given a name that is not one of its own but is a name of the
// every-key table, which the query reads by its first character only; "" when there is no
// trap. function: the query's script name.
std::string KeyNameTrapWarning(const char* function, const std::string& name);

// Gamepad button and axis numbers of their script names ("a", "dpup", "leftx" ...); -1 when
// unknown.
int GamepadButtonFromName(const std::string& name);
int GamepadAxisFromName(const std::string& name);
