// The standard globals the host replaces in every script state: print writes to the log,
// toaddress gives a value's identity, and math.random / math.randomseed use the host's
// generator.
#pragma once

#include <cstdint>

struct lua_State;

void ReplaceScriptGlobals(lua_State* state);

// The generator's state as a recording keeps it: the last seed and the numbers drawn since.
void ScriptRandomGetState(uint32_t* seed, uint64_t* draws);
// Seeds the generator and draws `draws` numbers.
void ScriptRandomSetState(uint32_t seed, uint64_t draws);
