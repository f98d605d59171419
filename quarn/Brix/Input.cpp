#include "Brix/Input.h"

#include "Brix/Base.h"
#include "Brix/BrixWindow.h"
#include "Brix/OsSdl.h"

Key kKeyEitherShift, kKeyEitherControl, kKeyEitherAlt;
Key kGuiKeyPrimaryClick, kGuiKeySecondaryClick, kGuiKeySelectNext, kGuiKeySelectPrev;

bool IsJoystickAxis(const Key& k) { return k.device != kDeviceKeyboard && k.index >= 0 && k.index <= 11; }
bool IsJoystickHat(const Key& k) { return k.device != kDeviceKeyboard && k.index >= 12 && k.index <= 27; }
bool IsJoystickButton(const Key& k) { return k.device != kDeviceKeyboard && k.index >= 28 && k.index <= 59; }
bool IsMouseKey(const Key& k) { return k.device == kDeviceKeyboard && k.index >= 300; }
bool IsKeyboardKey(const Key& k) {
  return k.device == kDeviceKeyboard && k.index < 300 && k != kNoKey && k != kAnyKey;
}
bool IsDerivedKey(const Key& k) { return k.device == kDeviceDerived || k.device == kDeviceAnyJoystick; }
std::string GetName(const Key&) { return ""; }

bool KeyEvent::Contains(const Key& k) const {
  for (const Key& key : keys)
    if (key == k) return true;
  return false;
}

KeyListener::~KeyListener() { StopListening(); }
void KeyListener::StartListening() {
  if (id_ == 0 && input()) id_ = input()->AddListener(this);
}
void KeyListener::StopListening() {
  if (id_ != 0 && input()) input()->RemoveListener(id_);
  id_ = 0;
}

void AllocateBasicDerivedKeys() {}
int GetNumDerivedKeys() { return 0; }

Input::Input(BrixWindow* window) : window_(window) {}
Input::~Input() {}

void Input::Think(bool, int) {
  for (KeyState& s : keyboard_) {
    s.was_down_this_frame = s.is_down;
    s.pressed_this_frame = false;
  }
  if (!window_->os_data()) return;
  std::vector<OsKeyEvent> samples = GetOsEvents(window_->os_data());
  const OsKeyEvent& last = samples.back();
  num_lock_ = last.num_lock;
  caps_lock_ = last.caps_lock;
}

const Input::KeyState* Input::FindState(const Key& key) const {
  if (key.device == kDeviceKeyboard) {
    ASSERT(key.index >= 0 && key.index < kNumKeyboardKeys);
    return &keyboard_[key.index];
  }
  return nullptr;
}

bool Input::IsKeyDownNow(const Key& key) const {
  const KeyState* s = FindState(key);
  return s && s->is_down;
}
bool Input::IsKeyDownFrame(const Key& key) const {
  const KeyState* s = FindState(key);
  return s && s->was_down_this_frame;
}
bool Input::WasKeyPressed(const Key& key) const {
  const KeyState* s = FindState(key);
  return s && s->pressed_this_frame;
}
char Input::GetAsciiValue(const Key&) const { return 0; }

void Input::SetMouseCursorVisible(bool visible) {
  cursor_wanted_visible_ = visible;
  if (cursor_shown_ != visible) {
    cursor_shown_ = visible;
    OsShowCursor(visible);
  }
}

int Input::AddListener(KeyListener* listener) {
  int id = next_listener_id_++;
  listeners_.push_back(std::make_pair(id, listener));
  return id;
}

void Input::RemoveListener(int id) {
  for (size_t i = 0; i < listeners_.size(); ++i)
    if (listeners_[i].first == id) {
      listeners_.erase(listeners_.begin() + i);
      return;
    }
}
