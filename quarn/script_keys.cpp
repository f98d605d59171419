// Part of the host's core module: its checks and log lines carry the core's name.
#define VEX_SOURCE_FILE "quarn/core.cpp"

#include "script_keys.h"

#include "debug.h"

Key ScriptKeyFromName(const std::string& id) {
  static const struct {
    const char* name;
    int index;
  } kNames[] = {
      {"arrow_left", kKeyLeft},          {"arrow_right", kKeyRight},
      {"arrow_up", kKeyUp},              {"arrow_down", kKeyDown},
      {"enter", kKeyEnter},              {"mouse_left", kKeyMouseLeftButton},
      {"mouse_right", kKeyMouseRightButton}, {"mouse_middle", kKeyMouseMiddleButton},
      {"mouse_wheel_up", kKeyMouseWheelUp},  {"mouse_wheel_down", kKeyMouseWheelDown},
      {"shift", kKeyLeftShift},          {"shift_left", kKeyLeftShift},
      {"shift_right", kKeyRightShift},   {"ctrl", kKeyLeftControl},
      {"printscreen", kKeyPrintScreen},  {"escape", kKeyEscape},
  };
  for (const auto& n : kNames)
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
