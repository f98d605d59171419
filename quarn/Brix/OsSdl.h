// The thin OS layer of the game library: clock, sleeping, message boxes, the SDL window with
// its GL context, and the input sample queue. Nothing above it includes SDL headers, and it
// calls nothing above it: what happened to the window comes back as results (the pump's close
// request, the window's geometry and focus) for the window layer to act on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/Keys.h"
#include "Brix/Thread.h"

void OsInitClock();
// Keeps freed memory at the top of the heap for reuse instead of giving it back at once.
void OsTuneAllocator();
// Gives the pages of freed memory back to the system (after a spike was freed).
void OsGiveBackFreedMemory();
int64_t OsClockMicro();
void OsSleep(int ms);
// Parks the calling thread for good (one that must not go on while another ends the process).
// Async-signal-safe.
[[noreturn]] void OsWaitForever();
// Every thread the library starts runs between these two: the thread gets its own alternate
// signal stack, so that a fault on it (a stack overflow among them) still reaches the crash
// handler.
void OsThreadBegin();
void OsThreadEnd();
void OsMessageBox(const std::string& title, const std::string& text);
// Whether windows and message boxes can appear at all (an X or Wayland display on Linux).
bool OsHasDisplay();
// Opens a file for reading ("rb") only when it is a regular file. A FIFO, a device, a socket or
// a directory would block the frame loop or never end, so they count as missing: null, with
// errno set (ENOENT for a missing file, EISDIR for a directory, EINVAL for a FIFO or a device,
// ENXIO for a socket). A name with a NUL byte in it is refused (EINVAL) rather than cut short.
// Never blocks on opening.
FILE* OsOpenRegularFile(const std::string& path);
// The same as a descriptor open for reading (binary), or -1 with errno set.
int OsOpenRegularFd(const std::string& path);
// Creates a file for writing (binary): one already there is emptied, or with `exclusive` the
// call fails (EEXIST). -1 with errno set. Processes the host launches do not inherit it. Takes
// no memory, so that the crash road can write its files through it.
int OsCreateFileFd(const char* path, bool exclusive);
// The whole of a regular file into *bytes; false (errno set) as above, on a read error, when
// the file passes the limit (EFBIG, with a log line) or when memory runs out (ENOMEM).
bool OsReadRegularFile(const std::string& path, std::string* bytes, const FileSizeLimit& limit = kScriptFileLimit);
// The same from a file opened with OsOpenRegularFile (which it does not close).
bool OsReadOpenFile(FILE* file, const std::string& path, std::string* bytes, const FileSizeLimit& limit);
int OsGetRefreshRate();
// Whether the sound library can be called: linked on Linux, loaded on first use on Windows.
bool OsSoundLibraryPresent();

struct OsWindowData {
  void* window = nullptr;      // SDL_Window*
  void* gl_context = nullptr;  // SDL_GLContext
  uint32_t window_id = 0;
  bool full_screen = false;
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool in_focus = false;
  bool focus_changed = false;
  bool minimised = false;
  // Fullscreen at the desktop's resolution (see OsSetDesktopFullScreen): the window keeps its
  // client size in width and height, the screen's size goes to screen_width and screen_height.
  bool desktop_full_screen = false;
  bool borderless = false;  // fullscreen made by hand, without the window manager
  int windowed_x = 0, windowed_y = 0;  // where the window was before fullscreen
  int screen_width = 0, screen_height = 0;
  // Guards the sample queue and the joystick list shared with device callbacks.
  Mutex input_lock;
  std::vector<OsKeyEvent> samples;
  void* input_devices = nullptr;  // owned by the input half of the OS layer
  // What the pump collected since the input step last took it (main thread only, no lock):
  // every key's events, typed text (UTF-8 pieces) and gamepad changes.
  std::vector<OsKeyboardEvent> keyboard_events;
  std::vector<std::string> typed_text;
  std::vector<OsGamepadEvent> gamepad_events;
};

OsWindowData* OsCreateWindow(const std::string& title, int x, int y, int width, int height, bool full_screen,
                             int stencil_bits, bool resizable);
void OsDestroyWindow(OsWindowData* data);
// Whether a window's GL context exists and is current on this thread (from its creation to
// its destruction); without one no OpenGL entry point may be called.
extern void* gOsCurrentGlContext;
inline bool OsGlContextCurrent() { return gOsCurrentGlContext != nullptr; }
void OsSetTitle(OsWindowData* data, const std::string& title);
// A 32 x 32 RGBA picture, rows of row_pixels pixels; null removes the icon.
void OsSetIcon(OsWindowData* data, const unsigned char* rgba, int row_pixels);
void OsSetClientSize(OsWindowData* data, int width, int height);
void OsSwapBuffers(OsWindowData* data);
// Where a picture of width x height lies when scaled to fill an area of area_width x
// area_height with its shape kept and centred (bars on two sides where the shapes differ).
struct OsRect {
  int x = 0, y = 0;
  int width = 0, height = 0;
};
OsRect OsFitWithBars(int width, int height, int area_width, int area_height);
// Turns fullscreen at the desktop's resolution on or off without changing the display mode or
// the GL context. Off gives the window back its client size. False when the OS refused.
bool OsSetDesktopFullScreen(OsWindowData* data, bool on);
// The size of the desktop of the display the window is on (the first display without a
// window); false when it is not known.
bool OsGetDesktopSize(const OsWindowData* data, int* width, int* height);
// A window position (in the drawable's pixels) as a position in the window's client size: the
// same position unless fullscreen scales the picture.
void OsDrawableToClient(const OsWindowData* data, int* x, int* y);
bool OsSetSwapInterval(int interval);
// Reads and clears the focus-changed flag.
bool OsReadFocus(OsWindowData* data, bool* focus_changed);
// Where the OS window is, its client size and whether it is minimised, as the messages
// pumped so far left them.
struct OsWindowGeometry {
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool minimised = false;
  // Fullscreen at the desktop's resolution, and the screen's size then.
  bool desktop_full_screen = false;
  int screen_width = 0, screen_height = 0;
};
OsWindowGeometry OsGetWindowGeometry(const OsWindowData* data);
// Handles every queued OS message for the window (null: the messages are only taken off the
// queue). Returns true when the player asked to close the window (quitting or the close
// button); the messages after that request are dropped, as the window is about to go.
bool OsPumpMessages(OsWindowData* data);

// Input half (OsSdlInput.cpp): devices of one window and the per-frame samples.
void OsInputCreateDevices(OsWindowData* data);
void OsInputDestroyDevices(OsWindowData* data);
// Turns one SDL event into samples (called by the pump); returns whether it was an input event.
bool OsInputHandleEvent(OsWindowData* data, const void* sdl_event);
std::vector<OsKeyEvent> GetOsEvents(OsWindowData* data);
// The same into *events: its old storage becomes the new queue, so neither side reallocates.
// After the queued samples come the current joystick states and then the sentinel sample.
void GetOsEvents(OsWindowData* data, std::vector<OsKeyEvent>* events);
void RefreshJoysticks(OsWindowData* data);
int GetNumJoysticks(OsWindowData* data);
// Whether joysticks were plugged in or out since the last call.
bool OsJoysticksChanged(OsWindowData* data);
// Moves what the pump collected since the last call into the vectors (their old contents go).
void OsTakeFrameInput(OsWindowData* data, std::vector<OsKeyboardEvent>* keys, std::vector<std::string>* text,
                      std::vector<OsGamepadEvent>* pads);
// The keyboard key of an SDL scancode for the every-key stream: the sampled keys and the
// keys that give no sample (F13-F24, the gui keys, ...); kAnyKey when none.
Key OsAnyKeyFromScancode(int scancode);
// The system's text input (dead keys, compose, input methods): on or off (on at start), and
// where the input method's box goes, in window pixels.
void OsSetTextInput(bool on);
bool OsIsTextInputOn();
void OsSetTextInputRect(int x, int y, int width, int height);

// Gamepads (joysticks with a game controller mapping), numbered from 0 as OsGamepadEvent says.
int OsGamepadCount(OsWindowData* data);
std::string OsGamepadName(OsWindowData* data, int pad);
bool OsGamepadButton(OsWindowData* data, int pad, int button);
// -1 ... 1 for the sticks (down and right positive), 0 ... 1 for the triggers; no dead zone.
float OsGamepadAxis(OsWindowData* data, int pad, int axis);
// Whether the device took the request (it has no rumble otherwise).
bool OsGamepadRumble(OsWindowData* data, int pad, float low, float high, int ms);
// Adds a mapping in the game controller database's text form; 1 added, 0 replaced, -1 refused
// (the reason is logged).
int OsGamepadAddMapping(const std::string& mapping);
// Every joystick, mapped or not, by the joystick numbers of the samples; out-of-range
// numbers give 0, "" or false.
struct OsJoystickInfo {
  std::string name;
  int axes = 0, buttons = 0, hats = 0;
};
bool OsJoystickInfoOf(OsWindowData* data, int joystick, OsJoystickInfo* info);
float OsJoystickAxis(OsWindowData* data, int joystick, int axis);
bool OsJoystickButton(OsWindowData* data, int joystick, int button);
// A hat as an angle (OsHatAngle), kOsHatCentred when centred or out of range.
int OsJoystickHat(OsWindowData* data, int joystick, int hat);

// A virtual gamepad for tests, driven from the same process (a virtual device is visible only
// to the process that made it). Attach returns its device index or -1, and its GUID as text.
int OsTestAttachVirtualGamepad(const std::string& name, int vendor, int product, int hats, std::string* guid);
bool OsTestSetVirtualButton(int device_index, int button, bool down);
bool OsTestSetVirtualAxis(int device_index, int axis, float value);
// Directions as the device reports them: 1 up, 2 right, 4 down, 8 left, or-ed (0 centred).
bool OsTestSetVirtualHat(int device_index, int hat, int directions);
bool OsTestDetachVirtual(int device_index);

void OsSetCursorPos(int x, int y);
void OsShowCursor(bool shown);
// The keyboard key of an SDL scancode, or kAnyKey when none.
Key OsKeyFromScancode(int scancode);
// A hat position (SDL_HAT_* bits) as an angle in hundredths of a degree clockwise from up;
// kOsHatCentred when centred.
const int kOsHatCentred = 0xFFFF;
int OsHatAngle(int sdl_hat);
// The up, right, down and left amounts of a hat at an angle (kOsHatCentred: all 0).
void OsHatAmounts(int angle, float amounts[4]);
