/* A C library for require: the module "cmod", and "cmod.sub" found through the library of its
   root. Each says which entry function ran. */
#include <lua.h>

int luaopen_cmod(lua_State* L) {
  lua_pushstring(L, "from C");
  return 1;
}

int luaopen_cmod_sub(lua_State* L) {
  lua_pushstring(L, "from C, sub");
  return 1;
}
