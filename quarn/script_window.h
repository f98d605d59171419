// The scripts' hold on the window: fullscreen, the desktop's size, focus, the title and the
// frame-rate cap (with its option "max_fps").
#pragma once

struct lua_State;

void RegisterWindowFunctions(lua_State* L);
// The frame-rate cap the options ask for (0: none), for the window as it opens.
int MaxFpsOption();
