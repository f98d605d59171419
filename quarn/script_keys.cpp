/*
 * Translates between the key, button and axis names that scripts use and the engine's indices,
 * through two separate key tables. The query table is read by ScriptKeyFromName, which knows a few
 * whole names and reads any other by its first character; the every-key table, built once into a
 * vector indexed by key, gives exact names for AnyKeyIndexFromName and AnyKeyName.
 * KeyNameTrapWarning compares the two to find names the first-character rule would misread.
 */
#include "script_keys.h"

#include "debug.h"

#include <cstring>
#include <string>

namespace {
struct NamedKey {
  const char* name;
  int index;
};

// The names IsKeyDownFrame and WasKeyPressed_Frame know as whole names.
const NamedKey kQueryNames[] = {
      {"arrow_left", kKeyLeft},          {"arrow_right", kKeyRight},
      {"arrow_up", kKeyUp},              {"arrow_down", kKeyDown},
      {"enter", kKeyEnter},              {"mouse_left", kKeyMouseLeftButton},
      {"mouse_right", kKeyMouseRightButton}, {"mouse_middle", kKeyMouseMiddleButton},
      {"mouse_wheel_up", kKeyMouseWheelUp},  {"mouse_wheel_down", kKeyMouseWheelDown},
      {"shift", kKeyLeftShift},          {"shift_left", kKeyLeftShift},
      {"shift_right", kKeyRightShift},   {"ctrl", kKeyLeftControl},
      {"printscreen", kKeyPrintScreen},  {"escape", kKeyEscape},
};
}  // namespace

Key ScriptKeyFromName(const std::string& id) {
  // A whole name from kQueryNames wins; any other name becomes the keyboard key of its first
  // character, so "space" reads as the 's' key and "a" as index 97, and an empty name fails the
  // CHECK.
  for (const auto& n : kQueryNames)
    if (id == n.name) return Key(n.index, kDeviceKeyboard);
  CHECK(id.size() > 0);
  return Key((signed char)id[0], kDeviceKeyboard);
}

std::string KeyNameForScripts(const Key& key) {
  if (key.device != kDeviceKeyboard) return "";
  switch (key.index) {
    case kKeyMouseLeftButton: return "mouse_left";
    case kKeyMouseRightButton: return "mouse_right";
    case kKeyMouseMiddleButton: return "mouse_middle";
    case kKeyMouseWheelUp: return "mouse_wheel_up";
    case kKeyMouseWheelDown: return "mouse_wheel_down";
    case kKeyLeft: return "arrow_left";
    case kKeyRight: return "arrow_right";
    case kKeyUp: return "arrow_up";
    case kKeyDown: return "arrow_down";
    case 96: return "`";
    case kKeyF2: return "f2";
    case kKeyDelete: return "delete";
    case kKeyPrintScreen: return "printscreen";
    case kKeyEnter: return "enter";
    case kKeyEscape: return "escape";
    default: break;
  }
  // Lowercase letters and digits name themselves by their ASCII code, e.g. index 97 gives "a"; any
  // other index gives "".
  if ((key.index >= 97 && key.index <= 122) || (key.index >= 48 && key.index <= 57))
    return std::string(1, (char)key.index);
  return "";
}

const char* KeyEventKindText(int type) {
  switch (type) {
    case KeyEvent::DoublePress: return "press_double";
    case KeyEvent::RepeatPress: return "press_repeat";
    case KeyEvent::Press: return "press";
    case KeyEvent::Release: return "release";
    default: return "nothing";
  }
}

// ----- Every key -----
namespace {
// Names of the keys that are not a letter, a digit, a function key or a key pad digit.
const NamedKey kAnyKeyNames[] = {
    {"backspace", kKeyBackspace}, {"tab", kKeyTab}, {"enter", kKeyEnter}, {"escape", kKeyEscape},
    {"space", kKeySpace}, {"'", kKeyApostrophe}, {",", kKeyComma}, {"-", kKeyMinus}, {".", kKeyPeriod},
    {"/", kKeySlash}, {";", kKeySemicolon}, {"=", kKeyEquals}, {"[", kKeyLeftBracket}, {"\\", kKeyBackslash},
    {"]", kKeyRightBracket}, {"`", kKeyGrave}, {"capslock", kKeyCapsLock}, {"numlock", kKeyNumLock},
    {"scrolllock", kKeyScrollLock}, {"printscreen", kKeyPrintScreen}, {"pause", kKeyPause},
    {"lshift", kKeyLeftShift}, {"rshift", kKeyRightShift}, {"lctrl", kKeyLeftControl},
    {"rctrl", kKeyRightControl}, {"lalt", kKeyLeftAlt}, {"ralt", kKeyRightAlt}, {"lgui", kKeyLeftGui},
    {"rgui", kKeyRightGui}, {"right", kKeyRight}, {"left", kKeyLeft}, {"up", kKeyUp}, {"down", kKeyDown},
    {"kp/", kKeyPadDivide}, {"kp*", kKeyPadMultiply}, {"kp-", kKeyPadMinus}, {"kp+", kKeyPadPlus},
    {"kpenter", kKeyPadEnter}, {"kp.", kKeyPadPeriod}, {"kp=", kKeyPadEquals}, {"delete", kKeyDelete},
    {"home", kKeyHome}, {"insert", kKeyInsert}, {"end", kKeyEnd}, {"pageup", kKeyPageUp},
    {"pagedown", kKeyPageDown}, {"menu", kKeyApplication}, {"nonusbackslash", kKeyNonUsBackslash},
};

// Every index's name, built once: the table above, a-z, 0-9, kp0-kp9, f1-f24.
const std::vector<std::string>& AnyKeyNames() {
  // Built on the first call and never freed; slots no table names keep an empty string, and every
  // index written must lie below kNumKeyboardKeys. Letters and digits sit at their ASCII codes,
  // e.g. 'a' at 97.
  static const std::vector<std::string>* names = [] {
    auto* n = new std::vector<std::string>(kNumKeyboardKeys);
    for (const NamedKey& k : kAnyKeyNames) (*n)[k.index] = k.name;
    for (int c = 'a'; c <= 'z'; c++) (*n)[c] = std::string(1, (char)c);
    for (int c = '0'; c <= '9'; c++) (*n)[c] = std::string(1, (char)c);
    for (int i = 0; i <= 9; i++) (*n)[kKeyPad0 + i] = "kp" + std::to_string(i);
    for (int i = 0; i < 12; i++) (*n)[kKeyF1 + i] = "f" + std::to_string(i + 1);
    for (int i = 0; i < 12; i++) (*n)[kKeyF13 + i] = "f" + std::to_string(i + 13);
    return n;
  }();
  return *names;
}
}  // namespace

int AnyKeyIndexFromName(const std::string& name) {
  // Unnamed slots hold empty strings, so without this check "" would match the first unnamed
  // index.
  if (name.empty()) return -1;
  const std::vector<std::string>& names = AnyKeyNames();
  for (int i = 0; i < (int)names.size(); i++)
    if (names[i] == name) return i;
  return -1;
}

const char* AnyKeyName(int index) {
  // Out-of-range and unnamed indices both give ""; the pointer stays valid because the vector is
  // never freed.
  if (index < 0 || index >= kNumKeyboardKeys) return "";
  return AnyKeyNames()[index].c_str();
}

std::string ModifierText(int modifiers) {
  static const NamedKey kWords[] = {
      {"shift", OsKeyboardEvent::Shift}, {"ctrl", OsKeyboardEvent::Control},
      {"alt", OsKeyboardEvent::Alt},     {"gui", OsKeyboardEvent::Gui},
      {"numlock", OsKeyboardEvent::NumLock}, {"capslock", OsKeyboardEvent::CapsLock},
  };
  std::string text;
  // Words follow kWords' fixed order, separated by single spaces: Shift | Control gives "shift
  // ctrl", and 0 gives "".
  for (const NamedKey& w : kWords) {
    if (!(modifiers & w.index)) continue;
    if (!text.empty()) text += ' ';
    text += w.name;
  }
  return text;
}

std::string KeyNameTrapWarning(const char* function, const std::string& name) {
  // No warning for one-character names, whose first-character reading is exact, for names the
  // every-key table lacks, or for whole query names. Example: ("IsKeyDownFrame", "space") warns
  // that it tests "s" and points to Key_IsDown("space").
  if (name.size() < 2 || AnyKeyIndexFromName(name) < 0) return "";
  for (const NamedKey& n : kQueryNames)
    if (name == n.name) return "";
  // Only WasKeyPressed_Frame is pointed to Key_WasPressed; any other function name gets
  // Key_IsDown.
  const bool pressed = strcmp(function, "WasKeyPressed_Frame") == 0;
  return std::string(function) + "(\"" + name + "\") tests the key of its first character \"" + name.substr(0, 1) +
         "\" (it reads longer names by their first character only); for the " + name + " key use " +
         (pressed ? "Key_WasPressed" : "Key_IsDown") + "(\"" + name + "\")";
}

int GamepadButtonFromName(const std::string& name) {
  static const char* const kButtons[kNumGamepadButtons] = {
      "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder", "rightshoulder",
      "dpup", "dpdown", "dpleft", "dpright"};
  // The index is the name's position in kButtons, e.g. "x" gives 2; unknown names give -1, as do
  // unknown axes below.
  for (int i = 0; i < kNumGamepadButtons; i++)
    if (name == kButtons[i]) return i;
  return -1;
}

int GamepadAxisFromName(const std::string& name) {
  static const char* const kAxes[kNumGamepadAxes] = {"leftx", "lefty", "rightx", "righty", "triggerleft",
                                                     "triggerright"};
  for (int i = 0; i < kNumGamepadAxes; i++)
    if (name == kAxes[i]) return i;
  return -1;
}
