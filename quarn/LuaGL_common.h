// The `gl` script table: shared conventions of every gl function (argument tests,
// enumerants written as text, binary-digit masks, table readers, error messages).
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" {
#include <lua.h>
#include <lauxlib.h>
#include <lualib.h>
}

struct EnumerantRow {
  const char* name;
  uint32_t value;
};

// Every enumerant scripts may name, in lookup-priority order (the first row with a
// given value names that value).
extern const EnumerantRow EnumerantTable[];
extern const int kNumEnumerants;

// Returned by the enumerant readers when a text names no enumerant (the integer -2
// seen as an unsigned GL value; no combination of table values can produce it).
const GLenum kNoEnumName = static_cast<GLenum>(-2);

// Builds the name and value maps once per process.
void BuildEnumerantMaps();
// Value of a whole name, or kNoEnumName. The maps must be built.
GLenum EnumValue(const char* name, size_t length);
// Name of a value: the first table row with it, or "ENUM_ERROR".
const char* EnumName(GLenum value);

// Reads argument `index` as enumerant text: comma-separated names ORed together,
// unknown pieces ignored; kNoEnumName when nothing is known. Numbers never match.
GLenum EnumFromArgument(lua_State* L, int index);

uint32_t MaskFromBinaryString(const char* text);
// 16 digits, bit 15 first, in a process-wide buffer overwritten by the next call.
const char* BinaryStringFromMask(uint32_t mask);

// Number to integer by truncation toward zero, defined for every input (NaN gives 0,
// out-of-range values saturate); callers narrow the result to the GL type.
inline int64_t TruncNumber(double d) {
  if (!(d == d)) return 0;
  if (d >= 9.2e18) return INT64_MAX;
  if (d <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(d);
}

// Flat tables: the script length n, elements 1..n read raw, missing ones 0/false.
int ReadArray(lua_State* L, int index, std::vector<GLdouble>* out);
int ReadArray(lua_State* L, int index, std::vector<GLfloat>* out);
int ReadArray(lua_State* L, int index, std::vector<GLint>* out);
int ReadArray(lua_State* L, int index, std::vector<GLuint>* out);
int ReadArray(lua_State* L, int index, std::vector<GLshort>* out);
int ReadArray(lua_State* L, int index, std::vector<GLushort>* out);
int ReadArray(lua_State* L, int index, std::vector<GLubyte>* out);
int ReadBoolArray(lua_State* L, int index, std::vector<GLboolean>* out);

// Tables of rows: returns the row count and sets *row_length (the length of row 1);
// the buffer is row-major, short rows padded with 0, long rows cut. Returns -1 (and
// leaves *out empty) when the table or one of its rows is not a table.
int ReadRows(lua_State* L, int index, int* row_length, std::vector<GLdouble>* out);
int ReadRows(lua_State* L, int index, int* row_length, std::vector<GLfloat>* out);
int ReadRows(lua_State* L, int index, int* row_length, std::vector<GLubyte>* out);

// t[key] = value for the table on top of the stack.
void SetArrayEntry(lua_State* L, int key, double value);
template <typename T>
void PushArray(lua_State* L, const T* values, int n) {
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) SetArrayEntry(L, i + 1, static_cast<double>(values[i]));
}

// The two messages of a gl function; both raise an ordinary script error.
[[noreturn]] void GlArgError(lua_State* L, const char* function);
[[noreturn]] void GlStringArgError(lua_State* L, const char* function);

// Argument tests.
inline bool IsNumberArg(lua_State* L, int i) {
  return lua_type(L, i) == LUA_TNUMBER || lua_isnumber(L, i);
}
inline bool IsTextArg(lua_State* L, int i) { return lua_isstring(L, i) != 0; }
inline bool IsTableArg(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
inline bool IsBoolArg(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
inline bool IsMaskArg(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING || IsNumberArg(L, i); }
// Raise the function's argument message unless arguments first..last all pass the test.
void RequireNumbers(lua_State* L, const char* function, int first, int last);
void RequireTexts(lua_State* L, const char* function, int first, int last);

// Numeric arguments converted to GL parameter types (integers truncated toward zero).
inline GLint IntArg(lua_State* L, int i) { return static_cast<GLint>(TruncNumber(lua_tonumber(L, i))); }
inline GLuint UIntArg(lua_State* L, int i) { return static_cast<GLuint>(TruncNumber(lua_tonumber(L, i))); }
inline GLfloat FloatArg(lua_State* L, int i) { return static_cast<GLfloat>(lua_tonumber(L, i)); }

// A binary-digit text or a truncated number (test with IsMaskArg first).
GLuint MaskFromArgument(lua_State* L, int index);

// Bytes OpenGL touches for a width x height x depth image under the current pack
// (pack = true) or unpack pixel-storage modes, with pixels of bits_per_pixel bits made
// of components of component_bytes bytes (1 for bitmaps).
size_t StoredImageBytes(bool pack, int width, int height, int depth, int bits_per_pixel,
                        int component_bytes);

// A size computed in doubles, capped far beyond what can be allocated (so the
// allocation fails instead of the size wrapping around).
size_t SaturatedSize(double n);

// Builds the enumerant maps, registers the core functions into the global `gl` table
// (created when missing) and leaves that table on the stack.
void OpenGlTable(lua_State* L);
// The two function lists of the core table (defined with the functions).
extern const luaL_Reg kGlFunctionsFirst[];
extern const luaL_Reg kGlFunctionsSecond[];
