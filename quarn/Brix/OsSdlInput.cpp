// Input half of the OS layer: SDL devices turned into the library's sample stream.
#include <SDL.h>

#include "Brix/Base.h"
#include "Brix/OsSdl.h"

void OsInputCreateDevices(OsWindowData*) {}
void OsInputDestroyDevices(OsWindowData*) {}

bool OsInputHandleEvent(OsWindowData*, const void*) { return false; }

std::vector<OsKeyEvent> GetOsEvents(OsWindowData* data) {
  std::vector<OsKeyEvent> events;
  data->input_lock.Lock();
  events.swap(data->samples);
  data->input_lock.Unlock();
  OsKeyEvent sentinel;
  sentinel.key = kNoKey;
  sentinel.time = system() ? system()->GetTime() : 0;
  SDL_GetGlobalMouseState(&sentinel.cursor_x, &sentinel.cursor_y);
  SDL_Keymod mod = SDL_GetModState();
  sentinel.num_lock = (mod & KMOD_NUM) != 0;
  sentinel.caps_lock = (mod & KMOD_CAPS) != 0;
  events.push_back(sentinel);
  return events;
}

void RefreshJoysticks(OsWindowData*) {}
int GetNumJoysticks(OsWindowData*) { return 0; }
void OsSetCursorPos(int x, int y) { SDL_WarpMouseGlobal(x, y); }
void OsShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }
