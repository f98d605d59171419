// Script functions for every key, gamepads, joysticks, typed text and the fine clock, and the
// optional entry points that hear of them (UI_KeyEvent, UI_TextInput, UI_Gamepad).
#pragma once

#include <string>

struct lua_State;
class ScriptHost;

// Registers the functions in a new script state. With VEX_TEST_VIRTUAL_GAMEPAD=1 in the
// environment it adds the functions that drive a virtual gamepad, for tests only.
void RegisterInputFunctions(lua_State* L);
// Under --watch, logs once per name the warning for a key query given a name of the every-key
// table that it reads by the first character only (see KeyNameTrapWarning).
void WarnOfKeyNameTrap(const char* function, const std::string& name);
// Hands this frame's key events, typed text and gamepad changes to the entry points the running
// scripts define; a game that defines none of them is not called.
void DispatchFrameInput(ScriptHost* host);
// The frame's elapsed time as UI_Loop's caller measured it, in seconds.
void SetFrameSeconds(double seconds);
