/*
 * Names keyboard, mouse, joystick and derived keys and gives the characters keyboard keys type. It
 * also keeps one registry of derived keys for the whole process, and the Input class turns the OS
 * layer's samples into per-key state and events. Each frame Think picks a source, recomputes
 * derived keys, refreshes joysticks when due, and takes the samples, replaying fixed ticks before
 * each sample. A sample reaches OnOsKeyEvent, then OnDeviceAmount and SetIsDown, and
 * GenerateEvents then recomputes any-joystick and derived keys and dispatches to the window and to
 * listeners. InitDerivedKeys must run before other code allocates derived keys, because the fixed
 * GUI keys expect the first indexes.
 */
#include "Brix/Input.h"

#include <algorithm>
#include <cstdio>

#include "Brix/Base.h"
#include "Brix/BrixWindow.h"
#include "Brix/OsSdl.h"

// ----- Keys and their names -----

bool IsJoystickAxis(const Key& k) { return k.IsJoystickAxis(); }
bool IsJoystickHat(const Key& k) { return k.IsJoystickHat(); }
bool IsJoystickButton(const Key& k) { return k.IsJoystickButton(); }
bool IsMouseKey(const Key& k) { return k.IsMouseKey(); }
bool IsKeyboardKey(const Key& k) { return k.IsKeyboardKey(); }
bool IsDerivedKey(const Key& k) { return k.IsDerivedKey(); }

namespace {

// Display names indexed by keyboard key index. Indexes that are never set keep an empty string,
// which GetName then returns.
struct KeyboardNames {
  std::string names[kNumKeyboardKeys];
  KeyboardNames() {
    names[kKeyBackspace] = "Backspace";
    names[kKeyTab] = "Tab";
    names[kKeyEnter] = "Enter";
    names[kKeyEscape] = "Escape";
    names[kKeySpace] = "Space bar";
    // Punctuation and digit keys are indexed by their own character codes, so the '5' key sits at
    // index 53 and is named "5".
    for (char c : std::string("',-./0123456789;=[\\]`")) names[(int)c] = std::string(1, c);
    // Letter key indexes are taken as their lowercase codes, so kKeyA gives 'a' - 'a' + 'A' = 'A'.
    for (int i = kKeyA; i <= kKeyZ; i++) names[i] = std::string(1, (char)(i - 'a' + 'A'));
    for (int i = 0; i < 12; i++) names[kKeyF1 + i] = StrFormat("F%d", i + 1);
    const char* block[] = {"Caps lock", "Num lock", "Scroll lock", "Print screen", "Pause", "Left shift",
                           "Right shift", "Left control", "Right control", "Left alt", "Right alt",
                           "Left gui", "Right gui"};
    // Assumes these thirteen keys have consecutive indexes from kKeyCapsLock, in this order.
    for (int i = 0; i < 13; i++) names[kKeyCapsLock + i] = block[i];
    names[kKeyRight] = "Right";
    names[kKeyLeft] = "Left";
    names[kKeyUp] = "Up";
    names[kKeyDown] = "Down";
    const char* pad[] = {"/", "*", "-", "+", "enter", ".", "="};
    // For example kKeyPadDivide + 4 is named "Key pad enter".
    for (int i = 0; i < 7; i++) names[kKeyPadDivide + i] = std::string("Key pad ") + pad[i];
    for (int i = 0; i < 10; i++) names[kKeyPad0 + i] = StrFormat("Key pad %d", i);
    const char* nav[] = {"Delete", "Home", "Insert", "End", "Page up", "Page down"};
    for (int i = 0; i < 6; i++) names[kKeyDelete + i] = nav[i];
    const char* mouse[] = {"Mouse up", "Mouse right", "Mouse down", "Mouse left", "Mouse wheel up",
                           "Mouse wheel down", "Left mouse button", "Right mouse button",
                           "Middle mouse button"};
    for (int i = 0; i < 9; i++) names[kKeyMouseUp + i] = mouse[i];
    // Gives "Mouse button #4" through "Mouse button #8" for the five consecutive indexes from
    // kKeyMouseButton4.
    for (int i = 0; i < 5; i++) names[kKeyMouseButton4 + i] = StrFormat("Mouse button #%d", i + 4);
  }
  // Formats one int into a 32-byte buffer. snprintf cuts off longer output rather than overrunning
  // the buffer.
  static std::string StrFormat(const char* format, int value) {
    char buffer[32];
    snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
  }
};

// Built on the first call and never deleted, so the reference stays valid even while static
// objects are being destroyed.
const KeyboardNames& KeyboardNameTable() {
  static const KeyboardNames* table = new KeyboardNames();
  return *table;
}

// names and bindings are parallel vectors indexed by a derived key's index. AllocateDerivedKey
// grows both together, and nothing here shrinks them.
struct DerivedKeyRegistry {
  std::vector<std::string> names;
  std::vector<std::vector<DerivedKeyBinding>> bindings;
};

// One registry shared by every Input, created on first use and never deleted.
DerivedKeyRegistry& Registry() {
  static DerivedKeyRegistry* registry = new DerivedKeyRegistry();
  return *registry;
}

// Characters typed by the keyboard keys without and with Shift (0: none).
struct AsciiTables {
  // Zero-initialized: a key that is never set types nothing.
  char plain[kNumKeyboardKeys] = {0};
  char shifted[kNumKeyboardKeys] = {0};
  AsciiTables() {
    // Backspace, Tab, Enter, Escape and Space are taken to have indexes equal to the characters
    // they type (8, 9, 13, 27, 32), with or without Shift.
    for (int c : {8, 9, 13, 27, 32}) plain[c] = shifted[c] = (char)c;
    const std::string from = "',-./0123456789;=[\\]`";
    // Pairs with from by position, so '1' shifts to '!' and '[' to '{'. Backquote maps to itself.
    const std::string to = "\"<_>?)!@#$%^&*(:+{|}`";
    for (size_t i = 0; i < from.size(); i++) {
      plain[(int)from[i]] = from[i];
      shifted[(int)from[i]] = to[i];
    }
    for (int i = kKeyA; i <= kKeyZ; i++) {
      plain[i] = (char)i;
      shifted[i] = (char)(i - 'a' + 'A');
    }
    const char pad[] = {'/', '*', '-', '+', '\r', '.'};
    // Only six keypad keys starting at divide get characters, so keypad '=' types nothing. Keypad
    // digits come from GetAsciiValue when Num Lock is on.
    for (int i = 0; i < 6; i++) plain[kKeyPadDivide + i] = shifted[kKeyPadDivide + i] = pad[i];
  }
};

const AsciiTables& Ascii() {
  static const AsciiTables* tables = new AsciiTables();
  return *tables;
}

}  // namespace

// Keyboard names come from the table and derived names from the registry, and out-of-range indexes
// give "". The remaining devices are joysticks. Their index layout is: 0-3 directions, 4-11 axis
// halves, 12-27 four directions for each of four hats, 28-59 buttons.
std::string GetName(const Key& k) {
  if (k.device == kDeviceKeyboard) {
    if (k == kNoKey) return "None";
    if (k == kAnyKey) return "Any";
    if (k.index < 0 || k.index >= kNumKeyboardKeys) return "";
    return KeyboardNameTable().names[k.index];
  }
  if (k.device == kDeviceDerived) {
    const DerivedKeyRegistry& r = Registry();
    if (k.index < 0 || k.index >= (int)r.names.size()) return "";
    return r.names[k.index];
  }
  // Devices below kDeviceDerived other than the keyboard have no names.
  if (k.device < kDeviceDerived) return "";
  char prefix[32];
  if (k.device == kDeviceAnyJoystick) snprintf(prefix, sizeof(prefix), "Joystick ");
  else snprintf(prefix, sizeof(prefix), "Joystick #%d ", k.device + 1);
  char part[32] = "";
  int i = k.index;
  static const char* const kHatDirections[] = {"up", "right", "down", "left"};
  // Hats start at index 12, a multiple of 4, so i % 4 picks the direction. Index 13 gives (13 -
  // 12) / 4 + 1 = 1 and "right", which is "hat #1 right".
  if (i == kJoyUp) snprintf(part, sizeof(part), "up");
  else if (i == kJoyRight) snprintf(part, sizeof(part), "right");
  else if (i == kJoyDown) snprintf(part, sizeof(part), "down");
  else if (i == kJoyLeft) snprintf(part, sizeof(part), "left");
  else if (i >= 4 && i <= 11) snprintf(part, sizeof(part), "axis #%d %c", i / 2 + 1, i % 2 == 0 ? '+' : '-');
  else if (i >= 12 && i <= 27) snprintf(part, sizeof(part), "hat #%d %s", (i - 12) / 4 + 1, kHatDirections[i % 4]);
  else if (i >= 28 && i <= 59) snprintf(part, sizeof(part), "button #%d", i - 28 + 1);
  else ASSERT(false);
  // For example device 1, index 30 gives "Joystick #2 button #3".
  return std::string(prefix) + part;
}

// Linear search over the keys the event names.
bool KeyEvent::Contains(const Key& k) const {
  for (const Key& key : keys)
    if (key == k) return true;
  return false;
}

// ----- Listeners -----

KeyListener::~KeyListener() { StopListening(); }

// Attaches to the Input that input() returns.
void KeyListener::StartListening() { StartListening(input()); }

// Does nothing if already listening or if in is null. A nonzero id_ marks a registered listener.
void KeyListener::StartListening(Input* in) {
  if (id_ != 0 || !in) return;
  input_ = in;
  id_ = in->AddListener(this);
}

// When not listening this only clears the fields. Input's destructor also zeroes id_ and input_,
// so a listener that outlives its Input does not call into it here.
void KeyListener::StopListening() {
  if (id_ != 0 && input_) input_->RemoveListener(id_);
  id_ = 0;
  input_ = nullptr;
}

// ----- Derived keys -----

Key AllocateDerivedKey(const std::string& name) {
  // A duplicate name still gets a new key. Indexes are handed out in allocation order from 0.
  DerivedKeyRegistry& r = Registry();
  r.names.push_back(name);
  r.bindings.emplace_back();
  return Key(GetNumDerivedKeys() - 1, kDeviceDerived);
}

int GetNumDerivedKeys() { return (int)Registry().names.size(); }

// The reference points into the registry's vector, so a later AllocateDerivedKey can reallocate
// the vector and leave the reference dangling.
const std::vector<DerivedKeyBinding>& GetDerivedKeyBindings(const Key& derived_key) {
  ASSERT(derived_key.device == kDeviceDerived && derived_key.index >= 0 &&
         derived_key.index < GetNumDerivedKeys());
  return Registry().bindings[derived_key.index];
}

// A binding with no modifiers holds the derived key down whenever key is down.
void BindDerivedKey(const Key& derived_key, const Key& key) { BindDerivedKey(derived_key, key, {}, {}); }

// Each modifier must be in its given state (true is down) for the binding to count.
void BindDerivedKey(const Key& derived_key, const Key& key, const Key& modifier1, bool down1, const Key& modifier2,
                    bool down2) {
  BindDerivedKey(derived_key, key, {modifier1, modifier2}, {down1, down2});
}

// Fixed derived keys (indexes below kNumFixedDerivedKeys) cannot be bound here. A derived modifier
// must have a lower index than the key it guards, because GenerateEvents recomputes derived keys
// in index order, so the modifier's state is already current when the binding is checked.
void BindDerivedKey(const Key& derived_key, const Key& key, const std::vector<Key>& modifiers,
                    const std::vector<bool>& down) {
  int index = derived_key.index;
  ASSERT(derived_key.device == kDeviceDerived);
  ASSERT(index >= kNumFixedDerivedKeys && index < GetNumDerivedKeys());
  ASSERT(modifiers.size() == down.size());
  for (size_t i = 0; i < modifiers.size(); i++)
    ASSERT(modifiers[i].device != kDeviceDerived || modifiers[i].index < index);
  // Duplicate bindings are not merged, and RecomputeKey then adds the key's press amount once per
  // copy.
  Registry().bindings[index].push_back(DerivedKeyBinding{key, modifiers, down});
}

void ClearDerivedKeyBindings(const Key& derived_key) {
  int index = derived_key.index;
  ASSERT(derived_key.device == kDeviceDerived);
  ASSERT(index >= kNumFixedDerivedKeys && index < GetNumDerivedKeys());
  Registry().bindings[index].clear();
}

// Clears every basic, non-fixed GUI key before adding the defaults, so calling this again does not
// duplicate them. Page right/left and scroll right/left end up with no bindings. Keypad 9 and 3
// page, and keypad 8, 6, 2 and 4 move.
void SetDefaultGuiBindings() {
  for (int i = kNumFixedDerivedKeys; i < kNumBasicDerivedKeys; i++) ClearDerivedKeyBindings(Key(i, kDeviceDerived));
  const struct {
    Key derived;
    int key;
  } kDefaults[] = {
      {kGuiKeyPageUp, kKeyPageUp},     {kGuiKeyPageUp, kKeyPad0 + 9},     {kGuiKeyPageDown, kKeyPageDown},
      {kGuiKeyPageDown, kKeyPad0 + 3}, {kGuiKeyScrollUp, kKeyMouseWheelUp}, {kGuiKeyScrollDown, kKeyMouseWheelDown},
      {kGuiKeyUp, kKeyUp},             {kGuiKeyUp, kKeyPad0 + 8},         {kGuiKeyRight, kKeyRight},
      {kGuiKeyRight, kKeyPad0 + 6},    {kGuiKeyDown, kKeyDown},           {kGuiKeyDown, kKeyPad0 + 2},
      {kGuiKeyLeft, kKeyLeft},         {kGuiKeyLeft, kKeyPad0 + 4},       {kGuiKeyConfirm, kKeyEnter},
      {kGuiKeyConfirm, kKeyPadEnter},  {kGuiKeyCancel, kKeyEscape},       {kGuiKeyPrimaryClick, kKeyMouseLeftButton},
      {kGuiKeySecondaryClick, kKeyMouseRightButton},
  };
  for (const auto& d : kDefaults) BindDerivedKey(d.derived, Key(d.key));
  // Tab with Shift up selects next and Tab with Shift down selects previous. Alt must be up for
  // either, so that Alt+Tab moves neither.
  BindDerivedKey(kGuiKeySelectNext, Key(kKeyTab), kKeyEitherShift, false, kKeyEitherAlt, false);
  BindDerivedKey(kGuiKeySelectPrev, Key(kKeyTab), kKeyEitherShift, true, kKeyEitherAlt, false);
}

// Runs once per process. Each assertion checks that the allocation order gives the index the
// matching constant expects, so no derived key may be allocated before this.
void InitDerivedKeys() {
  static bool done = false;
  if (done) return;
  done = true;
  ASSERT(kKeyEitherShift == AllocateDerivedKey("Shift"));
  ASSERT(kKeyEitherControl == AllocateDerivedKey("Control"));
  ASSERT(kKeyEitherAlt == AllocateDerivedKey("Alt"));
  ASSERT(kGuiKeyPageUp == AllocateDerivedKey("Gui page up"));
  ASSERT(kGuiKeyPageRight == AllocateDerivedKey("Gui page right"));
  ASSERT(kGuiKeyPageDown == AllocateDerivedKey("Gui page down"));
  ASSERT(kGuiKeyPageLeft == AllocateDerivedKey("Gui page left"));
  ASSERT(kGuiKeyScrollUp == AllocateDerivedKey("Gui scroll up"));
  ASSERT(kGuiKeyScrollRight == AllocateDerivedKey("Gui scroll right"));
  ASSERT(kGuiKeyScrollDown == AllocateDerivedKey("Gui scroll down"));
  ASSERT(kGuiKeyScrollLeft == AllocateDerivedKey("Gui scroll left"));
  ASSERT(kGuiKeyUp == AllocateDerivedKey("Gui up"));
  ASSERT(kGuiKeyRight == AllocateDerivedKey("Gui right"));
  ASSERT(kGuiKeyDown == AllocateDerivedKey("Gui down"));
  ASSERT(kGuiKeyLeft == AllocateDerivedKey("Gui left"));
  ASSERT(kGuiKeyConfirm == AllocateDerivedKey("Gui confirm"));
  ASSERT(kGuiKeyCancel == AllocateDerivedKey("Gui cancel"));
  ASSERT(kGuiKeyPrimaryClick == AllocateDerivedKey("Gui primary click"));
  ASSERT(kGuiKeySecondaryClick == AllocateDerivedKey("Gui secondary click"));
  ASSERT(kGuiKeySelectNext == AllocateDerivedKey("Gui select next"));
  ASSERT(kGuiKeySelectPrev == AllocateDerivedKey("Gui select prev"));
  ASSERT(kGuiKeySelectPrev.index == kNumBasicDerivedKeys - 1);
  // The fixed keys are bound here directly: BindDerivedKey refuses them.
  std::vector<std::vector<DerivedKeyBinding>>& b = Registry().bindings;
  // Shift counts as down while either shift key is. The same holds for Control and Alt below.
  b[kKeyEitherShift.index] = {{Key(kKeyLeftShift), {}, {}}, {Key(kKeyRightShift), {}, {}}};
  b[kKeyEitherControl.index] = {{Key(kKeyLeftControl), {}, {}}, {Key(kKeyRightControl), {}, {}}};
  b[kKeyEitherAlt.index] = {{Key(kKeyLeftAlt), {}, {}}, {Key(kKeyRightAlt), {}, {}}};
  SetDefaultGuiBindings();
}

// Another entry point to InitDerivedKeys, with the same once-only guard.
void AllocateBasicDerivedKeys() { InitDerivedKeys(); }

// ----- Input -----

namespace {
// The window's own devices through the OS layer.
class OsInputSource : public InputSource {
 public:
  // Forwards each call to the OS layer with the window's OS data. The window is not owned.
  explicit OsInputSource(BrixWindow* window) : window_(window) {}
  void GetOsEvents(std::vector<OsKeyEvent>* events) override { ::GetOsEvents(window_->os_data(), events); }
  void RefreshJoysticks() override { ::RefreshJoysticks(window_->os_data()); }
  int GetNumJoysticks() override { return ::GetNumJoysticks(window_->os_data()); }
  bool JoysticksChanged() override { return OsJoysticksChanged(window_->os_data()); }
  // Screen position of the client area. TakeLocksAndCursor subtracts it to get window coordinates.
  void GetClientOrigin(int* x, int* y) override {
    const OsWindowGeometry os = OsGetWindowGeometry(window_->os_data());
    *x = os.x;
    *y = os.y;
  }
  void ShowCursor(bool shown) override { OsShowCursor(shown); }
  void TakeFrameInput(std::vector<OsKeyboardEvent>* keys, std::vector<std::string>* text,
                      std::vector<OsGamepadEvent>* pads) override {
    OsTakeFrameInput(window_->os_data(), keys, text, pads);
  }
  bool IsTextInputOn() override { return OsIsTextInputOn(); }

 private:
  BrixWindow* window_;
};
}  // namespace

// Mouse movement keys stay down 100 ms after motion stops. Wheel keys stay down 150 ms and report
// each further notch as a repeat instead of using the repeat timer. os_source_ is owned and
// deleted in the destructor.
Input::Input(BrixWindow* window) : window_(window), os_source_(new OsInputSource(window)) {
  for (int i = kKeyMouseUp; i <= kKeyMouseLeft; i++) keyboard_[i].hold_time = 100;
  for (int i = kKeyMouseWheelUp; i <= kKeyMouseWheelDown; i++) {
    keyboard_[i].hold_time = 150;
    keyboard_[i].device_repeats = true;
  }
}

Input::~Input() {
  // Listeners still registered must not reach back into a dead input.
  for (auto& l : listeners_) {
    l.second->id_ = 0;
    l.second->input_ = nullptr;
  }
  delete os_source_;
}

// A source set in source_ takes precedence. The OS source is used only once the window has OS
// data. A null result makes Think and UpdateCursor do nothing.
InputSource* Input::Source() {
  if (source_) return source_;
  return window_ && window_->os_data() ? os_source_ : nullptr;
}

// derived_ can lag behind the registry, so callers treat a null state as a key that is up.
KeyState* Input::FindState(const Key& key) {
  if (key.device == kDeviceKeyboard) {
    ASSERT(key.index >= 0 && key.index < kNumKeyboardKeys);
    return &keyboard_[key.index];
  }
  if (key.device == kDeviceAnyJoystick) {
    ASSERT(key.index >= 0 && key.index < kNumJoystickKeys);
    return &any_joystick_[key.index];
  }
  if (key.device == kDeviceDerived) {
    ASSERT(key.index >= 0 && key.index < GetNumDerivedKeys());
    // A derived key allocated since the last step has no state yet: it is up.
    return key.index < (int)derived_.size() ? &derived_[key.index] : nullptr;
  }
  return FindRawState(key);
}

// A joystick key's device number indexes joysticks_. A device beyond the current count has no
// state and returns null.
RawKeyState* Input::FindRawState(const Key& key) {
  if (key.device == kDeviceKeyboard) {
    ASSERT(key.index >= 0 && key.index < kNumKeyboardKeys);
    return &keyboard_[key.index];
  }
  ASSERT(key.device >= 0 && key.index >= 0 && key.index < kNumJoystickKeys);
  if (key.device >= (int)joysticks_.size()) return nullptr;
  return &joysticks_[key.device][key.index];
}

// The const query methods share the non-const lookup; nothing is changed through it.
const KeyState* Input::GetKeyState(const Key& key) const { return const_cast<Input*>(this)->FindState(key); }

bool Input::IsKeyDownNow(const Key& key) const {
  const KeyState* s = GetKeyState(key);
  return s && s->is_down;
}

// True if the key was down at any moment this frame, even one pressed and released between
// samples. SetIsDown sets the flag, and BeginFrame restarts it from is_down.
bool Input::IsKeyDownFrame(const Key& key) const {
  const KeyState* s = GetKeyState(key);
  return s && s->was_down_this_frame;
}

bool Input::WasKeyPressed(const Key& key) const {
  const KeyState* s = GetKeyState(key);
  return s && s->pressed_this_frame;
}

float Input::GetPressAmount(const Key& key) const {
  const KeyState* s = GetKeyState(key);
  return s ? s->press_amount : 0;
}

// Gives nothing while Alt or Control is held. Caps Lock flips Shift only for letters, so Caps Lock
// plus Shift on the A key types 'a'. Keypad digits with Num Lock off find 0 in the tables.
char Input::GetAsciiValue(const Key& key) const {
  if (!key.IsKeyboardKey()) return 0;
  if (IsKeyDownNow(kKeyEitherAlt)) return 0;
  if (IsKeyDownNow(kKeyEitherControl)) return 0;
  int i = key.index;
  if (i >= kKeyPad0 && i <= kKeyPad9 && num_lock_) return (char)('0' + (i - kKeyPad0));
  bool shift = IsKeyDownNow(kKeyEitherShift);
  if (i >= kKeyA && i <= kKeyZ && caps_lock_) shift = !shift;
  return shift ? Ascii().shifted[i] : Ascii().plain[i];
}

void Input::SetMouseCursorVisible(bool visible) {
  cursor_wanted_visible_ = visible;
  UpdateCursor();
}

// Hides the cursor only when that is wanted, the window has focus, and the cursor is inside the
// client area. cursor_shown_ changes only once a source applies the change, so a change with no
// source is retried by the next Think.
void Input::UpdateCursor() {
  bool shown = true;
  if (!cursor_wanted_visible_ && window_ && window_->IsInFocus() && mouse_x_ >= 0 && mouse_y_ >= 0 &&
      mouse_x_ < window_->GetWidth() && mouse_y_ < window_->GetHeight())
    shown = false;
  if (shown == cursor_shown_) return;
  InputSource* source = Source();
  if (!source) return;  // no window yet: applied by the first step
  source->ShowCursor(shown);
  cursor_shown_ = shown;
}

// Ids only increase, so a removed listener's id is never handed out again by this Input.
int Input::AddListener(KeyListener* listener) {
  int id = next_listener_id_++;
  listeners_.push_back(std::make_pair(id, listener));
  return id;
}

// An unknown id is ignored.
void Input::RemoveListener(int id) {
  for (size_t i = 0; i < listeners_.size(); ++i)
    if (listeners_[i].first == id) {
      listeners_.erase(listeners_.begin() + i);
      return;
    }
}

// ----- State transitions -----

int Input::SetIsDown(KeyState* s, bool down, bool from_device) {
  // An unchanged state gives Nothing. A device press within 200 ms of the previous one, timed by
  // the double-press timer that ticks count down, is a DoublePress and clears the timer, so a
  // third quick press is a plain Press again.
  if (down == s->is_down) return KeyEvent::Nothing;
  s->was_down_this_frame = s->was_down_this_frame || down;
  s->is_down = down;
  if (!down) return KeyEvent::Release;
  if (!from_device) return KeyEvent::Nothing;  // derived presses are announced with their cause
  if (s->double_press_timer > 0) {
    s->double_press_timer = 0;
    return KeyEvent::DoublePress;
  }
  s->double_press_timer = 200;
  return KeyEvent::Press;
}

// A positive amount holds the key down and restarts its hold. A zero amount releases a key at once
// only when hold_time is 0. With hold_time 100, a mouse key stays down until OnDelay has counted
// 100 ms without motion.
int Input::OnDeviceAmount(RawKeyState* s, float amount) {
  s->device_amount = amount;
  if (amount > 0) {
    s->press_amount = amount;
    s->hold_left = s->hold_time;
    if (!s->is_down) {
      // The first repeat comes 500 ms after the press, counted down in OnDelay.
      s->repeat_timer = 500;
      return SetIsDown(s, true, true);
    }
    // An already-held wheel key repeats once per device sample. Other keys repeat only from the
    // timer.
    return s->device_repeats ? KeyEvent::RepeatPress : KeyEvent::Nothing;
  }
  if (!s->is_down) return KeyEvent::Nothing;
  if (s->hold_time != 0) {
    // Stays down until the hold runs out; a wheel key keeps its amount meanwhile.
    if (!s->device_repeats) s->press_amount = 0;
    return KeyEvent::Nothing;
  }
  s->press_amount = 0;
  return SetIsDown(s, false, true);
}

// Called once per tick. A key whose device amount is 0 counts down its hold and then releases.
// Keys that do not repeat through the device repeat every 60 ms after the first 500. Adding 60
// rather than resetting keeps the remainder, so repeats fall at 500, 560, 620 ms and so on.
int Input::OnDelay(RawKeyState* s, int dt) {
  if (dt == 0) return KeyEvent::Nothing;
  if (s->double_press_timer > 0) s->double_press_timer -= dt;
  if (!s->is_down) return KeyEvent::Nothing;
  if (s->device_amount == 0) {
    s->hold_left -= dt;
    if (s->hold_left <= 0) {
      s->press_amount = 0;
      return SetIsDown(s, false, true);
    }
  }
  if (!s->device_repeats) {
    s->repeat_timer -= dt;
    if (s->repeat_timer <= 0) {
      s->repeat_timer += 60;
      return KeyEvent::RepeatPress;
    }
  }
  return KeyEvent::Nothing;
}

// An any-joystick key adds up the same index's amount across all joysticks. A derived key adds up
// the amounts of its active bindings whose key is down. Returns true only when the key has just
// gone up, because presses are announced by GenerateEvents together with their cause.
bool Input::RecomputeKey(const Key& key) {
  float amount = 0;
  bool down = false;
  KeyState* s;
  if (key.device == kDeviceAnyJoystick) {
    s = &any_joystick_[key.index];
    for (const JoystickStates& j : joysticks_) amount += j[key.index].press_amount;
    down = amount > 0;
  } else {
    s = &derived_[key.index];
    for (const DerivedKeyBinding& b : Registry().bindings[key.index]) {
      bool active = true;
      for (size_t m = 0; m < b.modifiers.size() && active; m++)
        active = IsKeyDownNow(b.modifiers[m]) == b.down[m];
      if (active && IsKeyDownNow(b.key)) {
        down = true;
        amount += GetPressAmount(b.key);
      }
    }
  }
  s->press_amount = amount;
  if (down == s->is_down) return false;
  // from_device is false, so this neither starts nor consumes a double press.
  SetIsDown(s, down, false);
  return !down;
}

// Axes get a dead zone: 0.2 maps to 0, 0.6 to 0.5 and 1 to 1. Negative or NaN amounts become 0. A
// change in amount on a held key still goes through GenerateEvents, so aggregate amounts update
// even though no event type results.
void Input::OnOsKeyEvent(const Key& key, float amount) {
  RawKeyState* s = FindRawState(key);
  if (!s) return;  // a joystick this input has no states for (yet)
  if (key.IsJoystickAxis()) amount = (amount - 0.2f) / 0.8f;  // dead zone
  if (!(amount > 0)) amount = 0;
  float old = s->press_amount;
  int type = OnDeviceAmount(s, amount);
  if (type == KeyEvent::Nothing && amount == old) return;
  GenerateEvents(key, type);
}

// True if k is the key of a binding of derived whose modifiers are all in their required states.
bool Input::TriggersDerived(const Key& derived, const Key& k) const {
  for (const DerivedKeyBinding& b : Registry().bindings[derived.index]) {
    if (b.key != k) continue;
    bool active = true;
    for (size_t m = 0; m < b.modifiers.size() && active; m++) active = IsKeyDownNow(b.modifiers[m]) == b.down[m];
    if (active) return true;
  }
  return false;
}

// First updates aggregate keys and sends every release as one Release event. A press, double press
// or repeat then sends one event naming the physical key and each aggregate key it now holds down.
// Pressing left shift, for example, names it together with Shift.
void Input::GenerateEvents(const Key& key, int type) {
  std::vector<Key> released;
  if (type == KeyEvent::Release) released.push_back(key);
  // Only joystick devices are non-negative, so keyboard keys leave any-joystick state alone.
  if (key.device >= 0) {
    Key any(key.index, kDeviceAnyJoystick);
    if (RecomputeKey(any)) released.push_back(any);
  }
  for (int i = 0; i < (int)derived_.size(); i++) {
    Key d(i, kDeviceDerived);
    if (RecomputeKey(d)) released.push_back(d);
  }
  if (!released.empty()) DispatchEvent(KeyEvent(released, KeyEvent::Release));

  bool pressed = type == KeyEvent::Press || type == KeyEvent::DoublePress;
  if (pressed) FindState(key)->pressed_this_frame = true;
  if (!pressed && type != KeyEvent::RepeatPress) return;
  // One event names the physical key and every any-joystick and derived key it holds down.
  std::vector<Key> keys(1, key);
  for (int v = 0; v < kNumJoystickKeys; v++) {
    if (!any_joystick_[v].is_down) continue;
    for (size_t k = 0; k < keys.size(); k++) {
      if (keys[k].index == v && keys[k].device != kDeviceKeyboard) {
        keys.push_back(Key(v, kDeviceAnyJoystick));
        if (pressed) any_joystick_[v].pressed_this_frame = true;
        break;
      }
    }
  }
  // Keys added earlier in this loop count as causes too, so a derived key bound to another derived
  // key joins the same event.
  for (int v = 0; v < (int)derived_.size(); v++) {
    if (!derived_[v].is_down) continue;
    Key d(v, kDeviceDerived);
    for (size_t k = 0; k < keys.size(); k++) {
      if (TriggersDerived(d, keys[k])) {
        keys.push_back(d);
        if (pressed) derived_[v].pressed_this_frame = true;
        break;
      }
    }
  }
  DispatchEvent(KeyEvent(keys, type));
}

// The window receives the event first, then listeners in registration order.
void Input::DispatchEvent(const KeyEvent& event) {
  if (window_) window_->RouteKeyEvent(event);
  for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i].second->OnKeyEvent(event);
}

// Forces every keyboard and joystick key up. Each actual release goes through GenerateEvents, so
// derived and any-joystick keys that depended on it are released too.
void Input::ReleaseDeviceKeys() {
  for (int i = 0; i < kNumKeyboardKeys; i++) {
    keyboard_[i].press_amount = 0;
    if (SetIsDown(&keyboard_[i], false, true) == KeyEvent::Release) GenerateEvents(Key(i), KeyEvent::Release);
  }
  for (int j = 0; j < (int)joysticks_.size(); j++) {
    for (int i = 0; i < kNumJoystickKeys; i++) {
      joysticks_[j][i].press_amount = 0;
      if (SetIsDown(&joysticks_[j][i], false, true) == KeyEvent::Release)
        GenerateEvents(Key(i, j), KeyEvent::Release);
    }
  }
}

// Ages only double-press timers, never holds or repeats. Each timer stops at its first
// non-positive value, just as ticks would stop it: with a 10 ms tick, a timer of 25 and 100 ticks
// gives min(100, 3) = 3, so 25 - 30 = -5.
void Input::SkipTicks(int ticks) {
  // What that many ticks do to a double-press timer: count it down in steps of 10 while positive.
  auto age = [ticks](KeyState& s) {
    if (s.double_press_timer > 0)
      s.double_press_timer -= kTickMs * std::min(ticks, (s.double_press_timer + kTickMs - 1) / kTickMs);
  };
  for (KeyState& s : derived_) age(s);
  for (KeyState& s : any_joystick_) age(s);
  for (KeyState& s : keyboard_) age(s);
  for (JoystickStates& j : joysticks_)
    for (KeyState& s : j) age(s);
}

// Derived and any-joystick keys only age their double-press timers here, since their down state is
// recomputed from other keys. Raw keys run OnDelay. Mouse motion gathered since the last tick then
// becomes the four direction amounts: with sensitivity 1, dy = -10 gives Mouse up 3 and Mouse down
// 0. An empty KeyEvent is dispatched each tick.
void Input::Tick() {
  const int dt = kTickMs;
  for (KeyState& s : derived_)
    if (s.double_press_timer > 0) s.double_press_timer -= dt;
  for (KeyState& s : any_joystick_)
    if (s.double_press_timer > 0) s.double_press_timer -= dt;
  for (int i = 0; i < kNumKeyboardKeys; i++) {
    int type = OnDelay(&keyboard_[i], dt);
    if (type != KeyEvent::Nothing) GenerateEvents(Key(i), type);
  }
  for (int j = 0; j < (int)joysticks_.size(); j++) {
    for (int i = 0; i < kNumJoystickKeys; i++) {
      int type = OnDelay(&joysticks_[j][i], dt);
      if (type != KeyEvent::Nothing) GenerateEvents(Key(i, j), type);
    }
  }
  float f = mouse_sensitivity_ * 3.0f / 10.0f;
  OnOsKeyEvent(Key(kKeyMouseUp), -pending_dy_ * f);
  OnOsKeyEvent(Key(kKeyMouseRight), pending_dx_ * f);
  OnOsKeyEvent(Key(kKeyMouseDown), pending_dy_ * f);
  OnOsKeyEvent(Key(kKeyMouseLeft), -pending_dx_ * f);
  pending_dx_ = pending_dy_ = 0;
  DispatchEvent(KeyEvent());
}

// Bindings may have changed since the last step.
void Input::RecomputeDerivedKeys() {
  // derived_ only grows, because the registry never shrinks. New keys start up. A key whose
  // bindings no longer hold is released with its own event.
  if ((int)derived_.size() < GetNumDerivedKeys()) derived_.resize(GetNumDerivedKeys());
  for (int i = 0; i < (int)derived_.size(); i++) {
    Key d(i, kDeviceDerived);
    if (RecomputeKey(d)) DispatchEvent(KeyEvent({d}, KeyEvent::Release));
  }
}

// Watches for changes on every call but refreshes at most once per kJoystickRefreshMs of
// accumulated dt, and only if a change was seen. Once the timer is full it stays full, so the next
// change refreshes at once. Returns true only when the joystick count changes.
bool Input::RefreshJoysticksWhenDue(InputSource* source, int dt) {
  if (source->JoysticksChanged()) joystick_refresh_wanted_ = true;
  if (joystick_refresh_timer_ < kJoystickRefreshMs) {
    joystick_refresh_timer_ += dt;
    return false;
  }
  if (!joystick_refresh_wanted_) return false;
  bool changed = false;
  source->RefreshJoysticks();
  int count = source->GetNumJoysticks();
  if (count != (int)joysticks_.size()) {
    // Keys of the old joysticks are let go (with their any-joystick and derived keys)
    // before their states disappear.
    ReleaseDeviceKeys();
    // Every joystick's state is reset, including joysticks that remain.
    joysticks_.assign(count, JoystickStates());
    changed = true;
  }
  joystick_refresh_timer_ = 0;
  joystick_refresh_wanted_ = false;
  return changed;
}

// This frame's samples (at least the sentinel, which carries the current device states) and
// where the window is, to turn screen positions into window ones.
void Input::TakeSamples(InputSource* source) {
  samples_.clear();
  source->GetOsEvents(&samples_);
  source->GetClientOrigin(&window_x_, &window_y_);
  const int n = (int)samples_.size();
  ASSERT(n > 0);
}

// Converts the cursor position to window coordinates with the origin from TakeSamples.
void Input::TakeLocksAndCursor(const OsKeyEvent& sample) {
  num_lock_ = sample.num_lock;
  caps_lock_ = sample.caps_lock;
  mouse_x_ = sample.cursor_x - window_x_;
  mouse_y_ = sample.cursor_y - window_y_;
}

// What "this frame" answers starts again from the states the frame begins with.
void Input::BeginFrame() {
  for (KeyState& s : derived_) s.was_down_this_frame = s.is_down, s.pressed_this_frame = false;
  for (KeyState& s : any_joystick_) s.was_down_this_frame = s.is_down, s.pressed_this_frame = false;
  for (KeyState& s : keyboard_) s.was_down_this_frame = s.is_down, s.pressed_this_frame = false;
  for (JoystickStates& j : joysticks_)
    for (KeyState& s : j) s.was_down_this_frame = s.is_down, s.pressed_this_frame = false;
}

// Runs the ticks between the previous sample and this one.
void Input::ReplayTicksBefore(int sample_index) {
  // Ticks fall on multiples of kTickMs in [prev rounded up, t). With a 10 ms tick, prev 23 and t
  // 51 give first_tick 30 and (51 - 30 - 1) / 10 + 1 = 3 ticks, at 30, 40 and 50. On the first
  // sample ever, prev equals t and no tick runs.
  int t = samples_[sample_index].time;
  int prev = sample_index > 0 ? samples_[sample_index - 1].time : last_sample_time_;
  if (!time_started_) {
    time_started_ = true;
    last_sample_time_ = t;
    prev = t;
  }
  if (t >= last_sample_time_) last_sample_time_ = t;
  int first_tick = ((prev + kTickMs - 1) / kTickMs) * kTickMs;
  // Time spent released (out of focus, window re-created) has no key held to time: only its
  // last few ticks are replayed, so an hour away does not cost a stall on return. Other gaps
  // replay tick by tick, keeping key timing independent of the frame rate, up to a bound
  // that no real frame reaches (a suspended machine, a debugger). The ticks left out still
  // run the double-press timers down, as they would have.
  int max_ticks = (sample_index == 0 && samples_dropped_) ? kMaxTicksAfterRelease : kMaxTicksPerGap;
  int ticks = first_tick < t ? (t - first_tick - 1) / kTickMs + 1 : 0;
  // The oldest ticks are skipped and the latest max_ticks are run.
  if (ticks > max_ticks) {
    SkipTicks(ticks - max_ticks);
    first_tick += (ticks - max_ticks) * kTickMs;
  }
  for (int tick = first_tick; tick < t; tick += kTickMs) Tick();
}

// A sample without a key carries mouse motion, which waits for the next Tick, and optionally an
// index into this frame's typed text. That text is sent as an event carrying only text, and an
// out-of-range index is ignored.
void Input::ProcessSample(const OsKeyEvent& sample) {
  TakeLocksAndCursor(sample);
  if (sample.key == kNoKey) {
    pending_dx_ += sample.dx;
    pending_dy_ += sample.dy;
    if (sample.text >= 0 && sample.text < (int)typed_text_.size()) {
      KeyEvent typed;
      typed.text = typed_text_[sample.text];
      DispatchEvent(typed);
    }
  } else {
    OnOsKeyEvent(sample.key, sample.amount);
  }
}

// With release_all, the frame's samples and keyboard events are dropped and every device key is
// released. Lock states and cursor still come from the last sample. samples_dropped_ then caps the
// first gap of the next frame at kMaxTicksAfterRelease.
void Input::Think(bool release_all, int dt) {
  InputSource* source = Source();
  if (!source) return;
  RecomputeDerivedKeys();
  UpdateCursor();
  if (RefreshJoysticksWhenDue(source, dt)) release_all = true;
  TakeSamples(source);
  TakeFrameInput(source, release_all);
  if (release_all) {
    TakeLocksAndCursor(samples_.back());
    ReleaseDeviceKeys();
  }
  // Comes after the forced release, so keys released that way do not count as down this frame.
  BeginFrame();
  if (release_all) {  // this frame's samples are dropped
    samples_dropped_ = true;
    return;
  }
  const std::vector<OsKeyEvent>& os_events = samples_;
  for (int i = 0; i < (int)os_events.size(); i++) {
    ReplayTicksBefore(i);
    // Derived and any-joystick keys are computed here, never sampled.
    ASSERT(!os_events[i].key.IsDerivedKey());
    ProcessSample(os_events[i]);
  }
  samples_dropped_ = false;
}

// ----- Every key, typed text and gamepads -----
void Input::TakeFrameInput(InputSource* source, bool release_all) {
  // Keeps a separate per-index record of the OS keyboard events, independent of key state. Any
  // kind other than Release marks a key down, and only Press marks it pressed. any_key_pressed_
  // restarts every frame, and on release_all a Release event is made for each key still down.
  source->TakeFrameInput(&keyboard_events_, &typed_text_, &gamepad_events_);
  std::fill(std::begin(any_key_pressed_), std::end(any_key_pressed_), false);
  if (release_all) {
    // Gamepad presses stay: the system brings them only while the window is in focus, and a
    // press in the frame the focus came back is a real one.
    keyboard_events_.clear();
    typed_text_.clear();
    for (int i = 0; i < kNumKeyboardKeys; i++) {
      if (!any_key_down_[i]) continue;
      OsKeyboardEvent release;
      release.index = (int16_t)i;
      release.kind = OsKeyboardEvent::Release;
      keyboard_events_.push_back(release);
      any_key_down_[i] = false;
    }
    return;
  }
  for (const OsKeyboardEvent& e : keyboard_events_) {
    // Events with indexes outside the keyboard range are skipped.
    if (e.index < 0 || e.index >= kNumKeyboardKeys) continue;
    any_key_down_[e.index] = e.kind != OsKeyboardEvent::Release;
    if (e.kind == OsKeyboardEvent::Press) any_key_pressed_[e.index] = true;
  }
}

// False when there is no source.
bool Input::IsTextInputOn() {
  InputSource* source = Source();
  return source && source->IsTextInputOn();
}

bool Input::IsAnyKeyDown(int index) const { return index >= 0 && index < kNumKeyboardKeys && any_key_down_[index]; }

bool Input::WasAnyKeyPressed(int index) const {
  return index >= 0 && index < kNumKeyboardKeys && any_key_pressed_[index];
}

// Only a ButtonDown event of this frame for that pad and button counts.
bool Input::WasGamepadButtonPressed(int pad, int button) const {
  for (const OsGamepadEvent& e : gamepad_events_)
    if (e.kind == OsGamepadEvent::ButtonDown && e.pad == pad && e.button == button) return true;
  return false;
}
