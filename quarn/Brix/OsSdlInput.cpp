// Input half of the OS layer: SDL keyboard, mouse, wheel and joystick events and states turned
// into the library's sample stream.
#include <SDL.h>

#include <algorithm>

#include "Brix/Base.h"
#include "Brix/OsSdl.h"

namespace {

// Counts of the joystick sample keys. Axis, hat and button events past these are dropped, and each
// joystick's state block always has all of them: 6 axes × 2 keys + 4 hats × 4 keys + 32 buttons =
// 60 samples per joystick, whatever the device has.
const int kNumSdlAxes = 6;
const int kNumHats = 4;
const int kNumButtons = 32;

// Devices of one window. The joystick list is guarded by the window's input lock.
struct InputDevices {
  // Set only when SDL_InitSubSystem succeeded. Destruction quits only the subsystems that were
  // started, and RefreshJoysticks does nothing without this one.
  bool joystick_subsystem = false;
  bool gamepad_subsystem = false;
  // The sample key's device field is this position. Numbers change only in RefreshJoysticks, under
  // the input lock.
  std::vector<SDL_Joystick*> joysticks;  // position = joystick number
  // A removed gamepad is erased from the list, so every gamepad after it gets a number one lower.
  std::vector<SDL_GameController*> gamepads;  // position = gamepad number (main thread only)
  // Set by the pump on device added or removed events and cleared by OsJoysticksChanged. The list
  // itself stays as it was until RefreshJoysticks runs.
  bool joysticks_changed = false;
  // Raised by SampleTime and by GetOsEvents, so sample times never go backwards, across frames
  // too.
  int last_time = 0;                     // no sample is older than this
  // Updated by pointer events and by each GetOsEvents, then copied into every sample made after
  // that.
  int cursor_x = 0, cursor_y = 0;        // last known cursor, screen pixels
};

// Null for null data, and also before OsInputCreateDevices or after OsInputDestroyDevices, when
// input_devices is null.
InputDevices* Devices(OsWindowData* data) { return data ? static_cast<InputDevices*>(data->input_devices) : nullptr; }

// Samples and the sentinel share this base: the library's system clock when there is one, the raw
// clock otherwise.
int NowMs() { return system() ? system()->GetTime() : RawClockMs(); }

// The cursor in screen pixels. Over the window, SDL's own pointer position (kept from pointer
// events) plus the window's origin: the global query can lag behind synthetic pointer moves
// (XTest) for a long time on some X servers. While fullscreen scales the picture, the position
// over the window is taken back to the window's client size like the pointer events' ones.
void CurrentCursor(OsWindowData* data, int* x, int* y) {
  // SDL_GetMouseState gives a window-relative position. The global query gives screen pixels, and
  // those are returned as they are unless desktop fullscreen needs the scaling below.
  if (data && data->window && SDL_GetMouseFocus() == static_cast<SDL_Window*>(data->window)) {
    SDL_GetMouseState(x, y);
  } else {
    SDL_GetGlobalMouseState(x, y);
    if (!data || !data->desktop_full_screen) return;
    *x -= data->x;
    *y -= data->y;
  }
  // Both branches arrive here with a position relative to the window's origin. It is scaled to the
  // client size and then made a screen position again.
  OsDrawableToClient(data, x, y);
  *x += data->x;
  *y += data->y;
}

// An SDL event time stamp in the sample time base, never before an earlier sample.
int SampleTime(InputDevices* dev, uint32_t timestamp) {
  // The event's age is SDL's tick count now minus its time stamp. Example: NowMs 5000,
  // SDL_GetTicks 1200, time stamp 1170 gives age 30 and t 4970; with last_time 4980 the sample
  // gets 4980. A time stamp later than the tick count gives a negative age, which is taken as 0.
  int now = NowMs();
  int age = (int)(SDL_GetTicks() - timestamp);
  int t = now - std::max(age, 0);
  if (t < dev->last_time) t = dev->last_time;
  dev->last_time = t;
  return t;
}

// The cursor is the last one known, not one read now. Num lock and caps lock come from the
// modifier state passed in.
OsKeyEvent MakeSample(InputDevices* dev, uint32_t timestamp, Uint16 mod, Key key, float amount) {
  OsKeyEvent s;
  s.key = key;
  s.amount = amount;
  s.time = SampleTime(dev, timestamp);
  s.cursor_x = dev->cursor_x;
  s.cursor_y = dev->cursor_y;
  s.num_lock = (mod & KMOD_NUM) != 0;
  s.caps_lock = (mod & KMOD_CAPS) != 0;
  return s;
}

Key MouseButtonKey(int sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return Key(kKeyMouseLeftButton);
    case SDL_BUTTON_RIGHT: return Key(kKeyMouseRightButton);
    case SDL_BUTTON_MIDDLE: return Key(kKeyMouseMiddleButton);
    default: break;
  }
  // SDL_BUTTON_X1 (4) is "Mouse button #4"; buttons past #8 have no key.
  if (sdl_button >= 4 && sdl_button <= 8) return Key(kKeyMouseButton4 + sdl_button - 4);
  // Buttons past #8 are dropped by the callers, which compare the result with kAnyKey.
  return kAnyKey;
}

// The two divisors make both ends exact: -32768 gives -1 and 32767 gives 1, while 16384 gives
// about 0.5.
float AxisAmount(Sint16 value) { return value < 0 ? value / 32768.0f : value / 32767.0f; }

// Axis a gives keys 2a (positive) and 2a + 1 (negative); the Y axis points down, so its
// first key (up) is the negative direction.
void AppendAxis(std::vector<OsKeyEvent>* out, OsKeyEvent s, int axis, float value) {
  // Example: axis 0 at 0.5 gives index 0 = 0.5 and index 1 = -0.5. Axis 1 at 0.5 (pointing down)
  // gives index 2 = -0.5 and index 3 = 0.5. Each pair sums to zero, and the device comes from the
  // sample passed in.
  float first = axis == 1 ? -value : value;
  s.key.index = (int16_t)(2 * axis);
  s.amount = first;
  out->push_back(s);
  s.key.index = (int16_t)(2 * axis + 1);
  s.amount = -first;
  out->push_back(s);
}

// Each hat takes four consecutive keys from kJoyFirstHat, in the order up, right, down, left that
// OsHatAmounts fills.
void AppendHat(std::vector<OsKeyEvent>* out, OsKeyEvent s, int hat, int angle) {
  float amounts[4];
  OsHatAmounts(angle, amounts);
  for (int d = 0; d < 4; d++) {
    s.key.index = (int16_t)(kJoyFirstHat + 4 * hat + d);
    s.amount = amounts[d];
    out->push_back(s);
  }
}

// A linear search by instance ID. It returns -1 for a joystick that RefreshJoysticks has not yet
// taken into the list, and such events give no samples.
int JoystickNumber(InputDevices* dev, SDL_JoystickID id) {
  for (size_t j = 0; j < dev->joysticks.size(); j++)
    if (SDL_JoystickInstanceID(dev->joysticks[j]) == id) return (int)j;
  return -1;
}

// Samples of joystick j's event; under the input lock.
void AppendJoystickEvent(OsWindowData* data, InputDevices* dev, const SDL_Event& e) {
  // Axis, hat and button events keep the joystick's instance ID in different members of the union,
  // so the type chooses which one to read.
  SDL_JoystickID id = e.type == SDL_JOYAXISMOTION  ? e.jaxis.which
                     : e.type == SDL_JOYHATMOTION ? e.jhat.which
                                                  : e.jbutton.which;
  int j = JoystickNumber(dev, id);
  if (j < 0) return;
  // The key index is left at 0 here, because each case below sets it.
  OsKeyEvent s = MakeSample(dev, e.common.timestamp, SDL_GetModState(), Key(0, j), 0);
  switch (e.type) {
    case SDL_JOYAXISMOTION:
      if (e.jaxis.axis < kNumSdlAxes) AppendAxis(&data->samples, s, e.jaxis.axis, AxisAmount(e.jaxis.value));
      break;
    case SDL_JOYHATMOTION:
      if (e.jhat.hat < kNumHats) AppendHat(&data->samples, s, e.jhat.hat, OsHatAngle(e.jhat.value));
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (e.jbutton.button < kNumButtons) {
        s.key.index = (int16_t)(kJoyFirstButton + e.jbutton.button);
        s.amount = e.jbutton.state == SDL_PRESSED ? 1.0f : 0.0f;
        data->samples.push_back(s);
      }
      break;
    default:
      break;
  }
}

// Every key of every joystick as it is now (what the events said, and what they may have
// missed: states at opening, and releases lost while the window was out of focus).
void AppendJoystickStates(InputDevices* dev, OsKeyEvent s, std::vector<OsKeyEvent>* out) {
  // The state block reuses the sentinel's time and cursor from GetOsEvents. Axes, hats and buttons
  // the device lacks are reported as 0 or centred: a pad with 2 axes still gives samples for axes
  // 2 to 5, all 0.
  for (size_t j = 0; j < dev->joysticks.size(); j++) {
    SDL_Joystick* joy = dev->joysticks[j];
    s.key.device = (int16_t)j;
    int axes = SDL_JoystickNumAxes(joy), hats = SDL_JoystickNumHats(joy), buttons = SDL_JoystickNumButtons(joy);
    for (int a = 0; a < kNumSdlAxes; a++) AppendAxis(out, s, a, a < axes ? AxisAmount(SDL_JoystickGetAxis(joy, a)) : 0);
    for (int h = 0; h < kNumHats; h++)
      AppendHat(out, s, h, h < hats ? OsHatAngle(SDL_JoystickGetHat(joy, h)) : kOsHatCentred);
    for (int b = 0; b < kNumButtons; b++) {
      s.key.index = (int16_t)(kJoyFirstButton + b);
      s.amount = b < buttons && SDL_JoystickGetButton(joy, b) ? 1.0f : 0.0f;
      out->push_back(s);
    }
  }
}

// ----- Every key, typed text and gamepads -----

uint8_t KeyboardModifiers(Uint16 mod) {
  // Each KMOD mask covers both the left and the right key, so either one sets the flag.
  uint8_t m = 0;
  if (mod & KMOD_SHIFT) m |= OsKeyboardEvent::Shift;
  if (mod & KMOD_CTRL) m |= OsKeyboardEvent::Control;
  if (mod & KMOD_ALT) m |= OsKeyboardEvent::Alt;
  if (mod & KMOD_GUI) m |= OsKeyboardEvent::Gui;
  if (mod & KMOD_NUM) m |= OsKeyboardEvent::NumLock;
  if (mod & KMOD_CAPS) m |= OsKeyboardEvent::CapsLock;
  return m;
}

void AppendKeyboardEvent(OsWindowData* data, const SDL_Event& e) {
  // Scancodes known to neither key table give no event. The OS repeat flag turns a key-down into
  // Repeat, while a key-up is always Release.
  Key key = OsAnyKeyFromScancode(e.key.keysym.scancode);
  if (key == kAnyKey) return;
  OsKeyboardEvent k;
  k.index = key.index;
  k.kind = e.type == SDL_KEYUP ? OsKeyboardEvent::Release : e.key.repeat ? OsKeyboardEvent::Repeat : OsKeyboardEvent::Press;
  k.modifiers = KeyboardModifiers(e.key.keysym.mod);
  data->keyboard_events.push_back(k);
}

// Compares the gamepad's underlying joystick instance ID with the event's ID.
int GamepadNumber(InputDevices* dev, SDL_JoystickID id) {
  for (size_t p = 0; p < dev->gamepads.size(); p++)
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(dev->gamepads[p])) == id) return (int)p;
  return -1;
}

void HandleGamepadEvent(OsWindowData* data, InputDevices* dev, const SDL_Event& e) {
  OsGamepadEvent g;
  if (e.type == SDL_CONTROLLERDEVICEADDED) {
    // Gamepads present at start come as added events too; a device is opened once.
    if (GamepadNumber(dev, SDL_JoystickGetDeviceInstanceID(e.cdevice.which)) >= 0) return;
    SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
    if (!pad) {
      LOG("Gamepad %d could not be opened: %s", e.cdevice.which, SDL_GetError());
      return;
    }
    dev->gamepads.push_back(pad);
    g.kind = OsGamepadEvent::Added;
    g.pad = (int16_t)(dev->gamepads.size() - 1);
  } else if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
    int p = GamepadNumber(dev, e.cdevice.which);
    if (p < 0) return;
    SDL_GameControllerClose(dev->gamepads[p]);
    // The Removed event carries the number the gamepad had, and every gamepad after it moves down
    // by one.
    dev->gamepads.erase(dev->gamepads.begin() + p);
    g.kind = OsGamepadEvent::Removed;
    g.pad = (int16_t)p;
  } else {
    // Only button-down events reach this branch, because the switch in OsInputHandleEvent routes
    // only them here.
    int p = GamepadNumber(dev, e.cbutton.which);
    if (p < 0 || e.cbutton.button >= kNumGamepadButtons) return;
    g.kind = OsGamepadEvent::ButtonDown;
    g.pad = (int16_t)p;
    g.button = (int8_t)e.cbutton.button;
  }
  data->gamepad_events.push_back(g);
}

// Null when there are no devices or pad is out of range. There is no lock, because the gamepad
// list belongs to the main thread.
SDL_GameController* Gamepad(OsWindowData* data, int pad) {
  InputDevices* dev = Devices(data);
  if (!dev || pad < 0 || pad >= (int)dev->gamepads.size()) return nullptr;
  return dev->gamepads[pad];
}

// Joystick j of the sample numbering, under the input lock while it is read.
template <typename F>
auto WithJoystick(OsWindowData* data, int j, F read) -> decltype(read(nullptr)) {
  // The reader gets null when there are no devices or j is out of range. Holding the lock while it
  // reads keeps RefreshJoysticks from closing the joystick in the meantime.
  InputDevices* dev = Devices(data);
  if (!dev) return read(nullptr);
  data->input_lock.Lock();
  SDL_Joystick* joy = j >= 0 && j < (int)dev->joysticks.size() ? dev->joysticks[j] : nullptr;
  auto result = read(joy);
  data->input_lock.Unlock();
  return result;
}

}  // namespace

Key OsKeyFromScancode(int scancode) {
  // Built once, on the first call (a function-local static), and never freed. Any entry not
  // assigned below stays kAnyKey.
  static Key* table = [] {
    Key* t = new Key[SDL_NUM_SCANCODES];
    for (int i = 0; i < SDL_NUM_SCANCODES; i++) t[i] = kAnyKey;
    for (int i = 0; i < 26; i++) t[SDL_SCANCODE_A + i] = Key(kKeyA + i);
    // SDL orders the digit scancodes 1 to 9 and then 0, so 0 is set on its own.
    for (int i = 0; i < 9; i++) t[SDL_SCANCODE_1 + i] = Key('1' + i);
    t[SDL_SCANCODE_0] = Key('0');
    const struct {
      int scancode;
      int index;
    } pairs[] = {
        {SDL_SCANCODE_RETURN, kKeyEnter},        {SDL_SCANCODE_ESCAPE, kKeyEscape},
        {SDL_SCANCODE_BACKSPACE, kKeyBackspace}, {SDL_SCANCODE_TAB, kKeyTab},
        {SDL_SCANCODE_SPACE, kKeySpace},         {SDL_SCANCODE_MINUS, kKeyMinus},
        {SDL_SCANCODE_EQUALS, kKeyEquals},       {SDL_SCANCODE_LEFTBRACKET, kKeyLeftBracket},
        {SDL_SCANCODE_RIGHTBRACKET, kKeyRightBracket}, {SDL_SCANCODE_BACKSLASH, kKeyBackslash},
        {SDL_SCANCODE_NONUSHASH, kKeyBackslash}, {SDL_SCANCODE_SEMICOLON, kKeySemicolon},
        {SDL_SCANCODE_APOSTROPHE, kKeyApostrophe}, {SDL_SCANCODE_GRAVE, kKeyGrave},
        {SDL_SCANCODE_COMMA, kKeyComma},         {SDL_SCANCODE_PERIOD, kKeyPeriod},
        {SDL_SCANCODE_SLASH, kKeySlash},         {SDL_SCANCODE_CAPSLOCK, kKeyCapsLock},
        {SDL_SCANCODE_PRINTSCREEN, kKeyPrintScreen}, {SDL_SCANCODE_SCROLLLOCK, kKeyScrollLock},
        {SDL_SCANCODE_PAUSE, kKeyPause},         {SDL_SCANCODE_INSERT, kKeyInsert},
        {SDL_SCANCODE_HOME, kKeyHome},           {SDL_SCANCODE_PAGEUP, kKeyPageUp},
        {SDL_SCANCODE_DELETE, kKeyDelete},       {SDL_SCANCODE_END, kKeyEnd},
        {SDL_SCANCODE_PAGEDOWN, kKeyPageDown},   {SDL_SCANCODE_RIGHT, kKeyRight},
        {SDL_SCANCODE_LEFT, kKeyLeft},           {SDL_SCANCODE_DOWN, kKeyDown},
        {SDL_SCANCODE_UP, kKeyUp},               {SDL_SCANCODE_NUMLOCKCLEAR, kKeyNumLock},
        {SDL_SCANCODE_KP_DIVIDE, kKeyPadDivide}, {SDL_SCANCODE_KP_MULTIPLY, kKeyPadMultiply},
        {SDL_SCANCODE_KP_MINUS, kKeyPadMinus},   {SDL_SCANCODE_KP_PLUS, kKeyPadPlus},
        {SDL_SCANCODE_KP_ENTER, kKeyPadEnter},   {SDL_SCANCODE_KP_PERIOD, kKeyPadPeriod},
        {SDL_SCANCODE_KP_0, kKeyPad0},           {SDL_SCANCODE_LCTRL, kKeyLeftControl},
        {SDL_SCANCODE_LSHIFT, kKeyLeftShift},    {SDL_SCANCODE_LALT, kKeyLeftAlt},
        {SDL_SCANCODE_RCTRL, kKeyRightControl},  {SDL_SCANCODE_RSHIFT, kKeyRightShift},
        {SDL_SCANCODE_RALT, kKeyRightAlt},
    };
    // Two scancodes can share a key: both BACKSLASH and NONUSHASH give kKeyBackslash.
    for (const auto& p : pairs) t[p.scancode] = Key(p.index);
    // Key pad 1 to 9 follow kKeyPad0 in the key numbering, and KP_0 is set in the pairs above.
    for (int i = 0; i < 9; i++) t[SDL_SCANCODE_KP_1 + i] = Key(kKeyPad0 + 1 + i);
    // Only F1 to F12 are sampled; F13 to F24 appear only in the every-key stream.
    for (int i = 0; i < 12; i++) t[SDL_SCANCODE_F1 + i] = Key(kKeyF1 + i);
    // The gui keys and the key pad's equals sign stay unmapped, like on the original keyboards.
    return t;
  }();
  // Guards the table's bounds, so any scancode outside SDL's range gives kAnyKey.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return kAnyKey;
  return table[scancode];
}

// Hundredths of a degree clockwise from up; for example SDL_HAT_RIGHTUP gives 4500.
int OsHatAngle(int sdl_hat) {
  switch (sdl_hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kOsHatCentred;  // centred, or opposite directions at once
  }
}

void OsHatAmounts(int angle, float amounts[4]) {
  float up = 0, right = 0;
  // Any angle whose low 16 bits are all set counts as centred, kOsHatCentred among them. Otherwise
  // amounts ramp linearly between the eight directions. At 0 up is 1 and right is 0. At 4500 both
  // are 1. At 9000 up is 0 and right is 1. At 13500 up is -1 and right is 1. At 27000 up is 0 and
  // right is -1.
  if ((angle & 0xFFFF) != 0xFFFF) {
    float v = (float)angle;
    if (v < 4500) up = 1;
    else if (v <= 13500) up = 1 - (v - 4500) / 4500;
    else if (v < 22500) up = -1;
    else if (v <= 31500) up = (v - 22500) / 4500 - 1;
    else up = 1;
    if (v < 4500) right = v / 4500;
    else if (v <= 13500) right = 1;
    else if (v < 22500) right = 1 - (v - 13500) / 4500;
    else if (v <= 31500) right = -1;
    else right = (v - 31500) / 4500 - 1;
  }
  // Down and left are the negatives of up and right, so the key opposite a pressed direction gets
  // a negative amount.
  amounts[0] = up;
  amounts[1] = right;
  amounts[2] = -up;
  amounts[3] = -right;
}

// data must not be null. The cursor is read first, so the first samples carry a real position. The
// gamepad subsystem is tried only after the joystick one starts, and its failure is not logged.
// The gamepads themselves are opened later, by the pump, from their added events.
void OsInputCreateDevices(OsWindowData* data) {
  InputDevices* dev = new InputDevices();
  data->input_devices = dev;
  CurrentCursor(data, &dev->cursor_x, &dev->cursor_y);
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0) dev->joystick_subsystem = true;
  else LOG("Joysticks are unavailable: %s", SDL_GetError());
  // The gamepad layer sends an added event for each gamepad already there; the pump opens them.
  if (dev->joystick_subsystem && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) dev->gamepad_subsystem = true;
  RefreshJoysticks(data);
}

void OsInputDestroyDevices(OsWindowData* data) {
  InputDevices* dev = Devices(data);
  if (!dev) return;
  // The joysticks and the sample queue are shared with device callbacks, so they are cleared under
  // the lock. The gamepads belong to the main thread and are closed outside it, before the
  // subsystems quit in the reverse order of their start.
  data->input_lock.Lock();
  for (SDL_Joystick* j : dev->joysticks) SDL_JoystickClose(j);
  dev->joysticks.clear();
  data->samples.clear();
  data->input_lock.Unlock();
  for (SDL_GameController* p : dev->gamepads) SDL_GameControllerClose(p);
  if (dev->gamepad_subsystem) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (dev->joystick_subsystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  delete dev;
  data->input_devices = nullptr;
}

bool OsInputHandleEvent(OsWindowData* data, const void* sdl_event) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdl_event);
  InputDevices* dev = Devices(data);
  // Without devices no event is taken as input, so the caller goes on to handle it.
  if (!dev) return false;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      AppendKeyboardEvent(data, e);
      // The keyboard's own auto-repeat is not a sample: repeats come from the input step.
      if (e.key.repeat) return true;
      // Keys outside the sampled table give only the every-key event above.
      Key key = OsKeyFromScancode(e.key.keysym.scancode);
      if (key == kAnyKey) return true;
      data->input_lock.Lock();
      data->samples.push_back(
          MakeSample(dev, e.key.timestamp, e.key.keysym.mod, key, e.type == SDL_KEYDOWN ? 1.0f : 0.0f));
      data->input_lock.Unlock();
      return true;
    }
    case SDL_MOUSEMOTION: {
      // The event's position is relative to the window in drawable pixels. It is scaled to the
      // client size and then made a screen position by adding the window's origin.
      int x = e.motion.x, y = e.motion.y;
      OsDrawableToClient(data, &x, &y);
      dev->cursor_x = data->x + x;
      dev->cursor_y = data->y + y;
      // Motion is a kNoKey sample whose relative movement is in dx and dy.
      OsKeyEvent s = MakeSample(dev, e.motion.timestamp, SDL_GetModState(), kNoKey, 0);
      s.dx = e.motion.xrel;
      s.dy = e.motion.yrel;
      data->input_lock.Lock();
      data->samples.push_back(s);
      data->input_lock.Unlock();
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // The cursor is updated even for buttons that give no key.
      int x = e.button.x, y = e.button.y;
      OsDrawableToClient(data, &x, &y);
      dev->cursor_x = data->x + x;
      dev->cursor_y = data->y + y;
      Key key = MouseButtonKey(e.button.button);
      if (key == kAnyKey) return true;
      data->input_lock.Lock();
      data->samples.push_back(MakeSample(dev, e.button.timestamp, SDL_GetModState(), key,
                                         e.type == SDL_MOUSEBUTTONDOWN ? 1.0f : 0.0f));
      data->input_lock.Unlock();
      return true;
    }
    case SDL_MOUSEWHEEL: {
      // A flipped direction is negated, so positive always means the wheel went up. Only the sign
      // is used: an event of 3 notches gives one press and release of wheel-up. The horizontal
      // wheel is ignored.
      int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (y == 0) return true;
      // A notch is a press followed at once by a zero amount: the wheel keys stay down for
      // their hold time after the last notch.
      OsKeyEvent s = MakeSample(dev, e.wheel.timestamp, SDL_GetModState(),
                                Key(y > 0 ? kKeyMouseWheelUp : kKeyMouseWheelDown), 1);
      data->input_lock.Lock();
      data->samples.push_back(s);
      s.amount = 0;
      data->samples.push_back(s);
      data->input_lock.Unlock();
      return true;
    }
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      // The lock is held across the joystick number lookup as well, because the joystick list is
      // guarded by it.
      data->input_lock.Lock();
      AppendJoystickEvent(data, dev, e);
      data->input_lock.Unlock();
      return true;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
      // Only the flag changes: numbers stay as they were until RefreshJoysticks.
      dev->joysticks_changed = true;
      return true;
    // Trackball events are consumed but give no samples.
    case SDL_JOYBALLMOTION:
      return true;
    case SDL_TEXTINPUT: {
      // A marker in the sample stream keeps the text in order with the key presses.
      OsKeyEvent s = MakeSample(dev, e.text.timestamp, SDL_GetModState(), kNoKey, 0);
      // s.text indexes typed_text as it stands. Indexes count from 0 again after OsTakeFrameInput
      // takes that vector, so samples and text must be taken for the same pump.
      s.text = (int)data->typed_text.size();
      data->typed_text.push_back(e.text.text);
      data->input_lock.Lock();
      data->samples.push_back(s);
      data->input_lock.Unlock();
      return true;
    }
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
      HandleGamepadEvent(data, dev, e);
      return true;
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERDEVICEREMAPPED:
      // These are read as states through the gamepad functions rather than queued.
      return true;  // read as states when asked
    default:
      return false;
  }
}

void GetOsEvents(OsWindowData* data, std::vector<OsKeyEvent>* events) {
  // Clearing first matters because the swap below hands this storage to data->samples as the next
  // queue. Without devices the result is the sentinel alone.
  events->clear();
  InputDevices* dev = Devices(data);
  OsKeyEvent sentinel;
  sentinel.key = kNoKey;
  sentinel.time = NowMs();
  if (dev) {
    // The sentinel is never older than any sample before it.
    sentinel.time = std::max(sentinel.time, dev->last_time);
    dev->last_time = sentinel.time;
  }
  // The cursor is read from the OS here, and it also becomes the cursor for the next samples.
  CurrentCursor(data, &sentinel.cursor_x, &sentinel.cursor_y);
  SDL_Keymod mod = SDL_GetModState();
  sentinel.num_lock = (mod & KMOD_NUM) != 0;
  sentinel.caps_lock = (mod & KMOD_CAPS) != 0;
  if (dev) {
    dev->cursor_x = sentinel.cursor_x;
    dev->cursor_y = sentinel.cursor_y;
    data->input_lock.Lock();
    events->swap(data->samples);
    OsKeyEvent state = sentinel;
    state.key = Key(0, 0);
    // Key(0, 0) is only a starting value: AppendJoystickStates sets the device and the index of
    // each state sample.
    AppendJoystickStates(dev, state, events);
    data->input_lock.Unlock();
  }
  events->push_back(sentinel);
}

// The same as the overload above, with fresh storage each call.
std::vector<OsKeyEvent> GetOsEvents(OsWindowData* data) {
  std::vector<OsKeyEvent> events;
  GetOsEvents(data, &events);
  return events;
}

// Opens every device index again. If the count is unchanged and every old joystick is still
// attached, the old list is kept and the fresh references are closed. Otherwise the old ones are
// closed and the numbers follow SDL's device order. Example: one pad unplugged and another plugged
// in between calls keeps the count, but the detached one forces a rebuild.
void RefreshJoysticks(OsWindowData* data) {
  InputDevices* dev = Devices(data);
  if (!dev || !dev->joystick_subsystem) return;
  data->input_lock.Lock();
  std::vector<SDL_Joystick*> fresh;
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; i++) {
    SDL_Joystick* j = SDL_JoystickOpen(i);
    if (j) fresh.push_back(j);
    else LOG("Joystick %d could not be opened: %s", i, SDL_GetError());
  }
  // Joysticks keep their numbers while their count stays the same. (Opening an open joystick
  // gives the same object again, counted, so closing the spare references is exact.)
  bool keep = fresh.size() == dev->joysticks.size();
  for (SDL_Joystick* j : dev->joysticks)
    if (!SDL_JoystickGetAttached(j)) keep = false;
  std::vector<SDL_Joystick*>& released = keep ? fresh : dev->joysticks;
  for (SDL_Joystick* j : released) SDL_JoystickClose(j);
  if (!keep) dev->joysticks = fresh;
  data->input_lock.Unlock();
}

int GetNumJoysticks(OsWindowData* data) {
  InputDevices* dev = Devices(data);
  if (!dev) return 0;
  data->input_lock.Lock();
  int n = (int)dev->joysticks.size();
  data->input_lock.Unlock();
  return n;
}

// Reads and clears the flag without the lock; the pump sets it on the main thread.
bool OsJoysticksChanged(OsWindowData* data) {
  InputDevices* dev = Devices(data);
  if (!dev) return false;
  bool changed = dev->joysticks_changed;
  dev->joysticks_changed = false;
  return changed;
}

void OsSetCursorPos(int x, int y) {
  // A no-op until SDL's video subsystem is started; x and y are screen coordinates.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseGlobal(x, y);
}

void OsShowCursor(bool shown) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

Key OsAnyKeyFromScancode(int scancode) {
  Key key = OsKeyFromScancode(scancode);
  if (key != kAnyKey) return key;
  // SDL's F13 to F24 scancodes are consecutive, so F15 gives kKeyF13 + 2.
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return Key(kKeyF13 + scancode - SDL_SCANCODE_F13);
  switch (scancode) {
    case SDL_SCANCODE_LGUI: return Key(kKeyLeftGui);
    case SDL_SCANCODE_RGUI: return Key(kKeyRightGui);
    case SDL_SCANCODE_KP_EQUALS: return Key(kKeyPadEquals);
    case SDL_SCANCODE_APPLICATION: return Key(kKeyApplication);
    case SDL_SCANCODE_NONUSBACKSLASH: return Key(kKeyNonUsBackslash);
    default: return kAnyKey;
  }
}

void OsTakeFrameInput(OsWindowData* data, std::vector<OsKeyboardEvent>* keys, std::vector<std::string>* text,
                      std::vector<OsGamepadEvent>* pads) {
  // The cleared caller vectors are swapped in and become the next collection buffers. Null data
  // gives three empty vectors.
  keys->clear();
  text->clear();
  pads->clear();
  if (!data) return;
  keys->swap(data->keyboard_events);
  text->swap(data->typed_text);
  pads->swap(data->gamepad_events);
}

void OsSetTextInput(bool on) {
  // Before SDL's video subsystem is started, the text input setting is left as it is.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (on) SDL_StartTextInput();
  else SDL_StopTextInput();
}

bool OsIsTextInputOn() { return SDL_WasInit(SDL_INIT_VIDEO) && SDL_IsTextInputActive(); }

void OsSetTextInputRect(int x, int y, int width, int height) {
  SDL_Rect r = {x, y, width, height};
  // A no-op before the video subsystem is started.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetTextInputRect(&r);
}

int OsGamepadCount(OsWindowData* data) {
  InputDevices* dev = Devices(data);
  return dev ? (int)dev->gamepads.size() : 0;
}

std::string OsGamepadName(OsWindowData* data, int pad) {
  SDL_GameController* p = Gamepad(data, pad);
  // A missing pad or an unnamed one gives an empty name.
  const char* name = p ? SDL_GameControllerName(p) : nullptr;
  return name ? name : "";
}

bool OsGamepadButton(OsWindowData* data, int pad, int button) {
  SDL_GameController* p = Gamepad(data, pad);
  return p && button >= 0 && button < kNumGamepadButtons &&
         SDL_GameControllerGetButton(p, (SDL_GameControllerButton)button) != 0;
}

float OsGamepadAxis(OsWindowData* data, int pad, int axis) {
  SDL_GameController* p = Gamepad(data, pad);
  if (!p || axis < 0 || axis >= kNumGamepadAxes) return 0;
  return AxisAmount(SDL_GameControllerGetAxis(p, (SDL_GameControllerAxis)axis));
}

bool OsGamepadRumble(OsWindowData* data, int pad, float low, float high, int ms) {
  SDL_GameController* p = Gamepad(data, pad);
  // Clamped to 0 to 1 and rounded: 0.5 gives 32768. A negative duration becomes 0.
  auto strength = [](float v) { return (Uint16)(std::min(std::max(v, 0.0f), 1.0f) * 65535.0f + 0.5f); };
  return p && SDL_GameControllerRumble(p, strength(low), strength(high), (Uint32)std::max(ms, 0)) == 0;
}

int OsGamepadAddMapping(const std::string& mapping) {
  // Without the gamepad subsystem the mapping is refused, and nothing is logged.
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return -1;
  int result = SDL_GameControllerAddMapping(mapping.c_str());
  if (result < 0) LOG("Gamepad mapping refused: %s", SDL_GetError());
  return result;
}

bool OsJoystickInfoOf(OsWindowData* data, int joystick, OsJoystickInfo* info) {
  return WithJoystick(data, joystick, [info](SDL_Joystick* joy) {
    // A false result leaves info as it was.
    if (!joy) return false;
    const char* name = SDL_JoystickName(joy);
    info->name = name ? name : "";
    info->axes = SDL_JoystickNumAxes(joy);
    info->buttons = SDL_JoystickNumButtons(joy);
    info->hats = SDL_JoystickNumHats(joy);
    return true;
  });
}

float OsJoystickAxis(OsWindowData* data, int joystick, int axis) {
  return WithJoystick(data, joystick, [axis](SDL_Joystick* joy) {
    // A missing joystick or an axis outside the device's count gives 0.
    return joy && axis >= 0 && axis < SDL_JoystickNumAxes(joy) ? AxisAmount(SDL_JoystickGetAxis(joy, axis)) : 0.0f;
  });
}

bool OsJoystickButton(OsWindowData* data, int joystick, int button) {
  return WithJoystick(data, joystick, [button](SDL_Joystick* joy) {
    return joy && button >= 0 && button < SDL_JoystickNumButtons(joy) && SDL_JoystickGetButton(joy, button) != 0;
  });
}

int OsJoystickHat(OsWindowData* data, int joystick, int hat) {
  return WithJoystick(data, joystick, [hat](SDL_Joystick* joy) {
    return joy && hat >= 0 && hat < SDL_JoystickNumHats(joy) ? OsHatAngle(SDL_JoystickGetHat(joy, hat)) : kOsHatCentred;
  });
}

namespace {
// The one virtual test gamepad: kept open, since its values are set through an open joystick.
SDL_Joystick* gVirtualPad = nullptr;

SDL_Joystick* VirtualPad(int device_index) {
  // Only the device index whose instance ID matches the open virtual pad is accepted; any other
  // index gives null.
  if (!gVirtualPad || SDL_JoystickGetDeviceInstanceID(device_index) != SDL_JoystickInstanceID(gVirtualPad)) return nullptr;
  return gVirtualPad;
}
}  // namespace

int OsTestAttachVirtualGamepad(const std::string& name, int vendor, int product, int hats, std::string* guid) {
  // One virtual pad at a time, and only once the joystick subsystem runs.
  if (gVirtualPad || !SDL_WasInit(SDL_INIT_JOYSTICK) || hats < 0) return -1;
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = kNumGamepadAxes;
  desc.nbuttons = kNumGamepadButtons;
  // Hat counts above the 16-bit field are clamped to its maximum.
  desc.nhats = (Uint16)std::min(hats, 0xffff);
  desc.vendor_id = (Uint16)vendor;
  desc.product_id = (Uint16)product;
  desc.name = name.c_str();
  int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) {
    LOG("Virtual gamepad: %s", SDL_GetError());
    return -1;
  }
  gVirtualPad = SDL_JoystickOpen(index);
  if (!gVirtualPad) return -1;
  // A GUID string is 32 hex digits plus the terminating NUL.
  char text[33];
  SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(gVirtualPad), text, sizeof(text));
  *guid = text;
  return index;
}

bool OsTestSetVirtualButton(int device_index, int button, bool down) {
  SDL_Joystick* j = VirtualPad(device_index);
  return j && SDL_JoystickSetVirtualButton(j, button, down ? SDL_PRESSED : SDL_RELEASED) == 0;
}

bool OsTestSetVirtualAxis(int device_index, int axis, float value) {
  SDL_Joystick* j = VirtualPad(device_index);
  float v = std::min(std::max(value, -1.0f), 1.0f);
  // The inverse of AxisAmount's scaling: -1 gives -32768, 1 gives 32767, and 0.5 gives 16383.
  return j && SDL_JoystickSetVirtualAxis(j, axis, (Sint16)(v < 0 ? v * 32768.0f : v * 32767.0f)) == 0;
}

bool OsTestSetVirtualHat(int device_index, int hat, int directions) {
  SDL_Joystick* j = VirtualPad(device_index);
  // Only the four direction bits are passed on.
  return j && SDL_JoystickSetVirtualHat(j, hat, (Uint8)(directions & 0x0f)) == 0;
}

bool OsTestDetachVirtual(int device_index) {
  if (!VirtualPad(device_index)) return false;
  // The joystick is closed before the device is detached, and the pointer is cleared even if the
  // detach fails.
  SDL_JoystickClose(gVirtualPad);
  gVirtualPad = nullptr;
  return SDL_JoystickDetachVirtual(device_index) == 0;
}
