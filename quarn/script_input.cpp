/*
 * Binds the engine's keyboard, gamepad, joystick, text input and clock queries to script globals,
 * and hands a frame's input events to the scripts' optional entry points. Most query functions
 * pass their live answer through a Rec* helper with a source tag before pushing it;
 * Gamepad_SetDeadZone, Gamepad_AddMapping, the TextInput functions, GetFrameTime and the virtual
 * gamepad test functions do not. Gamepads, joysticks, their buttons and axes are numbered from 1
 * for scripts and from 0 toward the Os layer. DispatchFrameInput gives way to RecDeliverEvents
 * under a replay; otherwise it records each event, calls the entry point and stops at the first
 * failure.
 */
#include "script_input.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "Brix/Base.h"
#include "Brix/BrixWindow.h"
#include "Brix/Input.h"
#include "Brix/OsSdl.h"
#include "record.h"
#include "script_host.h"
#include "script_keys.h"
#include "watch.h"

namespace {
// Set by SetFrameSeconds and returned by GetFrameTime as it is, without the recording helper that
// GetTime goes through.
double gFrameSeconds = 0;
// Used by Gamepad_Axis only, not by Joystick_Axis; Gamepad_SetDeadZone keeps it in [0, 1), so the
// divisor 1 - gDeadZone in ApplyDeadZone stays above zero.
float gDeadZone = 0.1f;

// Null when there is no window; the Os* calls below receive that null as given.
OsWindowData* Os() { return window() ? window()->os_data() : nullptr; }

// luaL_error does not return, so callers only ever get a valid index, and an unknown name raises a
// script error that names the calling function.
int KeyIndexArg(lua_State* L, int arg, const char* function) {
  const char* name = luaL_checkstring(L, arg);
  int index = AnyKeyIndexFromName(name);
  if (index < 0) luaL_error(L, "%s: \"%s\" is not a key name (see the key table of the scripting reference)", function, name);
  return index;
}

int LuaKeyIsDown(lua_State* L) {
  lua_pushboolean(L, RecBool(RecSource::kKeyIsDown, input()->IsAnyKeyDown(KeyIndexArg(L, 1, "Key_IsDown"))));
  return 1;
}

int LuaKeyWasPressed(lua_State* L) {
  lua_pushboolean(L, RecBool(RecSource::kKeyWasPressed, input()->WasAnyKeyPressed(KeyIndexArg(L, 1, "Key_WasPressed"))));
  return 1;
}

// Gamepads and joysticks are numbered from 1 for scripts.
int PadArg(lua_State* L) { return (int)luaL_checkinteger(L, 1) - 1; }

// The button name is always the second argument; an unknown name raises a script error, as in
// KeyIndexArg.
int ButtonArg(lua_State* L, const char* function) {
  const char* name = luaL_checkstring(L, 2);
  int button = GamepadButtonFromName(name);
  if (button < 0) luaL_error(L, "%s: \"%s\" is not a gamepad button", function, name);
  return button;
}

int LuaGamepadCount(lua_State* L) {
  lua_pushinteger(L, RecInt(RecSource::kGamepadCount, OsGamepadCount(Os())));
  return 1;
}

// The name is fetched only for a pad in range; when RecText returns false nothing is pushed and
// the script receives nil.
int LuaGamepadName(lua_State* L) {
  int pad = PadArg(L);
  std::string name;
  const bool there = pad >= 0 && pad < OsGamepadCount(Os());
  if (there) name = OsGamepadName(Os(), pad);
  if (!RecText(RecSource::kGamepadName, &name, there)) return 0;
  lua_pushlstring(L, name.data(), name.size());
  return 1;
}

int LuaGamepadIsDown(lua_State* L) {
  int pad = PadArg(L);
  lua_pushboolean(L, RecBool(RecSource::kGamepadIsDown, OsGamepadButton(Os(), pad, ButtonArg(L, "Gamepad_IsDown"))));
  return 1;
}

int LuaGamepadWasPressed(lua_State* L) {
  int pad = PadArg(L);
  lua_pushboolean(L, RecBool(RecSource::kGamepadWasPressed, input()->WasGamepadButtonPressed(pad, ButtonArg(L, "Gamepad_WasPressed"))));
  return 1;
}

// Inside the dead zone 0; beyond it the rest of the range stretched to 0 ... 1, so that values
// grow smoothly from the zone's edge.
double ApplyDeadZone(double v) {
  double a = std::fabs(v);
  if (a <= gDeadZone) return 0;
  // With the default zone 0.1, v = -0.55 gives a = 0.55 and (0.55 - 0.1) / 0.9 = 0.5, so -0.5; v =
  // 0.05 gives 0, and std::min caps readings beyond full range at 1.
  double out = std::min((a - gDeadZone) / (1 - gDeadZone), 1.0);
  return v < 0 ? -out : out;
}

int LuaGamepadAxis(lua_State* L) {
  int pad = PadArg(L);
  const char* name = luaL_checkstring(L, 2);
  int axis = GamepadAxisFromName(name);
  if (axis < 0) luaL_error(L, "Gamepad_Axis: \"%s\" is not a gamepad axis", name);
  lua_pushnumber(L, RecNumber(RecSource::kGamepadAxis, ApplyDeadZone(OsGamepadAxis(Os(), pad, axis))));
  return 1;
}

int LuaGamepadSetDeadZone(lua_State* L) {
  double v = luaL_checknumber(L, 1);
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too; 1
  // itself is excluded because ApplyDeadZone divides by 1 minus the zone.
  if (!(v >= 0 && v < 1)) luaL_error(L, "Gamepad_SetDeadZone: the dead zone must be at least 0 and below 1");
  gDeadZone = (float)v;
  return 0;
}

int LuaGamepadRumble(lua_State* L) {
  int pad = PadArg(L);
  double low = luaL_checknumber(L, 2), high = luaL_checknumber(L, 3);
  int ms = (int)luaL_checkinteger(L, 4);
  lua_pushboolean(L, RecBool(RecSource::kGamepadRumble, OsGamepadRumble(Os(), pad, (float)low, (float)high, ms)));
  return 1;
}

int LuaGamepadAddMapping(lua_State* L) {
  size_t n = 0;
  const char* text = luaL_checklstring(L, 1, &n);
  // A Lua string may hold zero bytes while the C text ends at the first one; comparing strlen with
  // the Lua length returns false for such strings instead of passing on a cut-off mapping.
  lua_pushboolean(L, strlen(text) == n && OsGamepadAddMapping(text) >= 0);
  return 1;
}

int LuaJoystickCount(lua_State* L) {
  // Without a window the count is 0 without asking the Os layer, and that 0 is still recorded.
  lua_pushinteger(L, RecInt(RecSource::kJoystickCount, window() ? GetNumJoysticks(Os()) : 0));
  return 1;
}

int LuaJoystickName(lua_State* L) {
  OsJoystickInfo info;
  const bool there = OsJoystickInfoOf(Os(), PadArg(L), &info);
  if (!RecText(RecSource::kJoystickName, &info.name, there)) return 0;
  lua_pushstring(L, info.name.c_str());
  return 1;
}

// Joystick_Counts(i) -> axes, buttons, hats (nothing for a joystick that is not there).
int LuaJoystickCounts(lua_State* L) {
  OsJoystickInfo info;
  // Presence is recorded first and a missing joystick returns nothing; otherwise the three counts
  // go through RecInt one by one under the same source, in the order axes, buttons, hats.
  if (!RecBool(RecSource::kJoystickCounts, OsJoystickInfoOf(Os(), PadArg(L), &info))) return 0;
  lua_pushinteger(L, RecInt(RecSource::kJoystickCounts, info.axes));
  lua_pushinteger(L, RecInt(RecSource::kJoystickCounts, info.buttons));
  lua_pushinteger(L, RecInt(RecSource::kJoystickCounts, info.hats));
  return 3;
}

int LuaJoystickIsDown(lua_State* L) {
  lua_pushboolean(L, RecBool(RecSource::kJoystickIsDown, OsJoystickButton(Os(), PadArg(L), (int)luaL_checkinteger(L, 2) - 1)));
  return 1;
}

int LuaJoystickAxis(lua_State* L) {
  // The raw axis value: no dead zone is applied to joysticks.
  lua_pushnumber(L, RecNumber(RecSource::kJoystickAxis, OsJoystickAxis(Os(), PadArg(L), (int)luaL_checkinteger(L, 2) - 1)));
  return 1;
}

// A hat as the directions it points to: "up", "right", "down", "left", "upright", "downleft",
// ..., or "centred".
int LuaJoystickHat(lua_State* L) {
  // The angle, not the resulting text, is what passes through RecInt; amounts[0] to amounts[3] are
  // read as up, right, down, left, each counting when above 0.5.
  int angle = RecInt(RecSource::kJoystickHat, OsJoystickHat(Os(), PadArg(L), (int)luaL_checkinteger(L, 2) - 1));
  float amounts[4];
  OsHatAmounts(angle, amounts);
  std::string text;
  // Vertical words come before horizontal ones, so up with right gives "upright" and down with
  // left gives "downleft".
  if (amounts[0] > 0.5f) text += "up";
  if (amounts[2] > 0.5f) text += "down";
  if (amounts[3] > 0.5f) text += "left";
  if (amounts[1] > 0.5f) text += "right";
  lua_pushstring(L, text.empty() ? "centred" : text.c_str());
  return 1;
}

int LuaTextInputStart(lua_State*) {
  OsSetTextInput(true);
  return 0;
}

int LuaTextInputStop(lua_State*) {
  OsSetTextInput(false);
  return 0;
}

int LuaTextInputSetRect(lua_State* L) {
  OsSetTextInputRect((int)luaL_checkinteger(L, 1), (int)luaL_checkinteger(L, 2), (int)luaL_checkinteger(L, 3),
                     (int)luaL_checkinteger(L, 4));
  return 0;
}

int LuaGetTimeSeconds(lua_State* L) {
  // Microseconds divided by 1e6: 2,500,000 gives 2.5 seconds.
  lua_pushnumber(L, RecNumber(RecSource::kTime, (double)system()->GetTimeMicro() / 1e6));
  return 1;
}

int LuaGetFrameTime(lua_State* L) {
  lua_pushnumber(L, gFrameSeconds);
  return 1;
}

// ----- The virtual gamepad of the tests -----
// Test_AttachVirtualGamepad(name, vendor, product[, hats]) -> device index (-1 on failure),
// GUID text.
int LuaTestAttach(lua_State* L) {
  std::string guid;
  // Two results, the device index and the GUID text the attach call wrote; the optional hat count
  // defaults to 0.
  lua_pushinteger(L, OsTestAttachVirtualGamepad(luaL_checkstring(L, 1), (int)luaL_checkinteger(L, 2),
                                                (int)luaL_checkinteger(L, 3), (int)luaL_optinteger(L, 4, 0),
                                                &guid));
  lua_pushstring(L, guid.c_str());
  return 2;
}

int LuaTestButton(lua_State* L) {
  lua_pushboolean(L, OsTestSetVirtualButton((int)luaL_checkinteger(L, 1), (int)luaL_checkinteger(L, 2),
                                            lua_toboolean(L, 3) != 0));
  return 1;
}

int LuaTestAxis(lua_State* L) {
  lua_pushboolean(L, OsTestSetVirtualAxis((int)luaL_checkinteger(L, 1), (int)luaL_checkinteger(L, 2),
                                          (float)luaL_checknumber(L, 3)));
  return 1;
}

int LuaTestHat(lua_State* L) {
  lua_pushboolean(L, OsTestSetVirtualHat((int)luaL_checkinteger(L, 1), (int)luaL_checkinteger(L, 2),
                                         (int)luaL_checkinteger(L, 3)));
  return 1;
}

int LuaTestDetach(lua_State* L) {
  lua_pushboolean(L, OsTestDetachVirtual((int)luaL_checkinteger(L, 1)));
  return 1;
}

bool TestHooksWanted() {
  // Only the exact value "1" enables the test hooks.
  const char* v = getenv("VEX_TEST_VIRTUAL_GAMEPAD");
  return v && strcmp(v, "1") == 0;
}
}  // namespace

void RegisterInputFunctions(lua_State* L) {
  static const luaL_Reg kFunctions[] = {
      {"Key_IsDown", LuaKeyIsDown},
      {"Key_WasPressed", LuaKeyWasPressed},
      {"Gamepad_Count", LuaGamepadCount},
      {"Gamepad_Name", LuaGamepadName},
      {"Gamepad_IsDown", LuaGamepadIsDown},
      {"Gamepad_WasPressed", LuaGamepadWasPressed},
      {"Gamepad_Axis", LuaGamepadAxis},
      {"Gamepad_SetDeadZone", LuaGamepadSetDeadZone},
      {"Gamepad_Rumble", LuaGamepadRumble},
      {"Gamepad_AddMapping", LuaGamepadAddMapping},
      {"Joystick_Count", LuaJoystickCount},
      {"Joystick_Name", LuaJoystickName},
      {"Joystick_Counts", LuaJoystickCounts},
      {"Joystick_IsDown", LuaJoystickIsDown},
      {"Joystick_Axis", LuaJoystickAxis},
      {"Joystick_Hat", LuaJoystickHat},
      {"TextInput_Start", LuaTextInputStart},
      {"TextInput_Stop", LuaTextInputStop},
      {"TextInput_SetRect", LuaTextInputSetRect},
      {"GetTime", LuaGetTimeSeconds},
      {"GetFrameTime", LuaGetFrameTime},
  };
  static const luaL_Reg kTestFunctions[] = {
      {"Test_AttachVirtualGamepad", LuaTestAttach},
      {"Test_SetVirtualButton", LuaTestButton},
      {"Test_SetVirtualAxis", LuaTestAxis},
      {"Test_SetVirtualHat", LuaTestHat},
      {"Test_DetachVirtualGamepad", LuaTestDetach},
  };
  // lua_register sets globals of the given state only, so each new state needs its own call.
  for (const luaL_Reg& f : kFunctions) lua_register(L, f.name, f.func);
  if (TestHooksWanted())
    for (const luaL_Reg& f : kTestFunctions) lua_register(L, f.name, f.func);
}

void WarnOfKeyNameTrap(const char* function, const std::string& name) {
  if (!ScriptWatchIsOn()) return;
  // Allocated once, never freed and kept across script restarts, so a warning already logged is
  // not repeated after a restart.
  static std::set<std::string>* warned = new std::set<std::string>();
  // The '\0' separator keeps different (function, name) pairs from forming the same key; a pair is
  // kept even when its warning turns out empty, so it is not worked out again.
  if (!warned->insert(std::string(function) + '\0' + name).second) return;
  std::string warning = KeyNameTrapWarning(function, name);
  if (!warning.empty()) LOG("%s", warning.c_str());
}

void SetFrameSeconds(double seconds) { gFrameSeconds = seconds; }

namespace {
// The event to the entry point, recorded first.
bool HandOver(ScriptHost* host, const char* entry_point, std::initializer_list<ScriptArg> args) {
  // Recording comes first, so the event is in the recording even when the entry point then fails.
  RecEvent(kRecPhaseInput, entry_point, args.begin(), args.size());
  return host->CallOrFail(FailureRoad::kReported, entry_point, args);
}
}  // namespace

void DispatchFrameInput(ScriptHost* host) {
  // A replay hands over the recorded events instead of the player's.
  if (RecReplaying()) return RecDeliverEvents(host, kRecPhaseInput);
  // Indexed by e.kind, so the keyboard event kinds up to Release must run press, repeat, release
  // in that order; the check below skips any later kind.
  static const char* const kKinds[] = {"press", "repeat", "release"};
  // A host with no state or with failed scripts gets no events, and an entry point the scripts do
  // not define is never called.
  if (host->running() && host->Defines("UI_KeyEvent")) {
    for (const OsKeyboardEvent& e : input()->GetKeyboardEvents()) {
      const char* name = AnyKeyName(e.index);
      // Keys without an every-key name are skipped, since a script could not name them.
      if (!*name || e.kind > OsKeyboardEvent::Release) continue;
      // The first failing call drops the rest of the frame's events, of this kind and of the later
      // ones.
      if (!HandOver(host, "UI_KeyEvent", {name, kKinds[e.kind], ModifierText(e.modifiers)})) return;
    }
  }
  if (host->running() && host->Defines("UI_TextInput")) {
    for (const std::string& text : input()->GetTypedText())
      if (!HandOver(host, "UI_TextInput", {text})) return;
  }
  if (host->running() && host->Defines("UI_Gamepad")) {
    for (const OsGamepadEvent& e : input()->GetGamepadEvents()) {
      // Button presses are skipped; Added is sent as "added" and any other kind as "removed", with
      // pad + 1 to match the script numbering.
      if (e.kind == OsGamepadEvent::ButtonDown) continue;
      if (!HandOver(host, "UI_Gamepad", {e.pad + 1, e.kind == OsGamepadEvent::Added ? "added" : "removed"})) return;
    }
  }
}
