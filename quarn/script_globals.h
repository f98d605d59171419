// The standard globals the host replaces in every script state: print writes to the log,
// toaddress gives a value's identity, and math.random / math.randomseed use the host's
// generator.
#pragma once

struct lua_State;

void ReplaceScriptGlobals(lua_State* state);
