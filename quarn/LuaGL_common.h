// The `gl` script table: shared conventions of every gl function (argument tests,
// enumerants written as text, binary-digit masks, table readers, error messages).
#pragma once

#include <epoxy/gl.h>

#include "Brix/OpenGl.h"
#include "Brix/OsSdl.h"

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
// Names of later OpenGL versions that scripts may also give (texture units, buffer targets
// and usages, blend equations ...). They never name a value in answers (EnumName).
extern const EnumerantRow kLaterEnumerants[];
extern const int kNumLaterEnumerants;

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

// ----- The argument road every gl function takes -----
//
// Whether a GL context is current decides whether a call reaches OpenGL at all. Without
// one (after the window has closed, the rest of that frame and the state hand-over at
// shutdown still run scripts; a fuzzer drives the readers with no window) a gl function
// tests and reads its arguments exactly as always, raising the same script errors, and
// then has no effect and returns nothing. So no script can reach OpenGL's entry points
// without a context (where the extension loader would end the process), and nothing a
// script does there depends on OpenGL.
inline bool GlLive() { return OsGlContextCurrent(); }

// Client-array bookkeeping shared with the argument road: what the arrays hold is known
// only from OpenGL's own state, which most gl functions may change (gl.Enable of
// "VERTEX_ARRAY", a display list, a pop of the client attributes ...). Those forget what
// was known; ArrayElement, DrawArrays and DrawElements then ask OpenGL again before they
// let it read an array. What was known is also forgotten at every new frame. (The host's
// own drawing between script calls leaves the client arrays alone.)
extern bool gGlArraysKnown;   // the limit of the client arrays is up to date
extern int gGlArraysFrame;    // the frame in which it was found
extern bool gGlInsideBegin;   // a gl.Begin with a valid mode has not been ended since
inline void ForgetClientArrays() {
  gGlArraysKnown = false;
  gGlInsideBegin = false;
}
// The host's frame count (0 without a host).
int GlFrameCount();

// Whether a function leaves the client arrays and the Begin/End state alone (the few
// functions allowed between Begin and End, and Begin and End themselves).
enum GlArrayEffect { kMayChangeArrays, kLeavesArrays };

// The common argument sequence. `kinds` has one letter per argument, in order:
//   e  enumerant text whose name must be known     E  enumerant text, name not tested
//   n  number    m  mask (binary digits or number)   b  boolean    t  table
//   s  text (not read)    .  not tested here
// Every argument is tested first (the function's argument message at the first that
// fails), then every enumerant is read into enums[index - 1] (the string-argument message
// when an 'e' names nothing). Returns GlLive(): whether to make the OpenGL call.
bool GlArgs(lua_State* L, const char* function, const char* kinds, GLenum* enums = nullptr,
            GlArrayEffect effect = kMayChangeArrays);

// ----- Pixel transfers -----
//
// OpenGL finds the pixels of an image through the pixel-storage modes (row length, skipped
// rows and pixels, alignment), which scripts set freely: one skipped row count of 2^30
// would make it read gigabytes past the start of a buffer. The binding therefore never
// hands OpenGL a buffer laid out by the script's modes. It lays the pixels OpenGL will
// read out compactly itself (copied from where the script's modes say they are), sets
// the modes that describe that compact layout for the one call, and restores the
// script's modes after it. The work and memory are those of the image itself.
struct PixelStore {
  GLint row_length = 0, skip_rows = 0, skip_pixels = 0, alignment = 4;
  GLint image_height = 0, skip_images = 0;
};
PixelStore ReadPixelStore(bool pack);
void WritePixelStore(bool pack, const PixelStore& store);

// A pixel transfer of one call: width x height (x depth) pixels of bits_per_pixel bits
// whose components have component_bytes bytes (1 for bitmaps).
class PixelTransfer {
 public:
  // Reads the script's modes from OpenGL (nothing to lay out when a size is not positive).
  PixelTransfer(bool pack, int width, int height, int depth, int bits_per_pixel,
                int component_bytes);
  // The same with the script's modes given.
  PixelTransfer(bool pack, const PixelStore& script, int width, int height, int depth,
                int bits_per_pixel, int component_bytes);
  const PixelStore& CompactStore() const { return compact_; }
  // Bytes of the compact image, or 0 when it is larger than one transfer may be.
  size_t CompactBytes() const { return compact_bytes_; }
  bool Empty() const { return empty_; }
  bool TooLarge() const { return !empty_ && compact_bytes_ == 0; }
  // Unpack: fills the compact image from `source` (its bytes laid out by the script's
  // modes; bytes past its end read as 0).
  void Gather(const uint8_t* source, size_t source_bytes, uint8_t* compact) const;
  // Pack: writes the compact image into `out` where the script's modes put it (only the
  // first out_bytes bytes exist).
  void Scatter(const uint8_t* compact, uint8_t* out, size_t out_bytes) const;
  // Sets the modes of the compact layout; the destructor restores the script's.
  void Begin();
  ~PixelTransfer();

 private:
  bool pack_;
  bool empty_ = true;
  bool applied_ = false;
  PixelStore script_;
  PixelStore compact_;
  int height_ = 0, depth_ = 1;
  size_t row_bytes_ = 0;        // bytes of one row OpenGL touches
  size_t compact_stride_ = 0;   // row to row in the compact image
  size_t compact_bytes_ = 0;
  double script_stride_ = 0;    // row to row under the script's modes
  double script_image_ = 0;     // image to image under the script's modes
  double script_first_ = 0;     // first byte of row 0 under the script's modes
};

// Components of a pixel of an image format (4, the most, for formats not listed).
int FormatComponents(GLenum format);

// Largest image one call moves (1 GiB): more cannot come from or go to a script table.
const size_t kMaxPixelTransferBytes = size_t(1) << 30;

// Builds the enumerant maps, registers the core functions into the global `gl` table
// (created when missing) and leaves that table on the stack.
void OpenGlTable(lua_State* L);
// Every function of the gl table first lets the library's drawing layer draw what it holds
// (one flag test when it holds nothing), so that script drawing and library drawing (text
// frames, sprites) reach GL in the order the script made them.
template <int (*F)(lua_State*)>
int AfterLibraryDrawing(lua_State* L) {
  GlBeforeGlThatKeepsFog();
  return F(L);
}

// Functions that may change fog (Fog, PopAttrib, display lists): the layer asks GL about fog
// again before it next draws text.
template <int (*F)(lua_State*)>
int AfterLibraryDrawingFog(lua_State* L) {
  GlBeforeOtherGl();
  return F(L);
}

// Enable and Disable change fog only when given it.
bool NamesFog(lua_State* L, int index);
template <int (*F)(lua_State*)>
int AfterLibraryDrawingCap(lua_State* L) {
  if (NamesFog(L, 1)) GlBeforeOtherGl();
  else GlBeforeGlThatKeepsFog();
  return F(L);
}

// The functions that set the client array state: once a script has used one, the layer keeps
// the scripts' arrays as they were around each of its draws (which costs a copy of that state).
template <int (*F)(lua_State*)>
int AfterLibraryDrawingClientArrays(lua_State* L) {
  GlBeforeGlThatKeepsFog();
  GlScriptsUseClientArrays();
  return F(L);
}

// Generic attribute arrays, bounded at draw time like the client arrays (LuaGL_funcs.cpp).
int GlVertexAttribPointer(lua_State* L);
int GlEnableVertexAttribArray(lua_State* L);
int GlDisableVertexAttribArray(lua_State* L);

// The two function lists of the core table (defined with the functions).
extern const luaL_Reg kGlFunctionsFirst[];
extern const luaL_Reg kGlFunctionsSecond[];
