/*
 * Turns the calling Lua state's stack into traceback text. DescribeLevel formats one level whose
 * debug record is already filled; debugstack_annotated walks every level from 1 up and adds a
 * frame's name from its first local, and get_stack_entry formats a single level.
 */
#include "script_stack.h"

extern "C" {
#include <lua.h>
}

#include "debug.h"
#include "util.h"

std::string DescribeLevel(const lua_Debug& ar) {
  std::string out = StringPrintf("%s:", ar.short_src);
  if (ar.currentline > 0) out += StringPrintf("%d:", ar.currentline);
  if (ar.namewhat && *ar.namewhat != '\0') out += StringPrintf(" in function '%s'", ar.name);
  else if (*ar.what == 'm') out += " in main chunk";
  else if (*ar.what == 'C' || *ar.what == 't') out += " ?";
  else out += StringPrintf(" in function <%s:%d>", ar.short_src, ar.linedefined);
  return out;
}

std::string debugstack_annotated(lua_State* L) {
  std::string out = "stack traceback:";
  lua_Debug ar;
  int level = 1;
  bool first_part = true;
  while (lua_getstack(L, level, &ar)) {
    if (level == 12 && first_part) {
      first_part = false;
      // When level 23 exists, find the deepest level and resume at deepest - 9. With 30 levels,
      // that prints levels 1 to 11, then "...", then levels 21 to 30.
      if (lua_getstack(L, 23, &ar)) {
        int deepest = 23;
        while (lua_getstack(L, deepest + 1, &ar)) ++deepest;
        out += "\n\t...";
        level = deepest - 9;
        continue;
      }
      // The probe of level 23 overwrote ar, so level 12 is fetched again.
      lua_getstack(L, level, &ar);
    }
    lua_getinfo(L, "Snl", &ar);
    out += "\n\t" + DescribeLevel(ar);
    // Methods of frames name the frame they run on: the first local is normally self.
    if (lua_getlocal(L, &ar, 1)) {
      if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "__name");
        if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
          out += std::string(" in frame (") + lua_tostring(L, -1) + ")";
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
    }
    ++level;
  }
  return out;
}

std::string get_stack_entry(lua_State* L, int level) {
  lua_Debug ar;
  CHECK(lua_getstack(L, level, &ar));
  lua_getinfo(L, "Snl", &ar);
  return DescribeLevel(ar);
}
