// Descriptions of the script stack for the scripts' own use (debugstack_annotated,
// get_stack_entry) in the text of the script runtime's tracebacks. Both describe the stack of
// the state that calls them (a coroutine has a stack of its own); luabind passes that state
// without taking a script argument for it.
#pragma once

#include <string>

struct lua_State;
struct lua_Debug;

// "source:line: in function 'name'" and the like for one level whose "Snl" info is filled.
std::string DescribeLevel(const lua_Debug& ar);
// "stack traceback:" and a line for each level from the caller of the engine function on; deep
// stacks keep their first 11 and last 10 levels around a "...". Methods of frames name the
// frame they run on.
std::string debugstack_annotated(lua_State* L);
// The one level (0 is the engine function itself); a level that does not exist is fatal.
std::string get_stack_entry(lua_State* L, int level);
