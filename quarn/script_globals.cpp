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

namespace {
boost::random::lagged_fibonacci9689& ScriptRandom() {
  static boost::random::lagged_fibonacci9689 generator((uint32_t)time(nullptr));
  return generator;
}
const bool gScriptRandomSeeded = (ScriptRandom(), true);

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
  uint32_t seed = (uint32_t)luaL_checkint(state, 1);
  // The generator's seeding refuses seeds that are multiples of its modulus (0 among them);
  // such seeds start the same sequence as 1 instead of ending the process.
  if (seed % 2147483647u == 0) seed = 1;
  ScriptRandom().seed(seed);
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
}
