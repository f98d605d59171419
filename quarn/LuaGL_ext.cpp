// Shader, uniform, framebuffer and texture-image functions of the `gl` table. Their
// entry points beyond OpenGL 1.1 are resolved by libepoxy on first use.
#include "LuaGL_ext.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "LuaGL_common.h"
#include "core_glutil.h"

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
// (program, index, name): takes effect at the next LinkProgram. In a compatibility context
// only attribute 0 (or the vertex array) makes vertices, so a shader's position attribute
// is pinned there rather than left where the linker happens to put it.
int GlBindAttribLocation(lua_State* L) {
  if (GlArgs(L, "BindAttribLocation", "nns")) glBindAttribLocation(UIntArg(L, 1), UIntArg(L, 2), lua_tostring(L, 3));
  return 0;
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

// ----- Texture units, blending and mipmaps -----

int GlActiveTexture(lua_State* L) {
  GLenum unit;
  GlScriptsUseShaderState();
  if (GlArgs(L, "ActiveTexture", "e", &unit)) glActiveTexture(unit);
  return 0;
}
int GlMultiTexCoord2f(lua_State* L) {
  GLenum e[3];
  if (GlArgs(L, "MultiTexCoord2f", "enn", e, kLeavesArrays)) glMultiTexCoord2f(e[0], FloatArg(L, 2), FloatArg(L, 3));
  return 0;
}
int GlBlendEquation(lua_State* L) {
  GLenum mode;
  GlScriptsUseShaderState();
  if (GlArgs(L, "BlendEquation", "e", &mode)) glBlendEquation(mode);
  return 0;
}
int GlGenerateMipmap(lua_State* L) {
  GLenum target;
  if (GlArgs(L, "GenerateMipmap", "e", &target)) glGenerateMipmap(target);
  return 0;
}

// ----- Matrix uniforms -----

// (location, values [, transpose]): values is a flat table of one or more N x N matrices,
// column after column unless transpose is true.
template <int N>
int UniformMatrix(lua_State* L, const char* fn) {
  const bool live = GlArgs(L, fn, "nt");
  if (!lua_isnoneornil(L, 3) && !IsBoolArg(L, 3)) GlArgError(L, fn);
  std::vector<GLfloat> values;
  const int n = ReadArray(L, 2, &values);
  const int count = n / (N * N);
  if (count < 1) GlArgError(L, fn);
  if (!live) return 0;
  const GLboolean transpose = lua_toboolean(L, 3) ? GL_TRUE : GL_FALSE;
  const GLint location = IntArg(L, 1);
  switch (N) {
    case 2: glUniformMatrix2fv(location, count, transpose, values.data()); break;
    case 3: glUniformMatrix3fv(location, count, transpose, values.data()); break;
    default: glUniformMatrix4fv(location, count, transpose, values.data()); break;
  }
  return 0;
}
int GlUniformMatrix2(lua_State* L) { return UniformMatrix<2>(L, "UniformMatrix2"); }
int GlUniformMatrix3(lua_State* L) { return UniformMatrix<3>(L, "UniformMatrix3"); }
int GlUniformMatrix4(lua_State* L) { return UniformMatrix<4>(L, "UniformMatrix4"); }

// ----- Buffer objects -----

// Buffers are bound only where the binding's own functions read from them: as vertex
// attribute arrays and, for elements, nowhere (gl.DrawElements takes its indices from a
// table). Pixel transfers never see a buffer, so their pointers stay addresses.
bool IsBufferTarget(GLenum target) { return target == GL_ARRAY_BUFFER || target == GL_ELEMENT_ARRAY_BUFFER; }

const GLsizei kMaxBufferNames = 1 << 20;

int GlGenBuffers(lua_State* L) {
  if (!GlArgs(L, "GenBuffers", "n")) return 0;
  const GLsizei n = IntArg(L, 1);
  if (n > kMaxBufferNames) GlArgError(L, "GenBuffers");
  std::vector<GLuint> names(std::max(n, 0));
  glGenBuffers(static_cast<GLsizei>(names.size()), names.data());
  PushArray(L, names.data(), static_cast<int>(names.size()));
  return 1;
}
int GlDeleteBuffers(lua_State* L) {
  if (!GlArgs(L, "DeleteBuffers", "t")) return 0;
  std::vector<GLuint> names;
  const int n = ReadArray(L, 1, &names);
  // A handle owning one of these names must not delete it again once OpenGL reuses it.
  for (GLuint name : names) ForgetDeletedGlNames(GlObjectKind::kBuffer, name, 1);
  glDeleteBuffers(n, names.data());
  return 0;
}
int GlIsBuffer(lua_State* L) {
  if (!GlArgs(L, "IsBuffer", "n")) return 0;
  lua_pushboolean(L, glIsBuffer(UIntArg(L, 1)) == GL_TRUE);
  return 1;
}
int GlBindBuffer(lua_State* L) {
  GLenum target;
  GlScriptsUseShaderState();
  if (!GlArgs(L, "BindBuffer", "en", &target)) {
    if (!IsBufferTarget(target)) GlStringArgError(L, "BindBuffer");
    return 0;
  }
  if (!IsBufferTarget(target)) GlStringArgError(L, "BindBuffer");
  glBindBuffer(target, UIntArg(L, 2));
  return 0;
}

template <typename T>
void AppendTable(lua_State* L, int index, std::string* bytes) {
  std::vector<T> values;
  ReadArray(L, index, &values);
  bytes->assign(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// The bytes of a data argument: a string as it is, or a table of numbers stored as `type`.
// False for a type no table converts to.
bool DataBytes(lua_State* L, int index, GLenum type, std::string* bytes) {
  if (lua_type(L, index) == LUA_TSTRING) {
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    bytes->assign(text, length);
    return true;
  }
  switch (type) {
    case GL_FLOAT: AppendTable<GLfloat>(L, index, bytes); return true;
    case GL_DOUBLE: AppendTable<GLdouble>(L, index, bytes); return true;
    case GL_INT: AppendTable<GLint>(L, index, bytes); return true;
    case GL_UNSIGNED_INT: AppendTable<GLuint>(L, index, bytes); return true;
    case GL_SHORT: AppendTable<GLshort>(L, index, bytes); return true;
    case GL_UNSIGNED_SHORT: AppendTable<GLushort>(L, index, bytes); return true;
    case GL_BYTE: case GL_UNSIGNED_BYTE: AppendTable<GLubyte>(L, index, bytes); return true;
    default: return false;
  }
}

bool IsDataArg(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING || IsTableArg(L, i); }

// The element type of a table argument: the optional enumerant at `index`, FLOAT without one.
GLenum TableType(lua_State* L, const char* fn, int index) {
  if (lua_isnoneornil(L, index)) return GL_FLOAT;
  if (!IsTextArg(L, index)) GlArgError(L, fn);
  const GLenum type = EnumFromArgument(L, index);
  if (type == kNoEnumName) GlStringArgError(L, fn);
  return type;
}

// (target, data, usage [, type]): data is a string of bytes, a table of numbers, or a byte
// count for a buffer of that size whose contents are not given.
int GlBufferData(lua_State* L) {
  const char* fn = "BufferData";
  if (!IsTextArg(L, 1) || !(IsDataArg(L, 2) || IsNumberArg(L, 2)) || !IsTextArg(L, 3)) GlArgError(L, fn);
  const GLenum type = TableType(L, fn, 4);
  GLenum e[3];
  const bool live = GlArgs(L, fn, "e.e", e);
  if (!IsBufferTarget(e[0])) GlStringArgError(L, fn);
  std::string bytes;
  const void* data = nullptr;
  size_t size = 0;
  if (IsDataArg(L, 2)) {
    if (!DataBytes(L, 2, type, &bytes)) GlStringArgError(L, fn);
    data = bytes.data();
    size = bytes.size();
  } else {
    const int64_t n = TruncNumber(lua_tonumber(L, 2));
    if (n < 0 || static_cast<uint64_t>(n) > kMaxPixelTransferBytes) GlArgError(L, fn);
    size = static_cast<size_t>(n);
  }
  if (live) glBufferData(e[0], static_cast<GLsizeiptr>(size), data, e[2]);
  return 0;
}

// (target, offset, data [, type]): OpenGL refuses (INVALID_VALUE) a range past the buffer's end.
int GlBufferSubData(lua_State* L) {
  const char* fn = "BufferSubData";
  if (!IsTextArg(L, 1) || !IsNumberArg(L, 2) || !IsDataArg(L, 3)) GlArgError(L, fn);
  const GLenum type = TableType(L, fn, 4);
  GLenum target;
  const bool live = GlArgs(L, fn, "e", &target);
  if (!IsBufferTarget(target)) GlStringArgError(L, fn);
  std::string bytes;
  if (!DataBytes(L, 3, type, &bytes)) GlStringArgError(L, fn);
  const int64_t offset = TruncNumber(lua_tonumber(L, 2));
  if (offset < 0) GlArgError(L, fn);
  if (live) glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes.size()), bytes.data());
  return 0;
}

// ----- Texture images from bytes -----

// Bytes of one component of a pixel type (0 for types the byte functions do not take).
int PixelTypeBytes(GLenum type) {
  switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT: case GL_UNSIGNED_SHORT: return 2;
    case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: return 4;
    default: return 0;
  }
}

// Lays out the pixels a texture call reads from `data` (bytes under the script's unpack
// modes; bytes missing at the end read as 0) and calls `upload` with the compact image.
// Nil data gives OpenGL no pixels (TexImage2DBytes only: the texture's contents are left open).
template <typename Upload>
void UploadBytes(lua_State* L, const char* fn, int data_index, GLsizei width, GLsizei height, GLenum format,
                 GLenum type, Upload upload) {
  const int type_bytes = PixelTypeBytes(type);
  if (type_bytes == 0) GlStringArgError(L, fn);
  if (lua_isnoneornil(L, data_index)) {
    upload(nullptr);
    return;
  }
  PixelTransfer transfer(false, width, height, 1, FormatComponents(format) * type_bytes * 8, type_bytes);
  if (transfer.TooLarge()) GlArgError(L, fn);
  size_t length = 0;
  const char* data = lua_tolstring(L, data_index, &length);
  std::vector<uint8_t> compact(transfer.CompactBytes() + 4, 0);
  if (!transfer.Empty()) transfer.Gather(reinterpret_cast<const uint8_t*>(data), length, compact.data());
  transfer.Begin();
  upload(compact.data());
}

// (target, level, xoffset, yoffset, width, height, format, type, data)
int GlTexSubImage2D(lua_State* L) {
  const char* fn = "TexSubImage2D";
  GLenum e[9];
  if (!GlArgs(L, fn, "ennnnnees", e)) {
    if (PixelTypeBytes(e[7]) == 0) GlStringArgError(L, fn);
    return 0;
  }
  const GLsizei width = IntArg(L, 5), height = IntArg(L, 6);
  UploadBytes(L, fn, 9, width, height, e[6], e[7], [&](const void* pixels) {
    glTexSubImage2D(e[0], IntArg(L, 2), IntArg(L, 3), IntArg(L, 4), width, height, e[6], e[7], pixels);
  });
  return 0;
}

// (target, level, internalformat, width, height, border, format, type, data or nil): the
// texture image from the script's bytes (gl.TexImage2D always uploads its generated fill).
int GlTexImage2DBytes(lua_State* L) {
  const char* fn = "TexImage2DBytes";
  if (!IsTextArg(L, 3) && !IsNumberArg(L, 3)) GlArgError(L, fn);
  if (!lua_isnoneornil(L, 9) && lua_type(L, 9) != LUA_TSTRING) GlArgError(L, fn);
  GLenum e[8];
  const bool live = GlArgs(L, fn, "en.nnnee", e);
  const GLint internalformat = IsNumberArg(L, 3) ? IntArg(L, 3) : static_cast<GLint>(EnumFromArgument(L, 3));
  if (static_cast<GLenum>(internalformat) == kNoEnumName || PixelTypeBytes(e[7]) == 0) GlStringArgError(L, fn);
  if (!live) return 0;
  const GLsizei width = IntArg(L, 4), height = IntArg(L, 5);
  UploadBytes(L, fn, 9, width, height, e[6], e[7], [&](const void* pixels) {
    glTexImage2D(e[0], IntArg(L, 2), internalformat, width, height, IntArg(L, 6), e[6], e[7], pixels);
  });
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
    {"ActiveTexture", AfterLibraryDrawing<GlActiveTexture>},
    {"MultiTexCoord2f", AfterLibraryDrawing<GlMultiTexCoord2f>},
    {"BlendEquation", AfterLibraryDrawing<GlBlendEquation>},
    {"GenerateMipmap", AfterLibraryDrawing<GlGenerateMipmap>},
    {"UniformMatrix2", AfterLibraryDrawing<GlUniformMatrix2>},
    {"UniformMatrix3", AfterLibraryDrawing<GlUniformMatrix3>},
    {"UniformMatrix4", AfterLibraryDrawing<GlUniformMatrix4>},
    {"GenBuffers", AfterLibraryDrawing<GlGenBuffers>},
    {"DeleteBuffers", AfterLibraryDrawing<GlDeleteBuffers>},
    {"BindBuffer", AfterLibraryDrawing<GlBindBuffer>},
    {"IsBuffer", AfterLibraryDrawing<GlIsBuffer>},
    {"BufferData", AfterLibraryDrawing<GlBufferData>},
    {"BufferSubData", AfterLibraryDrawing<GlBufferSubData>},
    {"BindAttribLocation", AfterLibraryDrawing<GlBindAttribLocation>},
    {"VertexAttribPointer", AfterLibraryDrawing<GlVertexAttribPointer>},
    {"EnableVertexAttribArray", AfterLibraryDrawing<GlEnableVertexAttribArray>},
    {"DisableVertexAttribArray", AfterLibraryDrawing<GlDisableVertexAttribArray>},
    {"TexSubImage2D", AfterLibraryDrawing<GlTexSubImage2D>},
    {"TexImage2DBytes", AfterLibraryDrawing<GlTexImage2DBytes>},
    {nullptr, nullptr},
};

}  // namespace

void OpenGlExtTable(lua_State* L) {
  luaL_register(L, "gl", kGlExtFunctions);
}
