// Keys, key states, key events and listeners of one window's input, and the derived keys
// (keys computed from other keys, such as "Shift" or "Gui select next").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Brix/Keys.h"

class BrixWindow;

bool IsJoystickAxis(const Key& k);
bool IsJoystickHat(const Key& k);
bool IsJoystickButton(const Key& k);
bool IsMouseKey(const Key& k);
bool IsKeyboardKey(const Key& k);
bool IsDerivedKey(const Key& k);
// Display name: "A", "Left shift", "Joystick #2 button #1", a derived key's registered name ...
std::string GetName(const Key& k);

struct KeyEvent {
  enum Type { Nothing = 0, Release = 1, Press = 2, RepeatPress = 3, DoublePress = 4 };
  std::vector<Key> keys;  // the physical key first, then the any-joystick and derived keys it moved
  int type = Nothing;
  // Typed text (UTF-8) from the system's text input, in an event of type Nothing with no keys.
  std::string text;
  KeyEvent() {}
  KeyEvent(const std::vector<Key>& k, int t) : keys(k), type(t) {}
  // Whether the event names the key.
  bool Contains(const Key& k) const;
};

class Input;

class KeyListener {
 public:
  virtual ~KeyListener();
  virtual void OnKeyEvent(const KeyEvent& event) = 0;
  // Registers with the window's input (input()) or with the given one.
  void StartListening();
  void StartListening(Input* input);
  void StopListening();
  bool IsListening() const { return id_ != 0; }

 private:
  friend class Input;
  int id_ = 0;
  Input* input_ = nullptr;
};

// ----- Derived keys -----

// A derived key is held down by an active binding whose main key is down; a binding is active
// when every modifier's down state equals its flag.
struct DerivedKeyBinding {
  Key key;
  std::vector<Key> modifiers;
  std::vector<bool> down;
};

constexpr Key kKeyEitherShift(0, kDeviceDerived);
constexpr Key kKeyEitherControl(1, kDeviceDerived);
constexpr Key kKeyEitherAlt(2, kDeviceDerived);
constexpr Key kGuiKeyPageUp(3, kDeviceDerived);
constexpr Key kGuiKeyPageRight(4, kDeviceDerived);
constexpr Key kGuiKeyPageDown(5, kDeviceDerived);
constexpr Key kGuiKeyPageLeft(6, kDeviceDerived);
constexpr Key kGuiKeyScrollUp(7, kDeviceDerived);
constexpr Key kGuiKeyScrollRight(8, kDeviceDerived);
constexpr Key kGuiKeyScrollDown(9, kDeviceDerived);
constexpr Key kGuiKeyScrollLeft(10, kDeviceDerived);
constexpr Key kGuiKeyUp(11, kDeviceDerived);
constexpr Key kGuiKeyRight(12, kDeviceDerived);
constexpr Key kGuiKeyDown(13, kDeviceDerived);
constexpr Key kGuiKeyLeft(14, kDeviceDerived);
constexpr Key kGuiKeyConfirm(15, kDeviceDerived);
constexpr Key kGuiKeyCancel(16, kDeviceDerived);
constexpr Key kGuiKeyPrimaryClick(17, kDeviceDerived);
constexpr Key kGuiKeySecondaryClick(18, kDeviceDerived);
constexpr Key kGuiKeySelectNext(19, kDeviceDerived);
constexpr Key kGuiKeySelectPrev(20, kDeviceDerived);
const int kNumFixedDerivedKeys = 3;  // Shift, Control and Alt keep their bindings
const int kNumBasicDerivedKeys = 21;

Key AllocateDerivedKey(const std::string& name);
int GetNumDerivedKeys();
const std::vector<DerivedKeyBinding>& GetDerivedKeyBindings(const Key& derived_key);
void BindDerivedKey(const Key& derived_key, const Key& key);
void BindDerivedKey(const Key& derived_key, const Key& key, const Key& modifier1, bool down1, const Key& modifier2,
                    bool down2);
void BindDerivedKey(const Key& derived_key, const Key& key, const std::vector<Key>& modifiers,
                    const std::vector<bool>& down);
void ClearDerivedKeyBindings(const Key& derived_key);
// Allocates the basic derived keys with their fixed and default bindings (once per process).
void InitDerivedKeys();
void AllocateBasicDerivedKeys();
// Replaces the bindings of the GUI derived keys by the defaults.
void SetDefaultGuiBindings();

// ----- Key states -----

struct KeyState {
  float press_amount = 0;
  bool is_down = false;
  bool was_down_this_frame = false;
  int double_press_timer = 0;
  bool pressed_this_frame = false;
};

// State of a key read from a device.
struct RawKeyState : KeyState {
  float device_amount = 0;
  int hold_left = 0;
  int hold_time = 0;
  bool device_repeats = false;
  int repeat_timer = 0;
};

// Where the input step takes its samples, joysticks and cursor from: the window's OS layer,
// or a stand-in given to SetSource (tests, benchmarks).
class InputSource {
 public:
  virtual ~InputSource() {}
  // This frame's samples; the last one is the sentinel with the current time and cursor.
  virtual void GetOsEvents(std::vector<OsKeyEvent>* events) = 0;
  virtual void RefreshJoysticks() = 0;
  virtual int GetNumJoysticks() = 0;
  // Whether joysticks were plugged in or out since the last call.
  virtual bool JoysticksChanged() = 0;
  // The client area's top-left corner in screen pixels.
  virtual void GetClientOrigin(int* x, int* y) = 0;
  virtual void ShowCursor(bool shown) = 0;
  // What else the frame brought: every key's events, typed text and gamepad changes (in the
  // vectors, whose old contents go). Sources without them bring none.
  virtual void TakeFrameInput(std::vector<OsKeyboardEvent>* keys, std::vector<std::string>* text,
                              std::vector<OsGamepadEvent>* pads) {
    keys->clear();
    text->clear();
    pads->clear();
  }
  // Whether the system's text input is on, so that typed characters arrive as text.
  virtual bool IsTextInputOn() { return false; }
};

class Input {
 public:
  // Bounds on the 10 ms ticks one gap between samples replays: after a step that dropped its
  // samples (out of focus, window re-created), and anywhere else.
  static constexpr int kMaxTicksAfterRelease = 5;
  static constexpr int kMaxTicksPerGap = 100;
  // Key timing advances in ticks of this many milliseconds of sample time.
  static constexpr int kTickMs = 10;
  // Joysticks are looked for again at most this often (milliseconds of frame time).
  static constexpr int kJoystickRefreshMs = 250;

  explicit Input(BrixWindow* window);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The input step: turns this frame's samples into key states and events.
  void Think(bool release_all, int dt);
  // Takes samples and device facts from the given source instead of the OS (not owned; null
  // restores the OS).
  void SetSource(InputSource* source) { source_ = source; }

  // The state of a key, or null for a joystick that is not present; other keys out of range
  // are fatal.
  const KeyState* GetKeyState(const Key& key) const;
  bool IsKeyDownNow(const Key& key) const;
  bool IsKeyDownFrame(const Key& key) const;
  bool WasKeyPressed(const Key& key) const;
  float GetPressAmount(const Key& key) const;
  int GetMouseX() const { return mouse_x_; }
  int GetMouseY() const { return mouse_y_; }
  bool IsNumLockSet() const { return num_lock_; }
  bool IsCapsLockSet() const { return caps_lock_; }
  char GetAsciiValue(const Key& key) const;
  void SetMouseCursorVisible(bool visible);
  bool IsMouseCursorShown() const { return cursor_shown_; }
  void SetMouseSensitivity(float sensitivity) { mouse_sensitivity_ = sensitivity; }
  int GetNumJoysticks() const { return (int)joysticks_.size(); }

  // This frame's events of every key (also keys without a sample or a name above), typed
  // text and gamepad changes. When the keys are let go (out of focus), the keys still down get
  // a release event and the frame's other key events and typed text are dropped.
  const std::vector<OsKeyboardEvent>& GetKeyboardEvents() const { return keyboard_events_; }
  const std::vector<std::string>& GetTypedText() const { return typed_text_; }
  // Whether typed characters arrive as text events (the system's text input is on); when not,
  // they are read from the key presses.
  bool IsTextInputOn();
  const std::vector<OsGamepadEvent>& GetGamepadEvents() const { return gamepad_events_; }
  // By keyboard index, as the keyboard events left it; out-of-range indices are false.
  bool IsAnyKeyDown(int index) const;
  bool WasAnyKeyPressed(int index) const;
  bool WasGamepadButtonPressed(int pad, int button) const;

  int AddListener(KeyListener* listener);
  void RemoveListener(int id);

 private:
  typedef std::array<RawKeyState, kNumJoystickKeys> JoystickStates;

  KeyState* FindState(const Key& key);
  RawKeyState* FindRawState(const Key& key);
  InputSource* Source();
  void UpdateCursor();
  // The steps of Think, in order.
  void RecomputeDerivedKeys();
  // Whether the joystick count changed (their keys were let go and their states replaced).
  bool RefreshJoysticksWhenDue(InputSource* source, int dt);
  void TakeSamples(InputSource* source);
  void TakeFrameInput(InputSource* source, bool release_all);
  void TakeLocksAndCursor(const OsKeyEvent& sample);
  void BeginFrame();
  void ReplayTicksBefore(int sample_index);
  void ProcessSample(const OsKeyEvent& sample);
  void Tick();
  void SkipTicks(int ticks);
  bool RecomputeKey(const Key& key);
  void OnOsKeyEvent(const Key& key, float amount);
  void GenerateEvents(const Key& key, int type);
  bool TriggersDerived(const Key& derived, const Key& k) const;
  void DispatchEvent(const KeyEvent& event);
  void ReleaseDeviceKeys();
  static int SetIsDown(KeyState* state, bool down, bool from_device);
  static int OnDeviceAmount(RawKeyState* state, float amount);
  static int OnDelay(RawKeyState* state, int dt);

  BrixWindow* window_;
  InputSource* source_ = nullptr;
  InputSource* os_source_;
  int last_sample_time_ = 0;
  bool time_started_ = false;
  bool samples_dropped_ = false;  // a release-all step dropped samples since the last one used
  int window_x_ = -1, window_y_ = -1;
  bool num_lock_ = false, caps_lock_ = false;
  float mouse_sensitivity_ = 1.0f;
  int mouse_x_ = 0, mouse_y_ = 0;
  int pending_dx_ = 0, pending_dy_ = 0;
  bool cursor_wanted_visible_ = true;
  bool cursor_shown_ = true;
  int joystick_refresh_timer_ = kJoystickRefreshMs;  // the first step looks for joysticks
  bool joystick_refresh_wanted_ = true;
  std::vector<std::pair<int, KeyListener*>> listeners_;
  int next_listener_id_ = 1;
  RawKeyState keyboard_[kNumKeyboardKeys];
  std::vector<JoystickStates> joysticks_;
  KeyState any_joystick_[kNumJoystickKeys];
  std::vector<KeyState> derived_;
  std::vector<OsKeyEvent> samples_;  // reused every step
  std::vector<OsKeyboardEvent> keyboard_events_;
  std::vector<std::string> typed_text_;
  std::vector<OsGamepadEvent> gamepad_events_;
  bool any_key_down_[kNumKeyboardKeys] = {};
  bool any_key_pressed_[kNumKeyboardKeys] = {};
};
