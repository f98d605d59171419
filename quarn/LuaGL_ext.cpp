// Shader, uniform, framebuffer and texture-image functions of the `gl` table. Their
// entry points beyond OpenGL 1.1 are resolved by libepoxy on first use.
#include "LuaGL_ext.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "LuaGL_common.h"

namespace {

// Added to every generated texture fill, so successive uploads differ.
uint32_t gTexImageCounter = 0;

int GlShaderSource(lua_State* L) {
  if (!GlArgs(L, "ShaderSource", "ns")) return 0;
  size_t length = 0;
  const GLchar* source = lua_tolstring(L, 2, &length);
  GLint gl_length = static_cast<GLint>(length);
  glShaderSource(UIntArg(L, 1), 1, &source, &gl_length);
  return 0;
}
int GlCompileShader(lua_State* L) {
  if (GlArgs(L, "CompileShader", "n")) glCompileShader(UIntArg(L, 1));
  return 0;
}
int GlAttachShader(lua_State* L) {
  if (GlArgs(L, "AttachShader", "nn")) glAttachShader(UIntArg(L, 1), UIntArg(L, 2));
  return 0;
}
int GlLinkProgram(lua_State* L) {
  if (GlArgs(L, "LinkProgram", "n")) glLinkProgram(UIntArg(L, 1));
  return 0;
}
int GlUseProgram(lua_State* L) {
  if (GlArgs(L, "UseProgram", "n")) glUseProgram(UIntArg(L, 1));
  return 0;
}

// The info log as text; its length query counts the terminating zero.
template <typename GetIv, typename GetLog>
int PushInfoLog(lua_State* L, const char* fn, GetIv get_iv, GetLog get_log) {
  if (!GlArgs(L, fn, "n")) return 0;
  GLuint object = UIntArg(L, 1);
  GLint length = 0;
  get_iv(object, GL_INFO_LOG_LENGTH, &length);
  if (length <= 0) {
    lua_pushstring(L, "");
    return 1;
  }
  std::vector<GLchar> log(length, 0);
  get_log(object, length, nullptr, log.data());
  lua_pushlstring(L, log.data(), length - 1);
  return 1;
}
int GlGetShaderInfoLog(lua_State* L) {
  return PushInfoLog(L, "GetShaderInfoLog", [](GLuint o, GLenum p, GLint* v) { glGetShaderiv(o, p, v); },
                     [](GLuint o, GLsizei n, GLsizei* l, GLchar* s) { glGetShaderInfoLog(o, n, l, s); });
}
int GlGetProgramInfoLog(lua_State* L) {
  return PushInfoLog(L, "GetProgramInfoLog", [](GLuint o, GLenum p, GLint* v) { glGetProgramiv(o, p, v); },
                     [](GLuint o, GLsizei n, GLsizei* l, GLchar* s) { glGetProgramInfoLog(o, n, l, s); });
}
int GlGetShader(lua_State* L) {
  GLenum e[2];
  if (!GlArgs(L, "GetShader", "ne", e)) return 0;
  GLint v[4] = {0, 0, 0, 0};
  glGetShaderiv(UIntArg(L, 1), e[1], v);
  lua_pushstring(L, EnumName(static_cast<GLenum>(v[0])));
  return 1;
}
int GlGetProgram(lua_State* L) {
  GLenum e[2];
  if (!GlArgs(L, "GetProgram", "ne", e)) return 0;
  GLint v[4] = {0, 0, 0, 0};  // a few names answer with up to three values
  glGetProgramiv(UIntArg(L, 1), e[1], v);
  lua_pushstring(L, EnumName(static_cast<GLenum>(v[0])));
  return 1;
}

int GlUniformI(lua_State* L) {
  int n = lua_gettop(L);
  if (n < 2) luaL_error(L, "incorrect argument to function 'gl.UniformI', not enough args");
  if (!IsNumberArg(L, 1)) luaL_error(L, "incorrect argument to function 'gl.UniformI', first isn't number");
  for (int i = 2; i <= n; ++i)
    if (!IsNumberArg(L, i)) luaL_error(L, "incorrect argument to function 'gl.UniformI', %d isn't number", i);
  std::vector<GLint> values(n - 1);
  for (int i = 2; i <= n; ++i) values[i - 2] = IntArg(L, i);
  if (!GlArgs(L, "UniformI", "")) return 0;
  GLint location = IntArg(L, 1);
  switch (std::min(n - 1, 4)) {
    case 1: glUniform1iv(location, 1, values.data()); break;
    case 2: glUniform2iv(location, 1, values.data()); break;
    case 3: glUniform3iv(location, 1, values.data()); break;
    default: glUniform4iv(location, 1, values.data()); break;
  }
  return 0;
}
// Location or attribute index, then 1 to 4 floats (more are tested and ignored).
bool ReadFloatVector(lua_State* L, const char* fn, std::vector<GLfloat>* values,
                     GlArrayEffect effect = kMayChangeArrays) {
  int n = lua_gettop(L);
  if (n < 2) GlArgError(L, fn);
  bool live = GlArgs(L, fn, std::string(n, 'n').c_str(), nullptr, effect);
  values->resize(n - 1);
  for (int i = 2; i <= n; ++i) (*values)[i - 2] = static_cast<GLfloat>(lua_tonumber(L, i));
  return live;
}
int GlUniformF(lua_State* L) {
  std::vector<GLfloat> v;
  if (!ReadFloatVector(L, "UniformF", &v)) return 0;
  GLint location = IntArg(L, 1);
  switch (std::min<size_t>(v.size(), 4)) {
    case 1: glUniform1fv(location, 1, v.data()); break;
    case 2: glUniform2fv(location, 1, v.data()); break;
    case 3: glUniform3fv(location, 1, v.data()); break;
    default: glUniform4fv(location, 1, v.data()); break;
  }
  return 0;
}
int GlVertexAttribF(lua_State* L) {
  std::vector<GLfloat> v;
  if (!ReadFloatVector(L, "VertexAttribF", &v, kLeavesArrays)) return 0;
  GLuint index = UIntArg(L, 1);
  switch (std::min<size_t>(v.size(), 4)) {
    case 1: glVertexAttrib1fv(index, v.data()); break;
    case 2: glVertexAttrib2fv(index, v.data()); break;
    case 3: glVertexAttrib3fv(index, v.data()); break;
    default: glVertexAttrib4fv(index, v.data()); break;
  }
  return 0;
}
int GlGetUniformLocation(lua_State* L) {
  if (!GlArgs(L, "GetUniformLocation", "ns")) return 0;
  lua_pushnumber(L, glGetUniformLocation(UIntArg(L, 1), lua_tostring(L, 2)));
  return 1;
}
int GlGetAttribLocation(lua_State* L) {
  if (!GlArgs(L, "GetAttribLocation", "ns")) return 0;
  lua_pushnumber(L, glGetAttribLocation(UIntArg(L, 1), lua_tostring(L, 2)));
  return 1;
}

int GlBindFramebuffer(lua_State* L) {
  GLenum target;
  if (!GlArgs(L, "BindFramebuffer", "en", &target)) return 0;
  // 0 is the window, which is the offscreen target while fullscreen scales the picture.
  const GLuint id = UIntArg(L, 2);
  glBindFramebuffer(target, id != 0 ? id : GlScreenFramebuffer());
  return 0;
}
int GlBindRenderbuffer(lua_State* L) {
  GLenum target;
  if (GlArgs(L, "BindRenderbuffer", "en", &target)) glBindRenderbuffer(target, UIntArg(L, 2));
  return 0;
}
int GlRenderbufferStorage(lua_State* L) {
  GLenum e[2];
  if (GlArgs(L, "RenderbufferStorage", "eenn", e)) glRenderbufferStorage(e[0], e[1], IntArg(L, 3), IntArg(L, 4));
  return 0;
}
int GlFramebufferRenderbuffer(lua_State* L) {
  GLenum e[3];
  if (GlArgs(L, "FramebufferRenderbuffer", "eeen", e))
    glFramebufferRenderbuffer(e[0], e[1], e[2], UIntArg(L, 4));
  return 0;
}
int GlFramebufferTexture2D(lua_State* L) {
  GLenum e[3];
  if (GlArgs(L, "FramebufferTexture2D", "eeenn", e))
    glFramebufferTexture2D(e[0], e[1], e[2], UIntArg(L, 4), IntArg(L, 5));
  return 0;
}
int GlCheckFramebufferStatus(lua_State* L) {
  GLenum target;
  if (!GlArgs(L, "CheckFramebufferStatus", "e", &target)) return 0;
  lua_pushstring(L, EnumName(glCheckFramebufferStatus(target)));
  return 1;
}

int GlArbFragmentShader(lua_State* L) {
  if (!GlArgs(L, "ARB_fragment_shader", "")) return 0;
  lua_pushboolean(L, epoxy_has_gl_extension("GL_ARB_fragment_shader"));
  return 1;
}
int GlArbFramebufferObject(lua_State* L) {
  if (!GlArgs(L, "ARB_framebuffer_object", "")) return 0;
  lua_pushboolean(L, epoxy_has_gl_extension("GL_ARB_framebuffer_object"));
  return 1;
}

// Uploads a generated fill, whatever the data argument holds: pixel i of the image is
// the little-endian word counter + 256 * i + 0x80000080.
int GlTexImage2D(lua_State* L) {
  const char* fn = "TexImage";
  ForgetClientArrays();
  if (!IsTextArg(L, 1) || !IsNumberArg(L, 2) || (!IsTextArg(L, 3) && !IsNumberArg(L, 3)))
    GlArgError(L, fn);
  GLenum e[8];
  bool live = GlArgs(L, fn, "En.nnnEs", e);  // 3 is tested above; names are tested below
  GLenum target = e[0];
  GLint level = IntArg(L, 2);
  GLint internalformat = IsNumberArg(L, 3) ? IntArg(L, 3) : static_cast<GLint>(EnumFromArgument(L, 3));
  GLsizei width = IntArg(L, 4), height = IntArg(L, 5);
  GLint border = IntArg(L, 6);
  GLenum format = e[6];
  if (target == kNoEnumName || static_cast<GLenum>(internalformat) == kNoEnumName ||
      format == kNoEnumName)
    GlStringArgError(L, fn);
  if (!live) return 0;

  // OpenGL reads the words as bytes of the format's components.
  PixelTransfer transfer(false, width, height, 1, FormatComponents(format) * 8, 1);
  if (transfer.TooLarge()) GlArgError(L, fn);
  size_t pixels = transfer.Empty() ? 0 : static_cast<size_t>(width) * height;
  std::vector<uint8_t> words(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t word = gTexImageCounter + 256u * static_cast<uint32_t>(i) + 0x80000080u;
    words[i * 4 + 0] = word & 0xFF;
    words[i * 4 + 1] = (word >> 8) & 0xFF;
    words[i * 4 + 2] = (word >> 16) & 0xFF;
    words[i * 4 + 3] = (word >> 24) & 0xFF;
  }
  gTexImageCounter += 50;
  LOG("teximage %d/%d %d\n", width, height, internalformat);
  std::vector<uint8_t> compact(transfer.CompactBytes() + 4, 0);
  transfer.Gather(words.data(), words.size(), compact.data());
  transfer.Begin();
  glTexImage2D(target, level, internalformat, width, height, border, format, GL_UNSIGNED_BYTE,
               compact.data());
  return 0;
}

const luaL_Reg kGlExtFunctions[] = {
    {"ShaderSource", AfterLibraryDrawing<GlShaderSource>},
    {"CompileShader", AfterLibraryDrawing<GlCompileShader>},
    {"AttachShader", AfterLibraryDrawing<GlAttachShader>},
    {"LinkProgram", AfterLibraryDrawing<GlLinkProgram>},
    {"UseProgram", AfterLibraryDrawing<GlUseProgram>},
    {"GetShaderInfoLog", AfterLibraryDrawing<GlGetShaderInfoLog>},
    {"GetProgramInfoLog", AfterLibraryDrawing<GlGetProgramInfoLog>},
    {"GetShader", AfterLibraryDrawing<GlGetShader>},
    {"GetProgram", AfterLibraryDrawing<GlGetProgram>},
    {"UniformI", AfterLibraryDrawing<GlUniformI>},
    {"UniformF", AfterLibraryDrawing<GlUniformF>},
    {"GetUniformLocation", AfterLibraryDrawing<GlGetUniformLocation>},
    {"VertexAttribF", AfterLibraryDrawing<GlVertexAttribF>},
    {"GetAttribLocation", AfterLibraryDrawing<GlGetAttribLocation>},
    {"BindFramebuffer", AfterLibraryDrawing<GlBindFramebuffer>},
    {"BindRenderbuffer", AfterLibraryDrawing<GlBindRenderbuffer>},
    {"RenderbufferStorage", AfterLibraryDrawing<GlRenderbufferStorage>},
    {"FramebufferRenderbuffer", AfterLibraryDrawing<GlFramebufferRenderbuffer>},
    {"FramebufferTexture2D", AfterLibraryDrawing<GlFramebufferTexture2D>},
    {"CheckFramebufferStatus", AfterLibraryDrawing<GlCheckFramebufferStatus>},
    {"ARB_fragment_shader", AfterLibraryDrawing<GlArbFragmentShader>},
    {"ARB_framebuffer_object", AfterLibraryDrawing<GlArbFramebufferObject>},
    {"TexImage2D", AfterLibraryDrawing<GlTexImage2D>},
    {nullptr, nullptr},
};

}  // namespace

void OpenGlExtTable(lua_State* L) {
  luaL_register(L, "gl", kGlExtFunctions);
}
