// The `gl` table's argument conventions against a bare LuaJIT state: enumerant text,
// masks, table readers and the error messages raised before any OpenGL call (no GL
// context exists here, so only paths that fail before reaching OpenGL are run).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "LuaGL_common.h"
#include "LuaGL_ext.h"
#include "core_glutil.h"

namespace {

class LuaGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    OpenGlTable(L);
    OpenGlExtTable(L);
    lua_settop(L, 0);
  }
  void TearDown() override { lua_close(L); }

  // Runs a chunk that must succeed; returns its single result as text.
  std::string Eval(const std::string& code) {
    EXPECT_EQ(0, luaL_dostring(L, ("return " + code).c_str())) << lua_tostring(L, -1);
    std::string result = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
    lua_settop(L, 0);
    return result;
  }
  // Pushes the value of a Lua expression.
  void Push(const std::string& expression) {
    ASSERT_EQ(0, luaL_dostring(L, ("return " + expression).c_str())) << lua_tostring(L, -1);
  }
  // Error message of a protected call of `call`, or "<no error>".
  std::string ErrorOf(const std::string& call) {
    std::string code = "local ok, e = pcall(function() " + call + " end) return ok and '<no error>' or e";
    EXPECT_EQ(0, luaL_dostring(L, code.c_str()));
    std::string result = lua_tostring(L, -1);
    lua_settop(L, 0);
    return result;
  }

  lua_State* L = nullptr;
};

TEST_F(LuaGlTest, TableHasAllRowsAndFirstNameWinsPerValue) {
  ASSERT_EQ(597, kNumEnumerants);
  EXPECT_STREQ("TRUE", EnumerantTable[0].name);
  EXPECT_STREQ("DEPTH_COMPONENT16", EnumerantTable[596].name);
  std::set<std::string> names;
  for (int i = 0; i < kNumEnumerants; ++i) EXPECT_TRUE(names.insert(EnumerantTable[i].name).second);
  const struct { GLenum value; const char* name; } cases[] = {
      {0, "FALSE"}, {1, "TRUE"}, {2, "LINE_LOOP"}, {0x100, "ACCUM"}, {0x4000, "LIGHT0"},
      {0x1003, "TEXTURE_COMPONENTS"}, {0x80E1, "BGRA"}, {0x8074, "VERTEX_ARRAY"},
      {0x8093, "EDGE_FLAG_ARRAY_POINTER"}, {0x0BE2, "BLEND"}, {0x8B31, "VERTEX_SHADER"},
      {0x8CD5, "FRAMEBUFFER_COMPLETE"}, {0x0506, "ENUM_ERROR"}, {0x8CDD, "ENUM_ERROR"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.name, EnumName(c.value)) << std::hex << c.value;
  // Feature names and names starting with a digit resolve like any other.
  EXPECT_EQ(1u, EnumValue("EXT_bgra", 8));
  EXPECT_EQ(0x0600u, EnumValue("2D", 2));
  EXPECT_EQ(0x1407u, EnumValue("2_BYTES", 7));
  EXPECT_EQ(0x80EAu, EnumValue("PHONG_WIN", 9));
}

TEST_F(LuaGlTest, EnumerantTextIsReadAsCommaListOfNames) {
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
      EXPECT_EQ(c.expected, EnumFromArgument(L, -1)) << c.expression;
      lua_settop(L, 0);
    }
  }
}

TEST_F(LuaGlTest, BinaryMasks) {
  EXPECT_EQ(10u, MaskFromBinaryString("1010"));
  EXPECT_EQ(255u, MaskFromBinaryString("11111111"));
  EXPECT_EQ(255u, MaskFromBinaryString("0000000011111111"));
  EXPECT_EQ(0u, MaskFromBinaryString(""));
  // Other characters are skipped but still count in the length: "1 1" has length 3.
  EXPECT_EQ(6u, MaskFromBinaryString("1 1"));
  EXPECT_STREQ("1111000011110000", BinaryStringFromMask(0x1F0F0));
  EXPECT_STREQ("0000000000000000", BinaryStringFromMask(0));
  EXPECT_STREQ("1111111111111111", BinaryStringFromMask(0xFFFFFFFFu));

  Push("'11110000'");
  EXPECT_EQ(0xF0u, MaskFromArgument(L, 1));  // text is binary digits, even when numeric
  Push("255.9");
  EXPECT_EQ(255u, MaskFromArgument(L, 2));
}

TEST_F(LuaGlTest, FlatArraysConvertPerMember) {
  Push("{1.5, -2.7, '3', 70000.9, -1, 'x', false}");
  std::vector<GLdouble> d;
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
  EXPECT_EQ((std::vector<GLshort>{1, -2, 3, 4464, -1, 0, 0}), s);
  std::vector<GLubyte> b;
  ReadArray(L, 1, &b);
  EXPECT_EQ((std::vector<GLubyte>{1, 254, 3, 0x70, 255, 0, 0}), b);
  std::vector<GLboolean> flags;
  ReadBoolArray(L, 1, &flags);
  EXPECT_EQ((std::vector<GLboolean>{1, 1, 1, 1, 1, 1, 0}), flags);

  Push("{}");
  EXPECT_EQ(0, ReadArray(L, 2, &d));
  EXPECT_TRUE(d.empty());
}

TEST_F(LuaGlTest, TablesOfRows) {
  std::vector<GLdouble> out;
  int length = -5;
  Push("{{1,2,3},{4}}");
  EXPECT_EQ(2, ReadRows(L, 1, &length, &out));
  EXPECT_EQ(3, length);
  EXPECT_EQ((std::vector<GLdouble>{1, 2, 3, 4, 0, 0}), out);
  Push("{{1,2},{3,4,5}}");
  EXPECT_EQ(2, ReadRows(L, 2, &length, &out));
  EXPECT_EQ((std::vector<GLdouble>{1, 2, 3, 4}), out);  // long rows are cut
  for (const char* bad : {"{1,{2}}", "{{1},2}", "{}"}) {
    Push(bad);
    EXPECT_EQ(-1, ReadRows(L, -1, &length, &out)) << bad;
    EXPECT_TRUE(out.empty());
  }
  std::vector<GLubyte> bytes;
  Push("{{255, 256, -1}}");
  EXPECT_EQ(1, ReadRows(L, -1, &length, &bytes));
  EXPECT_EQ((std::vector<GLubyte>{255, 0, 255}), bytes);
}

TEST_F(LuaGlTest, RegistersEveryFunctionIntoOneGlobalTable) {
  EXPECT_EQ("159", Eval("(function() local n = 0 for _, f in pairs(gl) do "
                        "assert(type(f) == 'function') n = n + 1 end return n end)()"));
  for (const char* name : {"AlphaFunc", "PushMatrix", "Accum", "TexParameter", "ShaderSource",
                           "TexImage2D", "ARB_framebuffer_object", "GetConst", "Vertex"})
    EXPECT_EQ("function", Eval(std::string("type(gl.") + name + ")")) << name;
  // A second opening (a restart) adds into an existing table and keeps other keys.
  ASSERT_EQ(0, luaL_dostring(L, "gl.Extra = 1"));
  OpenGlTable(L);
  OpenGlExtTable(L);
  EXPECT_EQ(LUA_TTABLE, lua_type(L, -1));
  lua_settop(L, 0);
  EXPECT_EQ("1", Eval("gl.Extra"));
}

TEST_F(LuaGlTest, BadArgumentsRaiseTheFunctionsMessages) {
  const std::string arg = "incorrect argument to function 'gl.";
  const std::string str = "incorrect string argument to function 'gl.";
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
    std::string error = ErrorOf(c.call);
    // The runtime puts the calling line in front: [string "..."]:1: message
    std::string::size_type at = error.find(":1: ");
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

TEST(GlHandleDeathTest, ShaderOfUnknownTypeIsFatal) {
  EXPECT_EXIT(GlShader shader("GEOMETRY_SHADER"), ::testing::ExitedWithCode(1),
              "core_glutil.cpp:[0-9]+ - 0");
}

}  // namespace
