// The `gl` table's argument conventions against a bare LuaJIT state: enumerant text,
// masks, table readers and the error messages. No GL context exists here, so every call
// that passes its argument tests must end without reaching OpenGL. Also the layout of
// pixel transfers under the pixel-storage modes, which needs no OpenGL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "LuaGL_common.h"
#include "LuaGL_ext.h"
#include "core_glutil.h"

namespace {

// Each test gets its own fresh Lua state with the standard libraries and the `gl` table loaded.
// Nothing carries over between tests, so registering the table again or touching the enumerant
// cache in one test cannot affect another.
class LuaGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // lua_State ownership stays with the fixture: the state is created here and closed only in
    // TearDown.
    L = luaL_newstate();
    luaL_openlibs(L);
    OpenGlTable(L);
    OpenGlExtTable(L);
    // Opening the tables can leave values on the stack (the restart test expects a table on top).
    // Clearing the stack makes absolute indices 1 and 2 in the tests refer to the values the tests
    // push themselves.
    lua_settop(L, 0);
  }
  // Closing the state frees every Lua value, including tables that Push left on the stack.
  void TearDown() override { lua_close(L); }

  // Runs a chunk that must succeed; returns its single result as text.
  std::string Eval(const std::string& code) {
    // The code gets a "return " prefix, so it must be a single expression. On failure the
    // runtime's error text, left on top of the stack, is streamed into the test message.
    EXPECT_EQ(0, luaL_dostring(L, ("return " + code).c_str())) << lua_tostring(L, -1);
    // lua_tostring gives no text for nil, so nil is reported as "nil". Numbers come back as their
    // Lua text, so a count of 178 compares equal to "178".
    std::string result = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
    lua_settop(L, 0);
    return result;
  }
  // Pushes the value of a Lua expression.
  void Push(const std::string& expression) {
    // Unlike Eval, the value stays on the stack for the C reader under test. A failed ASSERT
    // returns only from this helper, not from the calling test.
    ASSERT_EQ(0, luaL_dostring(L, ("return " + expression).c_str())) << lua_tostring(L, -1);
  }
  // Error message of a protected call of `call`, or "<no error>".
  std::string ErrorOf(const std::string& call) {
    // The call runs as the body of an anonymous function under pcall. Success yields the fixed
    // marker text, and failure yields the error value, which for the gl functions is a string
    // whose line prefix the callers strip.
    std::string code = "local ok, e = pcall(function() " + call + " end) return ok and '<no error>' or e";
    EXPECT_EQ(0, luaL_dostring(L, code.c_str()));
    std::string result = lua_tostring(L, -1);
    lua_settop(L, 0);
    return result;
  }

  // Set in SetUp and closed in TearDown; null outside a test's lifetime.
  lua_State* L = nullptr;
};

TEST_F(LuaGlTest, TableHasAllRowsAndFirstNameWinsPerValue) {
  // The table's size and its first and last rows are fixed, so adding or moving a row fails here
  // first.
  ASSERT_EQ(597, kNumEnumerants);
  EXPECT_STREQ("TRUE", EnumerantTable[0].name);
  EXPECT_STREQ("DEPTH_COMPONENT16", EnumerantTable[596].name);
  std::set<std::string> names;
  // set::insert reports false for a name already seen, so each of the 597 names must be unique.
  for (int i = 0; i < kNumEnumerants; ++i) EXPECT_TRUE(names.insert(EnumerantTable[i].name).second);
  // Several names share one value in the table, and EnumName must return the first of them: 0x4000
  // gives LIGHT0 and 0x100 gives ACCUM. Values with no row give ENUM_ERROR.
  const struct { GLenum value; const char* name; } cases[] = {
      {0, "FALSE"}, {1, "TRUE"}, {2, "LINE_LOOP"}, {0x100, "ACCUM"}, {0x4000, "LIGHT0"},
      {0x1003, "TEXTURE_COMPONENTS"}, {0x80E1, "BGRA"}, {0x8074, "VERTEX_ARRAY"},
      {0x8093, "EDGE_FLAG_ARRAY_POINTER"}, {0x0BE2, "BLEND"}, {0x8B31, "VERTEX_SHADER"},
      {0x8CD5, "FRAMEBUFFER_COMPLETE"}, {0x0506, "ENUM_ERROR"}, {0x8CDD, "ENUM_ERROR"},
  };
  // std::hex prints the failing value in hexadecimal, matching how the cases are written.
  for (const auto& c : cases) EXPECT_STREQ(c.name, EnumName(c.value)) << std::hex << c.value;
  // Feature names and names starting with a digit resolve like any other.
  EXPECT_EQ(1u, EnumValue("EXT_bgra", 8));
  EXPECT_EQ(0x0600u, EnumValue("2D", 2));
  EXPECT_EQ(0x1407u, EnumValue("2_BYTES", 7));
  EXPECT_EQ(0x80EAu, EnumValue("PHONG_WIN", 9));
}

TEST_F(LuaGlTest, EnumerantTextIsReadAsCommaListOfNames) {
  // Each string is split at commas and the known names are combined, so COLOR_BUFFER_BIT and
  // DEPTH_BUFFER_BIT together give 0x4100. Unknown pieces are skipped rather than rejected.
  // kNoEnumName results only when no non-zero name is found or the argument is not a string.
  const struct { const char* expression; GLenum expected; } cases[] = {
      {"'COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT'", 0x4100},
      {"'BLEND'", 0x0BE2},
      {"'LINEAR,NOSUCHNAME'", 0x2601},
      {"'NOSUCHNAME,LINEAR'", 0x2601},
      {"'NOSUCHNAME'", kNoEnumName},
      {"'NOSUCH,NOPE'", kNoEnumName},
      {"''", kNoEnumName},
      {"'blend'", kNoEnumName},           // case-sensitive
      {"' BLEND'", kNoEnumName},          // no trimming
      {"'BLEND,,LINEAR'", 0x0BE2},        // ",LINEAR" is one piece
      {"'BLEND,'", 0x0BE2},               // empty last piece
      {"',BLEND'", 0x0BE2},               // empty first piece
      {"'FALSE,NOSUCH'", kNoEnumName},    // nothing but zero known
      {"'BLEND\\0'", kNoEnumName},        // the whole text counts, not up to a zero
      {"3042", kNoEnumName},              // numbers are never enumerants
      {"nil", kNoEnumName},
      {"{}", kNoEnumName},
  };
  for (int round = 0; round < 2; ++round) {  // the second round reads through the cache
    for (const auto& c : cases) {
      Push(c.expression);
      // The relative index -1 is the single value just pushed; the stack is cleared after each
      // case so -1 always names it.
      EXPECT_EQ(c.expected, EnumFromArgument(L, -1)) << c.expression;
      lua_settop(L, 0);
    }
  }
}

TEST_F(LuaGlTest, BinaryMasks) {
  // Each '1' sets a bit counted from the right end of the text: "1010" gives 8 + 2 = 10. Leading
  // zeros add nothing, so the 16-digit form of 255 still reads as 255.
  EXPECT_EQ(10u, MaskFromBinaryString("1010"));
  EXPECT_EQ(255u, MaskFromBinaryString("11111111"));
  EXPECT_EQ(255u, MaskFromBinaryString("0000000011111111"));
  EXPECT_EQ(0u, MaskFromBinaryString(""));
  // Other characters are skipped but still count in the length: "1 1" has length 3.
  EXPECT_EQ(6u, MaskFromBinaryString("1 1"));
  // Only the low 16 bits are written out: 0x1F0F0 keeps 0xF0F0, which gives 1111000011110000. An
  // all-ones 32-bit mask gives exactly sixteen ones.
  EXPECT_STREQ("1111000011110000", BinaryStringFromMask(0x1F0F0));
  EXPECT_STREQ("0000000000000000", BinaryStringFromMask(0));
  EXPECT_STREQ("1111111111111111", BinaryStringFromMask(0xFFFFFFFFu));

  Push("'11110000'");
  EXPECT_EQ(0xF0u, MaskFromArgument(L, 1));  // text is binary digits, even when numeric
  Push("255.9");
  // A numeric argument is used as a number and truncated toward zero, so 255.9 gives 255.
  EXPECT_EQ(255u, MaskFromArgument(L, 2));
}

TEST_F(LuaGlTest, FlatArraysConvertPerMember) {
  // The members are chosen so that each target type shows its own conversion: a fraction, a
  // negative, a numeric string, a value too large for 16 and 8 bits, and two non-numbers.
  Push("{1.5, -2.7, '3', 70000.9, -1, 'x', false}");
  std::vector<GLdouble> d;
  // ReadArray returns the member count and fills the vector with one converted value per member.
  // 'x' and false both read as 0.
  ASSERT_EQ(7, ReadArray(L, 1, &d));
  EXPECT_EQ((std::vector<GLdouble>{1.5, -2.7, 3, 70000.9, -1, 0, 0}), d);
  std::vector<GLfloat> f;
  ReadArray(L, -1, &f);  // relative index
  EXPECT_FLOAT_EQ(-2.7f, f[1]);
  std::vector<GLint> i;
  ReadArray(L, 1, &i);
  EXPECT_EQ((std::vector<GLint>{1, -2, 3, 70000, -1, 0, 0}), i);
  std::vector<GLshort> s;
  ReadArray(L, 1, &s);
  // The expectations show truncation toward zero followed by a wrap into the type's range: 70000
  // becomes 70000 - 65536 = 4464 as a short.
  EXPECT_EQ((std::vector<GLshort>{1, -2, 3, 4464, -1, 0, 0}), s);
  std::vector<GLubyte> b;
  ReadArray(L, 1, &b);
  // As bytes, -2 wraps to 254, 70000 to 70000 mod 256 = 112 = 0x70, and -1 to 255.
  EXPECT_EQ((std::vector<GLubyte>{1, 254, 3, 0x70, 255, 0, 0}), b);
  std::vector<GLboolean> flags;
  ReadBoolArray(L, 1, &flags);
  // ReadBoolArray follows Lua truth rather than numeric value, so the string 'x' is true here
  // although ReadArray reads it as 0. Only false gives 0.
  EXPECT_EQ((std::vector<GLboolean>{1, 1, 1, 1, 1, 1, 0}), flags);

  Push("{}");
  // Reading an empty table returns 0 and leaves the vector empty even though it held seven values,
  // so the reader replaces contents rather than appending.
  EXPECT_EQ(0, ReadArray(L, 2, &d));
  EXPECT_TRUE(d.empty());
}

TEST_F(LuaGlTest, TablesOfRows) {
  std::vector<GLdouble> out;
  // The -5 start value shows that ReadRows overwrites `length`.
  int length = -5;
  Push("{{1,2,3},{4}}");
  // The first row fixes the row length (3 here). Shorter rows are padded with zeros, so {4}
  // becomes 4, 0, 0 and the output holds 2 × 3 values.
  EXPECT_EQ(2, ReadRows(L, 1, &length, &out));
  EXPECT_EQ(3, length);
  EXPECT_EQ((std::vector<GLdouble>{1, 2, 3, 4, 0, 0}), out);
  Push("{{1,2},{3,4,5}}");
  // The first row gives length 2, so the second row {3,4,5} keeps only 3 and 4.
  EXPECT_EQ(2, ReadRows(L, 2, &length, &out));
  EXPECT_EQ((std::vector<GLdouble>{1, 2, 3, 4}), out);  // long rows are cut
  // A number where a row is expected, a row where a number follows, and an empty table all give
  // -1. The output is emptied even though it held the previous result.
  for (const char* bad : {"{1,{2}}", "{{1},2}", "{}"}) {
    Push(bad);
    EXPECT_EQ(-1, ReadRows(L, -1, &length, &out)) << bad;
    EXPECT_TRUE(out.empty());
  }
  std::vector<GLubyte> bytes;
  Push("{{255, 256, -1}}");
  EXPECT_EQ(1, ReadRows(L, -1, &length, &bytes));
  // Row members wrap like ReadArray's: 256 becomes 0 and -1 becomes 255.
  EXPECT_EQ((std::vector<GLubyte>{255, 0, 255}), bytes);
}

TEST_F(LuaGlTest, RegistersEveryFunctionIntoOneGlobalTable) {
  // Every value in `gl` must be a function, and the count fixes how many functions are registered.
  // The assert inside the loop makes Eval's chunk fail if any key holds a non-function.
  EXPECT_EQ("178", Eval("(function() local n = 0 for _, f in pairs(gl) do "
                        "assert(type(f) == 'function') n = n + 1 end return n end)()"));
  for (const char* name : {"AlphaFunc", "PushMatrix", "Accum", "TexParameter", "ShaderSource",
                           "TexImage2D", "ARB_framebuffer_object", "GetConst", "Vertex"})
    EXPECT_EQ("function", Eval(std::string("type(gl.") + name + ")")) << name;
  // A second opening (a restart) adds into an existing table and keeps other keys.
  ASSERT_EQ(0, luaL_dostring(L, "gl.Extra = 1"));
  // Opening both tables again must reuse the existing `gl` table, so the key set from Lua survives
  // the second opening.
  OpenGlTable(L);
  OpenGlExtTable(L);
  // The test expects the `gl` table to be left on top of the stack after the extension table is
  // opened.
  EXPECT_EQ(LUA_TTABLE, lua_type(L, -1));
  lua_settop(L, 0);
  EXPECT_EQ("1", Eval("gl.Extra"));
}

TEST_F(LuaGlTest, BadArgumentsRaiseTheFunctionsMessages) {
  // Each function raises one of two fixed texts. The expected kind is per function and per case,
  // not a single rule: gl.PointSize() with no argument raises the string form, while gl.Vertex()
  // raises the plain form.
  const std::string arg = "incorrect argument to function 'gl.";
  const std::string str = "incorrect string argument to function 'gl.";
  // Several of these show which test a function runs first. gl.TexImage2D reports itself as
  // 'gl.TexImage', and gl.UniformI adds a detail after the name, so the whole message is compared.
  const struct { const char* call; std::string message; } cases[] = {
      {"gl.Clear()", arg + "Clear'"},
      {"gl.Clear({})", arg + "Clear'"},
      {"gl.Clear('NOSUCH,NOPE')", str + "Clear'"},
      {"gl.Enable(3042)", str + "Enable'"},
      {"gl.BlendFunc('ONE', 'NOSUCH')", str + "BlendFunc'"},
      {"gl.BlendFunc('NOSUCH', nil)", arg + "BlendFunc'"},  // types are tested before names
      {"gl.ClearColor(1, 2, 'x', 4)", arg + "ClearColor'"},
      {"gl.Ortho(0, 1, 0, 1, 0, 'x')", str + "Ortho'"},
      {"gl.PointSize()", str + "PointSize'"},
      {"gl.PolygonOffset(1)", str + "PolygonOffset'"},
      {"gl.Vertex()", arg + "Vertex'"},
      {"gl.Vertex(1)", arg + "Vertex'"},
      {"gl.Vertex(1, 2, 'x')", arg + "Vertex'"},
      {"gl.TexCoord()", arg + "TexCoord'"},
      {"gl.Rect(1, 2, 3)", arg + "Rect'"},
      {"gl.Normal({1, 2})", arg + "Normal'"},
      {"gl.ColorMask(true, true, true, 1)", arg + "ColorMask'"},
      {"gl.DepthMask(1)", arg + "DepthMask'"},
      {"gl.StencilMask({})", arg + "StencilMask'"},
      {"gl.StencilFunc('ALWAYS', 1, true)", arg + "StencilFunc'"},
      {"gl.StencilFunc('NOSUCH', 1, '1')", str + "StencilFunc'"},
      {"gl.LineStipple(1, nil)", arg + "LineStipple'"},
      {"gl.ColorPointer({1, 2, 3})", arg + "ColorPointer'"},  // no size: must be rows
      {"gl.VertexPointer({{1, 2}, 3})", arg + "VertexPointer'"},
      {"gl.PolygonStipple({1})", arg + "PolygonStipple'"},
      {"gl.LoadMatrix({1, 2, 3})", arg + "LoadMatrix'"},
      {"gl.Fog('NOSUCH', 1)", str + "Fog'"},
      {"gl.Fog('FOG_MODE', true)", arg + "Fog'"},
      {"gl.Light('LIGHT0', 'POSITION', 'x')", arg + "Light'"},
      {"gl.PixelStore('UNPACK_ALIGNMENT', 'x')", arg + "PixelStore'"},
      {"gl.GetTexEnv('BLEND')", str + "GetTexEnv'"},
      {"gl.GetTexImage('TEXTURE_2D', 0, 'BGRA')", str + "GetTexImage'"},
      {"gl.CopyTexImage(0, 'RGB', 0, 0, 'x', 4)", arg + "CopyTexImage'"},
      {"gl.CopyTexSubImage(0, 0, 0, 0)", arg + "CopyTexSubImage'"},
      {"gl.EvalMesh('LINE', 1)", arg + "EvalMesh'"},
      {"gl.MapGrid(1, 2)", arg + "MapGrid'"},
      {"gl.EdgeFlag(1)", arg + "EdgeFlag'"},
      {"gl.Get()", arg + "Get'"},
      {"gl.Get('NOSUCH')", str + "Get'"},
      {"gl.ReadPixels(0, 0, 1, 1, 'RGBA')", arg + "ReadPixels'"},
      {"gl.TexImage2D('TEXTURE_2D', 0, 'RGBA', 1, 1, 0, 'RGBA')", arg + "TexImage'"},
      {"gl.TexImage2D('TEXTURE_2D', 0, 'NOSUCH', 1, 1, 0, 'RGBA', '')", str + "TexImage'"},
      {"gl.TexImage2D('TEXTURE_2D', 0, -2, 1, 1, 0, 'RGBA', '')", str + "TexImage'"},
      {"gl.UniformI(1)", arg + "UniformI', not enough args"},
      {"gl.UniformI('x', 1)", arg + "UniformI', first isn't number"},
      {"gl.UniformI(1, 2, 'x')", arg + "UniformI', 3 isn't number"},
      {"gl.UniformF('x', 1)", arg + "UniformF'"},
      {"gl.UniformF(1)", arg + "UniformF'"},
      {"gl.VertexAttribF(0, 1, {})", arg + "VertexAttribF'"},
      {"gl.ShaderSource(1, {})", arg + "ShaderSource'"},
      {"gl.GetShader(1, 'NOSUCH')", str + "GetShader'"},
      {"gl.CheckFramebufferStatus('NOSUCH')", str + "CheckFramebufferStatus'"},
      {"gl.FramebufferTexture2D('FRAMEBUFFER', 'COLOR_ATTACHMENT0', 'TEXTURE_2D', 1)",
       arg + "FramebufferTexture2D'"},
  };
  for (const auto& c : cases) {
    // Each call runs in a fresh pcall on the same state. The stack is cleared inside ErrorOf, so
    // cases cannot see each other's values.
    std::string error = ErrorOf(c.call);
    // The runtime puts the calling line in front: [string "..."]:1: message
    std::string::size_type at = error.find(":1: ");
    // ASSERT stops the test at the first error without the marker, since the substr below would
    // otherwise be meaningless.
    ASSERT_NE(std::string::npos, at) << c.call << " -> " << error;
    EXPECT_EQ(c.message, error.substr(at + 4)) << c.call;
  }
}

TEST_F(LuaGlTest, FunctionsWithNothingToDoRaiseNothing) {
  // Counts outside the table of forms do nothing rather than fail (no GL call made).
  for (const char* call : {"gl.Color(1, 2)", "gl.Color({1, 2})", "gl.Color()",
                           "gl.RasterPos({1})", "gl.TexCoord({1, 2, 3, 4, 5})", "gl.Vertex({1})",
                           "gl.PolygonStipple({{1, 2}})"})
    EXPECT_EQ("<no error>", ErrorOf(call)) << call;
}


// One call per gl function whose arguments pass every test.
const char* const kValidCalls[] = {
    "AlphaFunc('GREATER', 0.5)", "BindTexture('TEXTURE_2D', 1)", "BlendFunc('ONE', 'ZERO')",
    "Clear('COLOR_BUFFER_BIT')", "ClearColor(0, 0, 0, 1)", "ClearDepth(1)", "ClearStencil(0)",
    "ColorPointer({{1, 0, 0}})", "CullFace('BACK')", "DepthFunc('LESS')", "DepthMask(true)",
    "DepthRange(0, 1)", "Disable('BLEND')", "DisableClientState('VERTEX_ARRAY')",
    "DrawArrays('POINTS', 0, 1)", "DrawElements('POINTS', {0})", "Enable('VERTEX_ARRAY')",
    "EnableClientState('VERTEX_ARRAY')", "Finish()", "Flush()", "Fog('FOG_MODE', 'LINEAR')",
    "FrontFace('CW')", "Frustum(-1, 1, -1, 1, 1, 10)", "GenTextures(2)", "Get('VIEWPORT')",
    "GetClipPlane('CLIP_PLANE0')", "GetError()", "GetLight('LIGHT0', 'AMBIENT')",
    "GetMaterial('FRONT', 'AMBIENT')", "GetPointer('VERTEX_ARRAY_POINTER', 4)",
    "GetString('VERSION')", "GetTexEnv('TEXTURE_ENV_MODE')",
    "GetTexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER')", "Hint('FOG_HINT', 'NICEST')",
    "IsEnabled('BLEND')", "IsTexture(1)", "Light('LIGHT0', 'DIFFUSE', {1, 1, 1, 1})",
    "LightModel('LIGHT_MODEL_TWO_SIDE', 1)", "LineWidth(2)", "LoadIdentity()",
    "LoadMatrix({1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1})", "LogicOp('XOR')",
    "Material('FRONT', 'SHININESS', 5)", "MatrixMode('MODELVIEW')",
    "MultMatrix({1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1})", "Normal(0, 0, 1)",
    "NormalPointer({{0, 0, 1}})", "Ortho(0, 1, 0, 1, -1, 1)", "PointSize(2)",
    "PolygonOffset(1, 1)", "PopMatrix()", "ReadPixels(0, 0, 4, 4, 'RGBA', {})", "Rotate(90, 0, 0, 1)",
    "Scale(2, 2, 2)", "Scissor(0, 0, 8, 8)", "ShadeModel('FLAT')", "StencilFunc('ALWAYS', 0, '1111')",
    "StencilMask(255)", "StencilOp('KEEP', 'KEEP', 'REPLACE')", "TexCoordPointer({0, 1, 1, 0}, 2)",
    "TexEnv('TEXTURE_ENV_MODE', 'DECAL')", "Translate(1, 2, 3)", "VertexPointer({{0, 0}, {1, 1}})",
    "Viewport(0, 0, 64, 64)", "ClipPlane('CLIP_PLANE0', {1, 0, 0, 0})", "DeleteTextures({1, 2})",
    "PushMatrix()", "Accum('LOAD', 1)", "AreTexturesResident({1})", "ArrayElement(0)",
    "Begin('QUADS')", "Bitmap(0, 0, 1, 0, {{255}})", "CallList(1)", "CallLists({1, 2})",
    "ClearAccum(0, 0, 0, 0)", "ClearIndex(0)", "Color(1, 0, 0)", "ColorMaterial('FRONT', 'DIFFUSE')",
    "CopyPixels(0, 0, 4, 4, 'COLOR')", "DeleteLists(1, 2)", "DrawBuffer('BACK')",
    "DrawPixels(1, 1, 'RGBA', {1, 0, 0, 1})", "EdgeFlag(true)", "EdgeFlagPointer({true, false})",
    "End()", "EndList()", "EvalCoord(0.5)", "EvalMesh('LINE', 0, 4)", "EvalPoint(1)",
    "FeedbackBuffer(16, '3D')", "GenLists(1)", "GetArray('VIEWPORT')", "GetConst('MATRIX_MODE')",
    "GetMap('MAP1_VERTEX_3', 'COEFF')", "GetPixelMap('PIXEL_MAP_R_TO_R')", "GetPolygonStipple()",
    "GetTexGen('S', 'TEXTURE_GEN_MODE')", "GetTexImage('TEXTURE_2D', 0, 'RGBA')",
    "GetTexLevelParameter('TEXTURE_2D', 0, 'TEXTURE_WIDTH')", "Index(1)", "IndexMask('1111')",
    "IndexPointer({1, 2})", "InitNames()", "IsList(1)", "LineStipple(1, '1010')", "ListBase(0)",
    "LoadName(1)", "Map('MAP1_VERTEX_3', 0, 1, {0, 0, 0, 1, 1, 1})", "MapGrid(4, 0, 1)",
    "NewList(1, 'COMPILE')", "PassThrough(1)", "PixelMap('PIXEL_MAP_R_TO_R', {0, 1})",
    "PixelTransfer('RED_SCALE', 2)", "PixelZoom(1, 1)", "PolygonMode('FRONT_AND_BACK', 'LINE')",
    "PolygonStipple((function() local t = {} for i = 1, 32 do t[i] = {255, 0, 255, 0} end return t end)())",
    "PopAttrib()", "PopClientAttrib()", "PopName()", "PrioritizeTextures({1}, {0.5})",
    "PushClientAttrib('CLIENT_ALL_ATTRIB_BITS')", "PushName(1)", "RasterPos(0, 0)",
    "ReadBuffer('BACK')", "Rect(0, 0, 1, 1)", "RenderMode('RENDER')", "SelectBuffer(4)",
    "TexCoord(0, 1)", "TexGen('S', 'TEXTURE_GEN_MODE', 'OBJECT_LINEAR')", "Vertex(1, 2)",
    "ColorMask(true, true, true, false)", "CopyTexImage(0, 'RGB', 0, 0, 0, 8, 8)",
    "CopyTexSubImage(0, 0, 0, 0, 8, 0, 8)", "PixelStore('UNPACK_SKIP_ROWS', 1073741824)",
    "PushAttrib('ALL_ATTRIB_BITS')", "TexParameter('TEXTURE_2D', 'TEXTURE_MIN_FILTER', 'NEAREST')",
    "ShaderSource(1, 'void main() {}')", "CompileShader(1)", "AttachShader(1, 2)", "LinkProgram(1)",
    "UseProgram(0)", "GetShaderInfoLog(1)", "GetProgramInfoLog(1)", "GetShader(1, 'COMPILE_STATUS')",
    "GetProgram(1, 'LINK_STATUS')", "UniformI(0, 1, 2)", "UniformF(0, 1.5)",
    "GetUniformLocation(1, 'color')", "VertexAttribF(0, 1, 2, 3, 4)", "GetAttribLocation(1, 'pos')",
    "BindFramebuffer('FRAMEBUFFER', 0)", "BindRenderbuffer('RENDERBUFFER', 0)",
    "RenderbufferStorage('RENDERBUFFER', 'RGBA8', 4, 4)",
    "FramebufferRenderbuffer('FRAMEBUFFER', 'COLOR_ATTACHMENT0', 'RENDERBUFFER', 1)",
    "FramebufferTexture2D('FRAMEBUFFER', 'COLOR_ATTACHMENT0', 'TEXTURE_2D', 1, 0)",
    "CheckFramebufferStatus('FRAMEBUFFER')", "ARB_fragment_shader()", "ARB_framebuffer_object()",
    "TexImage2D('TEXTURE_2D', 0, 'RGBA', 4, 4, 0, 'RGBA', '')", "ActiveTexture('TEXTURE1')",
    "MultiTexCoord2f('TEXTURE1', 0, 1)", "BlendEquation('MAX')", "GenerateMipmap('TEXTURE_2D')",
    "UniformMatrix2(0, {1, 0, 0, 1})", "UniformMatrix3(0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, true)",
    "UniformMatrix4(0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})", "GenBuffers(2)",
    "DeleteBuffers({1, 2})", "BindBuffer('ARRAY_BUFFER', 1)", "IsBuffer(1)",
    "BufferData('ARRAY_BUFFER', {1, 2}, 'STATIC_DRAW', 'SHORT')", "BufferSubData('ARRAY_BUFFER', 0, '\\1\\2')",
    "BindAttribLocation(1, 0, 'pos')", "VertexAttribPointer(1, 2, 'FLOAT', false, 0, 0)",
    "VertexAttribPointer(1, {{0, 0}, {1, 1}})", "EnableVertexAttribArray(1)", "DisableVertexAttribArray(1)",
    "TexSubImage2D('TEXTURE_2D', 0, 0, 0, 1, 1, 'RGBA', 'UNSIGNED_BYTE', 'abcd')",
    "TexImage2DBytes('TEXTURE_2D', 0, 'RGBA', 1, 1, 0, 'RGBA', 'UNSIGNED_BYTE', 'abcd')",
};

// Each entry in kValidCalls passes the argument tests. Without a context the function must then
// return zero results, and every key of `gl` must appear in the list, so a new function without a
// call fails here.
TEST_F(LuaGlTest, WithoutContextEveryFunctionChecksItsArgumentsAndHasNoEffect) {
  // Extension entry points abort the process when called without a context; core ones
  // are no safer. Every function must stop after its argument tests and return nothing.
  std::set<std::string> covered;
  for (const char* call : kValidCalls) {
    // select('#', ...) counts every returned value, nils included, so a function that returned
    // even a single nil would show a count of 1.
    std::string code = std::string("return select('#', gl.") + call + ")";
    ASSERT_EQ(0, luaL_dostring(L, code.c_str())) << call << ": " << lua_tostring(L, -1);
    EXPECT_EQ(0, lua_tonumber(L, -1)) << call << " returned results";
    lua_settop(L, 0);
    // The function name is the text before the first '(', which is how covered names are matched
    // against the keys of `gl`.
    covered.insert(std::string(call).substr(0, std::string(call).find('(')));
  }
  // Keys are joined with single spaces; function names contain no spaces, so splitting on ' '
  // gives the names back.
  ASSERT_EQ(0, luaL_dostring(L, "local names = {} for k in pairs(gl) do names[#names + 1] = k end "
                                "return table.concat(names, ' ')"));
  std::string names = lua_tostring(L, -1);
  lua_settop(L, 0);
  size_t start = 0;
  // The split walks from one space to the next; the last name runs to the end of the text, and an
  // empty text yields no names.
  while (start < names.size()) {
    size_t end = names.find(' ', start);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(start, end - start);
    EXPECT_TRUE(covered.count(name)) << "no call of gl." << name << " in the table";
    start = end + 1;
  }
  // The argument tests still run in full.
  EXPECT_NE(std::string::npos, ErrorOf("gl.UseProgram('x')").find("incorrect argument to function 'gl.UseProgram'"));
  EXPECT_NE(std::string::npos, ErrorOf("gl.BindFramebuffer('NOSUCH', 0)")
                                   .find("incorrect string argument to function 'gl.BindFramebuffer'"));
  EXPECT_NE(std::string::npos, ErrorOf("gl.GetTexEnv('BLEND')").find("incorrect string argument"));
}

// Without a context, every handle type must hold name 0 and no textures may count as live. The
// inner block ends, destroying the handles, before the queue of dead objects is flushed.
TEST(GlHandleTest, WithoutContextHandlesHoldNoNameAndFlushCallsNothing) {
  {
    GlTexture texture;
    // GlShader takes its type as enumerant text; a type it does not accept is fatal (see the death
    // test below).
    GlShader shader("FRAGMENT_SHADER");
    GlProgram program;
    GlFramebuffer framebuffer;
    GlRenderbuffer renderbuffer;
    GlListID list;
    for (GLuint id : {texture.get(), shader.get(), program.get(), framebuffer.get(), renderbuffer.get(),
                      list.get()})
      EXPECT_EQ(0u, id);
    // The texture handle made above must not count as live when it holds no name.
    EXPECT_EQ(0u, LiveGlHandles(GlObjectKind::kTexture));
  }
  FlushDeadGlObjects();  // would reach the extension loader's abort with queued names
}

// ----- Pixel transfers -----

// OpenGL's addressing of image data under pixel-storage modes: the byte (or, for
// bitmaps, the bit) where component data of pixel (x, y) of image z starts.
double GlAddress(const PixelStore& s, int width, int height, int bits, int component_bytes, int x, int y,
                 int z, bool three_d) {
  // A row_length of 0 means rows are as long as the image width. Doubles keep the huge skips of
  // the refusal test from overflowing.
  double row_pixels = s.row_length > 0 ? s.row_length : width;
  double a = s.alignment;
  double stride;
  if (bits == 1) {
    // For bitmaps the row stride is the row's bytes rounded up to the alignment. For width 10 and
    // alignment 4, ceil(10/8) = 2 bytes rounds up to 4, so pixel (3, 1) with no skips is at bit 1
    // × 4 × 8 + 3 = 35.
    stride = std::ceil(std::ceil(row_pixels / 8) / a) * a;
    // The result is a bit index: skip_pixels and x count bits inside the row that starts at
    // skip_rows + y.
    return ((s.skip_rows + y) * stride) * 8 + s.skip_pixels + x;
  }
  double row_bytes = row_pixels * bits / 8;
  // Rows are padded to the alignment only when a component is smaller than the alignment. For
  // width 3 at 24 bits with alignment 4, 9 bytes become a 12-byte stride, while 4-byte float
  // components under alignment 4 get no padding.
  stride = component_bytes < a ? std::ceil(row_bytes / a) * a : row_bytes;
  // An image_height of 0 means images are as tall as the image height.
  double image = (s.image_height > 0 ? s.image_height : height) * stride;
  // skip_images and z count only for 3-D transfers; in 2-D everything is in image 0.
  double images = three_d ? s.skip_images + z : 0;
  // bits / 8 is the bytes per pixel in integer division; every non-bitmap size used here is a
  // whole number of bytes.
  return images * image + (s.skip_rows + y) * stride + (s.skip_pixels + x) * double(bits / 8);
}

// The bits of pixel (x, y, z) as OpenGL would take them from `data` (zeros past its end).
std::vector<int> PixelBits(const uint8_t* data, size_t size, const PixelStore& s, int width, int height,
                           int bits, int component_bytes, int x, int y, int z, bool three_d) {
  // The result holds one entry for a bitmap and bits / 8 byte values otherwise, so results of
  // different layouts compare as vectors.
  std::vector<int> out;
  double at = GlAddress(s, width, height, bits, component_bytes, x, y, z, three_d);
  if (bits == 1) {
    size_t bit = static_cast<size_t>(at);
    // Bits are taken from the high end of each byte first: bit 0 is the 0x80 bit of byte 0. A bit
    // past the data reads as 0.
    out.push_back(bit / 8 < size ? (data[bit / 8] >> (7 - bit % 8)) & 1 : 0);
    return out;
  }
  for (int b = 0; b < bits / 8; ++b) {
    size_t i = static_cast<size_t>(at) + b;
    // Bytes past the end read as 0, so a pixel cut short by a small buffer compares equal as long
    // as both sides read the same zeros.
    out.push_back(i < size ? data[i] : 0);
  }
  return out;
}

TEST(PixelTransferTest, CompactUnpackReadsWhatTheScriptsModesWouldHaveRead) {
  // A fixed seed makes every round reproducible from the round number in a failure message.
  std::mt19937 rng(11);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  const int kAlignments[] = {1, 2, 4, 8};
  for (int round = 0; round < 400; ++round) {
    PixelStore s;
    // One round in three uses the width for row length. The other rounds pick 0 to 11, which can
    // also be 0 or shorter than the width.
    s.row_length = pick(3) == 0 ? 0 : pick(12);
    s.skip_rows = pick(4);
    s.skip_pixels = pick(12);
    s.alignment = kAlignments[pick(4)];
    const int kBits[] = {1, 8, 24, 32, 96, 128};
    int bits = kBits[pick(6)];
    // 96 and 128 bits are 3 or 4 float components of 4 bytes; the other sizes use 1-byte
    // components, so alignment padding applies to them.
    int component_bytes = bits == 1 ? 1 : (bits >= 96 ? 4 : 1);
    int width = 1 + pick(10), height = 1 + pick(5);
    // The source may be empty or shorter than the image under its skips, so some pixels lie partly
    // or wholly past its end.
    std::vector<uint8_t> source(pick(300));
    for (auto& b : source) b = static_cast<uint8_t>(rng());
    // The first argument is false here, for reading with Gather, and true in the pack test, which
    // uses Scatter.
    PixelTransfer transfer(false, s, width, height, 1, bits, component_bytes);
    ASSERT_FALSE(transfer.Empty());
    ASSERT_FALSE(transfer.TooLarge());
    // The compact image starts zeroed: Gather copies nothing for pixels past the source, and the
    // reference reads those as zeros, so both sides agree.
    std::vector<uint8_t> compact(transfer.CompactBytes(), 0);
    transfer.Gather(source.data(), source.size(), compact.data());
    // Every pixel must read the same bits from the original data under the script's modes as from
    // the compact copy under CompactStore.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(PixelBits(source.data(), source.size(), s, width, height, bits, component_bytes, x, y, 0, false),
                  PixelBits(compact.data(), compact.size(), transfer.CompactStore(), width, height, bits,
                            component_bytes, x, y, 0, false))
            << "round " << round << " pixel " << x << "," << y << " bits " << bits;
  }
}

TEST(PixelTransferTest, CompactPackLandsWhereTheScriptsModesWouldHavePutIt) {
  std::mt19937 rng(13);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  for (int round = 0; round < 300; ++round) {
    PixelStore s;
    s.row_length = pick(3) == 0 ? 0 : pick(12);
    s.skip_rows = pick(4);
    s.skip_pixels = pick(6);
    // The alignment is 1, 2, 4 or 8. With 4-byte components only 8 adds row padding, per the rule
    // in GlAddress.
    s.alignment = 1 << pick(4);
    // Half the rounds use the image height. skip_images and image_height matter only when depth
    // exceeds 1, because the reference passes three_d as depth > 1.
    s.image_height = pick(2) ? 0 : pick(6);
    s.skip_images = pick(3);
    int width = 1 + pick(8), height = 1 + pick(4), depth = 1 + pick(3);
    int components = 1 + pick(4);
    int bits = components * 32;
    PixelTransfer transfer(true, s, width, height, depth, bits, 4);
    std::vector<uint8_t> compact(transfer.CompactBytes());
    for (auto& b : compact) b = static_cast<uint8_t>(rng());
    // The output table has a random size up to 599 bytes, often smaller than the image. Scatter is
    // given that size and must stop at the end, as the reference does.
    std::vector<uint8_t> out(pick(600), 0), want(out.size(), 0);
    transfer.Scatter(compact.data(), out.data(), out.size());
    // OpenGL writing each pixel under the script's modes, cut to the table's size.
    for (int z = 0; z < depth; ++z)
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // The pixel's bytes are read from the compact image, then written to `want` at the
          // address the script's modes give.
          std::vector<int> value = PixelBits(compact.data(), compact.size(), transfer.CompactStore(), width,
                                             height, bits, 4, x, y, z, depth > 1);
          size_t at = static_cast<size_t>(GlAddress(s, width, height, bits, 4, x, y, z, depth > 1));
          // Bytes that no pixel covers stay zero in `want`, so Scatter must leave those bytes of
          // the zeroed output as they were.
          for (size_t b = 0; b < value.size(); ++b)
            if (at + b < want.size()) want[at + b] = static_cast<uint8_t>(value[b]);
        }
    ASSERT_EQ(want, out) << "round " << round;
  }
}

TEST(PixelTransferTest, HugeSkipsCostNothingAndHugeImagesAreRefused) {
  PixelStore s;
  // Skips and a row length of 2^30 put the one pixel far past any data. The compact image must
  // still be sized by the pixel alone.
  s.skip_rows = 1 << 30;
  s.skip_pixels = 1 << 30;
  s.row_length = 1 << 30;
  // A 1 x 1 bitmap and a 1 x 1 float pixel: the compact image is a few bytes, and all
  // of it lies past the data (zeros).
  for (int bits : {1, 128}) {
    // One case is a 1-bit bitmap with 1-byte components and the other is four 4-byte floats.
    PixelTransfer transfer(false, s, 1, 1, 1, bits, bits == 1 ? 1 : 4);
    ASSERT_FALSE(transfer.TooLarge());
    EXPECT_LE(transfer.CompactBytes(), 16u);
    std::vector<uint8_t> compact(transfer.CompactBytes(), 0xAB);
    const uint8_t data[4] = {1, 2, 3, 4};
    transfer.Gather(data, sizeof(data), compact.data());
    // Gather writes nothing for a pixel past the data, so the 0xAB fill survives.
    EXPECT_EQ(0xAB, compact[0]);  // nothing copied: the pixel lies past the data
  }
  // At 32768 × 32768 pixels of 16 bytes each, the compact size is refused rather than allocated.
  PixelTransfer huge(false, PixelStore(), 1 << 15, 1 << 15, 1, 128, 4);  // 16 GiB
  EXPECT_TRUE(huge.TooLarge());
  // A zero width makes the transfer empty, which is a different state from one that is too large.
  PixelTransfer empty(false, PixelStore(), 0, 5, 1, 32, 1);
  EXPECT_TRUE(empty.Empty());
  EXPECT_FALSE(empty.TooLarge());
}

TEST(GlHandleDeathTest, ShaderOfUnknownTypeIsFatal) {
  // EXPECT_EXIT runs the construction in a child process. The child must exit with code 1 and
  // print a message matching the pattern, which names the source file and a line number.
  EXPECT_EXIT(GlShader shader("GEOMETRY_SHADER"), ::testing::ExitedWithCode(1),
              "core_glutil.cpp:[0-9]+ - 0");
}

}  // namespace
