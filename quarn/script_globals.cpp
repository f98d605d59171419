#include "script_globals.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include <boost/random/lagged_fibonacci.hpp>

#include "debug.h"
#include "record.h"

namespace {
// The last seed and the numbers drawn since: what a recording needs to set the generator again.
uint32_t gRandomSeed = 0;
uint64_t gRandomDraws = 0;

boost::random::lagged_fibonacci9689& ScriptRandom() {
  static boost::random::lagged_fibonacci9689 generator((gRandomSeed = (uint32_t)time(nullptr)));
  return generator;
}
const bool gScriptRandomSeeded = (ScriptRandom(), true);

// The seeding refuses seeds that are multiples of its modulus (0 among them): such seeds
// start the same sequence as 1 instead of ending the process.
void SeedScriptRandom(uint32_t seed) {
  if (seed % 2147483647u == 0) seed = 1;
  ScriptRandom().seed(seed);
  gRandomSeed = seed;
  gRandomDraws = 0;
}

// os.clock, os.time and os.date read the machine's clock, which a replay does not give back:
// a recording keeps what they returned and a replay that reads another value says so.
// The wrappers stand where the originals stood, so that the scripts' errors read as before:
// the argument errors are raised by the wrapper itself, and an error of the original (called
// from C, where it would name no place) is raised again as from the wrapper, which names the
// script's line as the original did.
int gOsClock = LUA_NOREF, gOsTime = LUA_NOREF, gOsDate = LUA_NOREF;
int WatchedOsCall(lua_State* state, int ref, RecSource source) {
  const int n = lua_gettop(state);
  lua_rawgeti(state, LUA_REGISTRYINDEX, ref);
  lua_insert(state, 1);
  if (lua_pcall(state, n, LUA_MULTRET, 0) != 0) {
    if (lua_type(state, -1) == LUA_TSTRING) return luaL_error(state, "%s", lua_tostring(state, -1));
    return lua_error(state);
  }
  if (gRecMode != RecMode::kOff && lua_gettop(state) >= 1) {
    if (lua_type(state, 1) == LUA_TNUMBER) {
      RecWatched(source, lua_tonumber(state, 1));
    } else if (lua_type(state, 1) == LUA_TSTRING) {
      size_t length = 0;
      const char* text = lua_tolstring(state, 1, &length);
      uint32_t h = 2166136261u;
      for (size_t i = 0; i < length; ++i) h = (h ^ (uint8_t)text[i]) * 16777619u;
      RecWatched(source, h);
    }
  }
  return lua_gettop(state);
}
int ScriptOsClock(lua_State* state) { return WatchedOsCall(state, gOsClock, RecSource::kOsClock); }
int ScriptOsTime(lua_State* state) {
  if (!lua_isnoneornil(state, 1)) luaL_checktype(state, 1, LUA_TTABLE);
  return WatchedOsCall(state, gOsTime, RecSource::kOsTime);
}
int ScriptOsDate(lua_State* state) {
  luaL_optstring(state, 1, "%c");
  if (!lua_isnoneornil(state, 2)) luaL_checknumber(state, 2);
  return WatchedOsCall(state, gOsDate, RecSource::kOsDate);
}

void WatchOsFunction(lua_State* state, const char* name, int* ref, lua_CFunction watched) {
  lua_getfield(state, -1, name);
  *ref = luaL_ref(state, LUA_REGISTRYINDEX);
  lua_pushcfunction(state, watched);
  lua_setfield(state, -2, name);
}

int ScriptPrint(lua_State* state) {
  int n = lua_gettop(state);
  lua_getglobal(state, "tostring");
  std::string line;
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(state, -1);
    lua_pushvalue(state, i);
    lua_call(state, 1, 1);
    const char* s = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : nullptr;
    if (!s) return luaL_error(state, "'tostring' must return a string to 'print'");
    if (i > 1) line += '\t';
    // A NUL byte would end the logged line there and hide the rest: it is shown as \0.
    const char* end = s + lua_objlen(state, -1);
    for (const char* nul; (nul = static_cast<const char*>(memchr(s, '\0', end - s))) != nullptr; s = nul + 1) {
      line.append(s, nul);
      line += "\\0";
    }
    line.append(s, end);
    lua_pop(state, 1);
  }
  LOG("%s", line.c_str());
  return 0;
}

int ScriptToAddress(lua_State* L) {
  CHECK(lua_gettop(L) == 1);
  lua_pushfstring(L, "%p", lua_topointer(L, 1));
  return 1;
}

int ScriptRandomNumber(lua_State* state) {
  double r = ScriptRandom()();
  ++gRandomDraws;
  RecMixDraw(r);
  switch (lua_gettop(state)) {
    case 0:
      lua_pushnumber(state, r);
      break;
    case 1: {
      int m = luaL_checkint(state, 1);
      luaL_argcheck(state, 1 <= m, 1, "interval is empty");
      lua_pushnumber(state, floor(r * m) + 1);
      break;
    }
    case 2: {
      int l = luaL_checkint(state, 1);
      int u = luaL_checkint(state, 2);
      luaL_argcheck(state, l <= u, 2, "interval is empty");
      lua_pushnumber(state, floor(r * ((double)u - l + 1)) + l);
      break;
    }
    default:
      return luaL_error(state, "wrong number of arguments");
  }
  return 1;
}

int ScriptRandomSeed(lua_State* state) {
  SeedScriptRandom((uint32_t)luaL_checkint(state, 1));
  return 0;
}
}  // namespace

void ReplaceScriptGlobals(lua_State* state) {
  lua_register(state, "print", &ScriptPrint);
  lua_register(state, "toaddress", &ScriptToAddress);
  lua_getglobal(state, "math");
  lua_pushcfunction(state, &ScriptRandomNumber);
  lua_setfield(state, -2, "random");
  lua_pushcfunction(state, &ScriptRandomSeed);
  lua_setfield(state, -2, "randomseed");
  lua_pop(state, 1);
  lua_getglobal(state, "os");
  if (lua_istable(state, -1)) {
    WatchOsFunction(state, "clock", &gOsClock, &ScriptOsClock);
    WatchOsFunction(state, "time", &gOsTime, &ScriptOsTime);
    WatchOsFunction(state, "date", &gOsDate, &ScriptOsDate);
  }
  lua_pop(state, 1);
}

void ScriptRandomGetState(uint32_t* seed, uint64_t* draws) {
  *seed = gRandomSeed;
  *draws = gRandomDraws;
}

void ScriptRandomSetState(uint32_t seed, uint64_t draws) {
  SeedScriptRandom(seed);
  ScriptRandom().discard(draws);
  gRandomDraws = draws;
}
