// Keys, key states, key events and listeners of one window's input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BrixWindow;

const int16_t kDeviceKeyboard = -1;
const int16_t kDeviceAnyJoystick = -2;
const int16_t kDeviceDerived = -3;
const int kNumKeyboardKeys = 314;
const int kNumJoystickKeys = 60;

struct Key {
  int16_t index;
  int16_t device;
  Key() : index(-2), device(kDeviceKeyboard) {}
  Key(int i, int d = kDeviceKeyboard) : index((int16_t)i), device((int16_t)d) {}
  bool operator==(const Key& o) const { return index == o.index && device == o.device; }
  bool operator!=(const Key& o) const { return !(*this == o); }
  bool operator<(const Key& o) const { return device != o.device ? device < o.device : index < o.index; }
};

const Key kNoKey(-2, kDeviceKeyboard);
const Key kAnyKey(-1, kDeviceKeyboard);

// Keyboard-device indices used by the host.
enum KeyIndex {
  kKeyBackspace = 8, kKeyTab = 9, kKeyEnter = 13, kKeyEscape = 27, kKeySpace = 32,
  kKeyF1 = 129, kKeyF2 = 130, kKeyF5 = 133, kKeyF12 = 140,
  kKeyCapsLock = 150, kKeyNumLock = 151, kKeyScrollLock = 152, kKeyPrintScreen = 153, kKeyPause = 154,
  kKeyLeftShift = 155, kKeyRightShift = 156, kKeyLeftControl = 157, kKeyRightControl = 158,
  kKeyLeftAlt = 159, kKeyRightAlt = 160, kKeyLeftGui = 161, kKeyRightGui = 162,
  kKeyRight = 166, kKeyLeft = 167, kKeyUp = 168, kKeyDown = 169,
  kKeyPadDivide = 170, kKeyPadMultiply = 171, kKeyPadMinus = 172, kKeyPadPlus = 173, kKeyPadEnter = 174,
  kKeyPadPeriod = 175, kKeyPadEquals = 176, kKeyPad0 = 177,
  kKeyDelete = 190, kKeyHome = 191, kKeyInsert = 192, kKeyEnd = 193, kKeyPageUp = 194, kKeyPageDown = 195,
  kKeyMouseUp = 300, kKeyMouseRight = 301, kKeyMouseDown = 302, kKeyMouseLeft = 303,
  kKeyMouseWheelUp = 304, kKeyMouseWheelDown = 305,
  kKeyMouseLeftButton = 306, kKeyMouseRightButton = 307, kKeyMouseMiddleButton = 308,
};

bool IsJoystickAxis(const Key& k);
bool IsJoystickHat(const Key& k);
bool IsJoystickButton(const Key& k);
bool IsMouseKey(const Key& k);
bool IsKeyboardKey(const Key& k);
bool IsDerivedKey(const Key& k);
std::string GetName(const Key& k);

// One raw input sample.
struct OsKeyEvent {
  Key key;
  float amount = 0;
  int dx = 0, dy = 0;
  int time = 0;
  int cursor_x = 0, cursor_y = 0;
  bool num_lock = false, caps_lock = false;
};

struct KeyEvent {
  enum Type { Nothing = 0, Release = 1, Press = 2, RepeatPress = 3, DoublePress = 4 };
  std::vector<Key> keys;
  int type = Nothing;
  KeyEvent() {}
  KeyEvent(const std::vector<Key>& k, int t) : keys(k), type(t) {}
  // Whether the event names the key.
  bool Contains(const Key& k) const;
};

class KeyListener {
 public:
  virtual ~KeyListener();
  virtual void OnKeyEvent(const KeyEvent& event) = 0;
  void StartListening();
  void StopListening();
 private:
  int id_ = 0;
};

// Derived keys (computed from other keys) and their bindings.
extern Key kKeyEitherShift, kKeyEitherControl, kKeyEitherAlt;
extern Key kGuiKeyPrimaryClick, kGuiKeySecondaryClick, kGuiKeySelectNext, kGuiKeySelectPrev;
void AllocateBasicDerivedKeys();
int GetNumDerivedKeys();

class Input {
 public:
  explicit Input(BrixWindow* window);
  ~Input();

  // The input step: turns this frame's samples into key states and events.
  void Think(bool release_all, int dt);

  bool IsKeyDownNow(const Key& key) const;
  bool IsKeyDownFrame(const Key& key) const;
  bool WasKeyPressed(const Key& key) const;
  int GetMouseX() const { return mouse_x_; }
  int GetMouseY() const { return mouse_y_; }
  bool IsNumLockSet() const { return num_lock_; }
  bool IsCapsLockSet() const { return caps_lock_; }
  char GetAsciiValue(const Key& key) const;
  void SetMouseCursorVisible(bool visible);

  int AddListener(KeyListener* listener);
  void RemoveListener(int id);

 private:
  struct KeyState {
    float press_amount = 0;
    bool is_down = false;
    bool was_down_this_frame = false;
    int double_press_timer = 0;
    bool pressed_this_frame = false;
  };
  const KeyState* FindState(const Key& key) const;

  BrixWindow* window_;
  int mouse_x_ = 0, mouse_y_ = 0;
  bool num_lock_ = false, caps_lock_ = false;
  bool cursor_wanted_visible_ = true;
  bool cursor_shown_ = true;
  KeyState keyboard_[kNumKeyboardKeys];
  std::vector<std::pair<int, KeyListener*>> listeners_;
  int next_listener_id_ = 1;
};
