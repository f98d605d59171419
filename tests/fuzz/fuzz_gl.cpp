// The `gl` table's argument readers: a fresh Lua state per input runs a sequence of gl calls
// built from the input (function, argument count, each argument's kind and value), on the
// main state or on a coroutine. There is no window and no GL context. A call either returns
// or raises one of the two gl argument messages; anything else is a finding.
//
// Which functions may be called: every gl function checks its arguments and then does nothing
// when no context exists, so the calls are drawn from the whole table, the extension functions
// included. A function can be left out through kExcluded, with its reason (none today; with a
// context, gl.GenTextures, gl.SelectBuffer and gl.FeedbackBuffer still size a buffer from the
// script's count before anything checks it, which this target cannot reach).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LuaGL_common.h"
#include "LuaGL_ext.h"
#include "fuzz_support.h"

namespace {
// Functions left out of the generated calls, each for as long as its reason holds.
struct Excluded {
  const char* name;
  const char* reason;
};
const std::vector<Excluded> kExcluded = {};

std::vector<std::string> gFunctions;

bool IsExcluded(const char* name) {
  for (const Excluded& e : kExcluded)
    if (strcmp(e.name, name) == 0) return true;
  return false;
}

void PushNumberTable(lua_State* L, FuzzBytes& in) {
  int n = in.Byte() % 40;
  lua_createtable(L, n, 0);
  bool wide = in.Byte() & 1;
  for (int i = 1; i <= n; ++i) {
    if (wide) {
      uint64_t bits = in.U64();
      double d;
      memcpy(&d, &bits, sizeof(d));
      lua_pushnumber(L, d);
    } else {
      lua_pushnumber(L, (int8_t)in.Byte());
    }
    lua_rawseti(L, -2, i);
  }
}

void PushArgument(lua_State* L, FuzzBytes& in) {
  switch (in.Byte() % 13) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushboolean(L, in.Byte() & 1); break;
    case 2: lua_pushnumber(L, (int8_t)in.Byte()); break;
    case 3: {
      uint64_t bits = in.U64();
      double d;
      memcpy(&d, &bits, sizeof(d));
      lua_pushnumber(L, d);
      break;
    }
    case 4: lua_pushnumber(L, (int32_t)in.U32()); break;
    case 5: {
      int row = (in.Byte() | in.Byte() << 8) % (kNumEnumerants + kNumLaterEnumerants);
      lua_pushstring(L, row < kNumEnumerants ? EnumerantTable[row].name : kLaterEnumerants[row - kNumEnumerants].name);
      break;
    }
    case 6: {
      std::string text = EnumerantTable[(in.Byte() | in.Byte() << 8) % kNumEnumerants].name;
      text += ",";
      text += EnumerantTable[(in.Byte() | in.Byte() << 8) % kNumEnumerants].name;
      lua_pushstring(L, text.c_str());
      break;
    }
    case 7: {  // binary-digit mask text
      int n = in.Byte() % 40;
      std::string text;
      for (int i = 0; i < n; ++i) text += (in.Byte() & 1) ? '1' : '0';
      lua_pushlstring(L, text.data(), text.size());
      break;
    }
    case 8: {
      std::string text = in.Text(64);
      lua_pushlstring(L, text.data(), text.size());
      break;
    }
    case 9: PushNumberTable(L, in); break;
    case 10: {  // rows
      int rows = in.Byte() % 8;
      lua_createtable(L, rows, 0);
      for (int r = 1; r <= rows; ++r) {
        if (in.Byte() % 8 == 0) lua_pushnumber(L, r);  // a row that is no table
        else PushNumberTable(L, in);
        lua_rawseti(L, -2, r);
      }
      break;
    }
    case 11: {  // a table of enumerant names
      int n = in.Byte() % 8;
      lua_createtable(L, n, 0);
      for (int i = 1; i <= n; ++i) {
        lua_pushstring(L, EnumerantTable[(in.Byte() | in.Byte() << 8) % kNumEnumerants].name);
        lua_rawseti(L, -2, i);
      }
      break;
    }
    case 12: lua_pushstring(L, std::to_string((int8_t)in.Byte()).c_str()); break;
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSetUp();
  lua_State* L = luaL_newstate();
  OpenGlTable(L);
  OpenGlExtTable(L);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION) {
      const char* name = lua_tostring(L, -2);
      if (!IsExcluded(name)) gFunctions.push_back(name);
    }
    lua_pop(L, 1);
  }
  lua_close(L);
  // Table order depends on hashing; the inputs must mean the same calls in every build.
  std::sort(gFunctions.begin(), gFunctions.end());
  FUZZ_EXPECT(!gFunctions.empty());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  lua_State* L = luaL_newstate();
  FUZZ_EXPECT(L != nullptr);
  luaL_openlibs(L);
  OpenGlTable(L);
  OpenGlExtTable(L);
  int gl = lua_gettop(L);
  lua_State* thread = lua_newthread(L);  // anchored on L's stack
  for (int calls = 0; calls < 64 && !in.empty(); ++calls) {
    const std::string& name = gFunctions[(in.Byte() | in.Byte() << 8) % gFunctions.size()];
    int nargs = in.Byte() % 10;  // up to nine: TexSubImage2D and TexImage2DBytes take nine
    bool on_thread = nargs & 1 ? false : (in.Byte() & 1);
    lua_State* S = on_thread ? thread : L;
    int base = lua_gettop(S);
    lua_getfield(L, gl, name.c_str());
    if (on_thread) lua_xmove(L, S, 1);
    for (int i = 0; i < nargs; ++i) PushArgument(S, in);
    if (lua_pcall(S, nargs, LUA_MULTRET, 0) != 0) {
      size_t length = 0;
      const char* message = lua_tolstring(S, -1, &length);
      FUZZ_EXPECT(message != nullptr);
      std::string text(message, length);
      // Lua's own refusals to grow a table are ordinary script errors too; the size of what a
      // call may allocate is bounded by the fuzzer's memory limit instead.
      bool gl_message = text.compare(0, 10, "incorrect ") == 0 && text.find("function 'gl.") != std::string::npos;
      if (!gl_message && text != "table overflow" && text != "not enough memory") {
        fprintf(stderr, "gl.%s raised an unexpected error: %s\n", name.c_str(), text.c_str());
        abort();
      }
    }
    lua_settop(S, base);
  }
  lua_close(L);
  return 0;
}
