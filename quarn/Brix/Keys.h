// Keys of the input devices and the raw samples the platform layer takes of them: the
// vocabulary shared by the platform layer below and the input layer above.
#pragma once

#include <cstdint>

const int16_t kDeviceKeyboard = -1;
const int16_t kDeviceAnyJoystick = -2;
const int16_t kDeviceDerived = -3;
const int kNumKeyboardKeys = 314;
const int kNumJoystickKeys = 60;

// One key of one device: a keyboard or mouse key, a joystick axis direction, hat direction
// or button, or a derived key.
struct Key {
  int16_t index;
  int16_t device;
  constexpr Key() : index(-2), device(kDeviceKeyboard) {}
  constexpr Key(int i, int d = kDeviceKeyboard) : index((int16_t)i), device((int16_t)d) {}
  constexpr bool operator==(const Key& o) const { return index == o.index && device == o.device; }
  constexpr bool operator!=(const Key& o) const { return !(*this == o); }
  constexpr bool operator<(const Key& o) const {
    return device != o.device ? device < o.device : index < o.index;
  }
  bool IsJoystickAxis() const { return device != kDeviceKeyboard && index >= 0 && index <= 11; }
  bool IsJoystickHat() const { return device != kDeviceKeyboard && index >= 12 && index <= 27; }
  bool IsJoystickButton() const { return device != kDeviceKeyboard && index >= 28 && index <= 59; }
  bool IsMouseKey() const { return device == kDeviceKeyboard && index >= 300; }
  bool IsKeyboardKey() const { return device == kDeviceKeyboard && index >= 0 && index < 300; }
  // Keys whose state is computed from other keys rather than read from a device.
  bool IsDerivedKey() const { return device == kDeviceDerived || device == kDeviceAnyJoystick; }
};

constexpr Key kNoKey(-2, kDeviceKeyboard);   // "None"; also the key of a mouse-motion sample
constexpr Key kAnyKey(-1, kDeviceKeyboard);  // "Any"; also "no mapping" in scan-code tables

// Keyboard-device indices. Printable keys use the character they type without Shift.
enum KeyIndex {
  kKeyBackspace = 8, kKeyTab = 9, kKeyEnter = 13, kKeyEscape = 27, kKeySpace = 32,
  kKeyApostrophe = 39, kKeyComma = 44, kKeyMinus = 45, kKeyPeriod = 46, kKeySlash = 47,
  kKey0 = 48, kKey9 = 57, kKeySemicolon = 59, kKeyEquals = 61,
  kKeyLeftBracket = 91, kKeyBackslash = 92, kKeyRightBracket = 93, kKeyGrave = 96,
  kKeyA = 97, kKeyZ = 122,
  kKeyF1 = 129, kKeyF2 = 130, kKeyF5 = 133, kKeyF12 = 140,
  kKeyCapsLock = 150, kKeyNumLock = 151, kKeyScrollLock = 152, kKeyPrintScreen = 153, kKeyPause = 154,
  kKeyLeftShift = 155, kKeyRightShift = 156, kKeyLeftControl = 157, kKeyRightControl = 158,
  kKeyLeftAlt = 159, kKeyRightAlt = 160, kKeyLeftGui = 161, kKeyRightGui = 162,
  kKeyRight = 166, kKeyLeft = 167, kKeyUp = 168, kKeyDown = 169,
  kKeyPadDivide = 170, kKeyPadMultiply = 171, kKeyPadMinus = 172, kKeyPadPlus = 173, kKeyPadEnter = 174,
  kKeyPadPeriod = 175, kKeyPadEquals = 176, kKeyPad0 = 177, kKeyPad9 = 186,
  kKeyDelete = 190, kKeyHome = 191, kKeyInsert = 192, kKeyEnd = 193, kKeyPageUp = 194, kKeyPageDown = 195,
  kKeyMouseUp = 300, kKeyMouseRight = 301, kKeyMouseDown = 302, kKeyMouseLeft = 303,
  kKeyMouseWheelUp = 304, kKeyMouseWheelDown = 305,
  kKeyMouseLeftButton = 306, kKeyMouseRightButton = 307, kKeyMouseMiddleButton = 308,
  kKeyMouseButton4 = 309, kKeyMouseButton8 = 313,
};

// Joystick-device indices (also those of kDeviceAnyJoystick).
enum JoystickKeyIndex {
  kJoyRight = 0, kJoyLeft = 1, kJoyUp = 2, kJoyDown = 3,  // X and Y axes; 4-11: axes 3-6, + then -
  kJoyFirstHat = 12,     // hat h: 12 + 4h up, right, down, left
  kJoyFirstButton = 28,  // button b (from 0): 28 + b
};

// One raw input sample.
struct OsKeyEvent {
  Key key;          // the key sampled, or kNoKey for mouse motion
  float amount = 0; // 1 or 0 for keys and buttons; -1 ... 1 for axes and hats
  int dx = 0, dy = 0;  // mouse motion (kNoKey samples only)
  // Typed text arrived here: its index in the frame's typed text (kNoKey samples only), so
  // that it reaches the frames in order with the key presses around it; -1 for none.
  int text = -1;
  int time = 0;        // GetTime milliseconds
  int cursor_x = 0, cursor_y = 0;  // screen pixels
  bool num_lock = false, caps_lock = false;
};

// Keyboard indices of keys that give no sample (the key stream above leaves them out), used
// only by the every-key event stream below. The gui keys and the key pad's equals sign keep
// their names' indices (161, 162, 176).
enum ExtraKeyIndex {
  kKeyF13 = 196, kKeyF24 = 207, kKeyApplication = 208, kKeyNonUsBackslash = 209,
};

// One keyboard event of any key, as the keyboard gave it: presses, the keyboard's own repeats
// and releases, with the modifiers held. Unlike the samples it covers every key.
struct OsKeyboardEvent {
  enum Kind { Press = 0, Repeat = 1, Release = 2 };
  enum Modifier { Shift = 1, Control = 2, Alt = 4, Gui = 8, NumLock = 16, CapsLock = 32 };
  int16_t index = 0;  // keyboard index
  uint8_t kind = Press;
  uint8_t modifiers = 0;
};

// Gamepad buttons and axes in the standard layout of a game controller (a mapping gives every
// device that layout); these are also the orders of their script names.
enum GamepadButton {
  kPadA, kPadB, kPadX, kPadY, kPadBack, kPadGuide, kPadStart, kPadLeftStick, kPadRightStick,
  kPadLeftShoulder, kPadRightShoulder, kPadUp, kPadDown, kPadLeft, kPadRight, kNumGamepadButtons
};
enum GamepadAxis {
  kPadLeftX, kPadLeftY, kPadRightX, kPadRightY, kPadTriggerLeft, kPadTriggerRight, kNumGamepadAxes
};

// A gamepad plugged in or out, or one of its buttons going down. Gamepads are numbered from 0
// in the order they came; a removal moves the later ones down by one.
struct OsGamepadEvent {
  enum Kind { Added = 0, Removed = 1, ButtonDown = 2 };
  uint8_t kind = Added;
  int8_t button = 0;
  int16_t pad = 0;
};
