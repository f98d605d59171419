#include "script_window.h"

#include "record.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <string>

#include "Brix/Base.h"
#include "Brix/BrixWindow.h"
#include "args.h"

namespace {
int gMaxFps = 0;
int gMaxFpsSource = 0;
const OptionDeclaration gMaxFpsOption("max_fps", &gMaxFps, &gMaxFpsSource, 0,
                                      "At most this many frames a second (0: no cap)");

// Window_SetFullscreen(on): true when the window is now as asked.
int WindowSetFullscreen(lua_State* L) {
  const bool on = lua_toboolean(L, 1) != 0;
  const bool done = window()->IsCreated() && window()->SetDesktopFullScreen(on);
  lua_pushboolean(L, RecBool(RecSource::kWindowSetFullscreen, done));
  return 1;
}

int WindowIsFullscreen(lua_State* L) {
  lua_pushboolean(L, RecBool(RecSource::kWindowFullscreen, window()->IsCreated() && window()->IsDesktopFullScreen()));
  return 1;
}

// Window_GetDesktopSize(): width, height; nil when the desktop's size is not known.
int WindowGetDesktopSize(lua_State* L) {
  int width = 0, height = 0;
  if (!RecBool(RecSource::kWindowDesktopSize, window()->GetDesktopSize(&width, &height))) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushinteger(L, RecInt(RecSource::kWindowDesktopSize, width));
  lua_pushinteger(L, RecInt(RecSource::kWindowDesktopSize, height));
  return 2;
}

int WindowHasFocus(lua_State* L) {
  lua_pushboolean(L, RecBool(RecSource::kWindowFocus, window()->IsCreated() && window()->IsInFocus()));
  return 1;
}

int WindowSetTitle(lua_State* L) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  window()->SetTitle(std::string(text, length));
  return 0;
}

// SetFrameRateCap(fps): nil, 0 or less takes the cap away.
int SetFrameRateCap(lua_State* L) {
  const lua_Number fps = luaL_optnumber(L, 1, 0);
  // More than a thousand a second is no cap at all; the bound keeps the conversion defined.
  window()->SetFrameRateCap(fps >= 1 ? (int)(fps < 1000 ? fps : 1000) : 0);
  return 0;
}
}  // namespace

int MaxFpsOption() { return gMaxFps; }

void RegisterWindowFunctions(lua_State* L) {
  const luaL_Reg functions[] = {
      {"Window_SetFullscreen", WindowSetFullscreen},
      {"Window_IsFullscreen", WindowIsFullscreen},
      {"Window_GetDesktopSize", WindowGetDesktopSize},
      {"Window_HasFocus", WindowHasFocus},
      {"Window_SetTitle", WindowSetTitle},
      {"SetFrameRateCap", SetFrameRateCap},
  };
  for (const luaL_Reg& f : functions) lua_register(L, f.name, f.func);
}
