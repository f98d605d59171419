// Shader, uniform, framebuffer and texture-image functions of the `gl` script table.
#pragma once

struct lua_State;

// Registers its functions into the existing global `gl` table and leaves that table on
// the stack. Called right after OpenGlTable.
void OpenGlExtTable(lua_State* L);
