// The core functions of the `gl` script table: one thin native function per
// OpenGL 1.1 entry point, following the conventions of LuaGL_common.h.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "LuaGL_common.h"

namespace {

// ----- Small argument helpers -----

inline double Num(lua_State* L, int i) { return lua_tonumber(L, i); }

void RequireTable(lua_State* L, const char* fn, int i) {
  if (!IsTableArg(L, i)) GlArgError(L, fn);
}
void RequireMask(lua_State* L, const char* fn, int i) {
  if (!IsMaskArg(L, i)) GlArgError(L, fn);
}
// Reads an enumerant argument, raising fn's string-argument message for unknown text.
GLenum KnownEnum(lua_State* L, const char* fn, int i) {
  GLenum e = EnumFromArgument(L, i);
  if (e == kNoEnumName) GlStringArgError(L, fn);
  return e;
}

// Elements 1..k of a table read raw as doubles; missing ones are 0.
void ReadFirst(lua_State* L, int index, GLdouble* out, int k) {
  for (int i = 1; i <= k; ++i) {
    lua_rawgeti(L, index, i);
    out[i - 1] = lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
}
inline int TableLength(lua_State* L, int index) { return static_cast<int>(lua_objlen(L, index)); }

// Parameter vectors handed to OpenGL by pointer: at least 4 values, so no parameter
// OpenGL reads as a vector can reach past the script's data.
template <typename T>
void PadTo(std::vector<T>* v, size_t n) {
  if (v->size() < n) v->resize(n, T());
}

// ----- Client arrays -----
//
// Each pointer function keeps its array in a process-wide buffer that OpenGL reads at
// draw time. The buffer is replaced only once OpenGL holds the new one, so OpenGL never
// keeps a pointer to freed memory through a call it rejected. Before a draw reads
// arrays, the element count of every enabled array is compared with the range the draw
// uses, so a script cannot make OpenGL read past what it handed over.

enum ClientArrayKind { kColorArray, kNormalArray, kTexCoordArray, kVertexArray, kEdgeFlagArray,
                       kIndexArray, kNumClientArrays };

struct ClientArray {
  GLenum cap;
  GLenum pointer_name;
  GLenum size_name;  // 0 when the array has a fixed element size
  std::vector<GLdouble> values;
  std::vector<GLboolean> flags;  // the edge-flag array
  int size;                      // components per element

  const void* data() const {
    return cap == GL_EDGE_FLAG_ARRAY ? static_cast<const void*>(flags.data())
                                     : static_cast<const void*>(values.data());
  }
  size_t bytes() const {
    return cap == GL_EDGE_FLAG_ARRAY ? flags.size() : values.size() * sizeof(GLdouble);
  }
  size_t elements() const {
    if (cap == GL_EDGE_FLAG_ARRAY) return flags.size();
    return size > 0 ? values.size() / size : 0;
  }
};

ClientArray gArrays[kNumClientArrays] = {
    {GL_COLOR_ARRAY, GL_COLOR_ARRAY_POINTER, GL_COLOR_ARRAY_SIZE, {}, {}, 0},
    {GL_NORMAL_ARRAY, GL_NORMAL_ARRAY_POINTER, 0, {}, {}, 3},
    {GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_COORD_ARRAY_POINTER, GL_TEXTURE_COORD_ARRAY_SIZE, {}, {}, 0},
    {GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_POINTER, GL_VERTEX_ARRAY_SIZE, {}, {}, 0},
    {GL_EDGE_FLAG_ARRAY, GL_EDGE_FLAG_ARRAY_POINTER, 0, {}, {}, 1},
    {GL_INDEX_ARRAY, GL_INDEX_ARRAY_POINTER, 0, {}, {}, 1},
};

// Buffers OpenGL fills in feedback and selection mode; kept like the client arrays.
std::vector<GLfloat> gFeedbackBuffer;
std::vector<GLuint> gSelectBuffer;

// Shadow of the client-array state for ArrayElement, which runs between Begin and End
// where OpenGL answers no queries: refreshed outside Begin/End whenever a gl function
// may have changed it.
bool gArraysDirty = true;
bool gInsideBegin = false;
size_t gArrayLimit = SIZE_MAX;  // elements every enabled array holds

// False (and no query made) when OpenGL is between Begin and End: MATRIX_MODE is never
// 0 outside, and inside the query is rejected and leaves the preset.
bool OutsideBeginEnd() {
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  return mode != 0;
}

// Recomputes gArrayLimit from OpenGL's state; false when OpenGL is inside Begin/End.
bool SyncClientArrays() {
  if (!OutsideBeginEnd()) return false;
  size_t limit = SIZE_MAX;
  for (const ClientArray& a : gArrays) {
    if (!glIsEnabled(a.cap)) continue;
    void* p = nullptr;
    glGetPointerv(a.pointer_name, &p);
    size_t n = 0;
    if (p && p == a.data()) {
      n = a.elements();
      if (a.size_name) {
        GLint size = 0;
        glGetIntegerv(a.size_name, &size);
        if (size != a.size) n = 0;
      }
    }
    limit = std::min(limit, n);
  }
  // Arrays no gl function can fill must not be read either.
  if (glIsEnabled(GL_SECONDARY_COLOR_ARRAY) || glIsEnabled(GL_FOG_COORD_ARRAY)) limit = 0;
  gArrayLimit = limit;
  gArraysDirty = false;
  return true;
}

void SetPointer(ClientArrayKind kind, int size, const void* data) {
  switch (kind) {
    case kColorArray: glColorPointer(size, GL_DOUBLE, 0, data); break;
    case kNormalArray: glNormalPointer(GL_DOUBLE, 0, data); break;
    case kTexCoordArray: glTexCoordPointer(size, GL_DOUBLE, 0, data); break;
    case kVertexArray: glVertexPointer(size, GL_DOUBLE, 0, data); break;
    case kEdgeFlagArray: glEdgeFlagPointer(0, data); break;
    case kIndexArray: glIndexPointer(GL_DOUBLE, 0, data); break;
    default: break;
  }
}

bool OpenGlHolds(GLenum pointer_name, const void* data) {
  void* p = nullptr;
  glGetPointerv(pointer_name, &p);
  return p == data;
}

void InstallArray(ClientArrayKind kind, int size, std::vector<GLdouble>* values) {
  ClientArray& a = gArrays[kind];
  SetPointer(kind, size, values->data());
  if (OpenGlHolds(a.pointer_name, values->data())) {
    a.values.swap(*values);  // the previous array is freed with *values
    a.size = size;
  }
  gArraysDirty = true;
}

// Raises fn's argument message unless elements first .. first+count-1 exist in every
// enabled array. False when OpenGL is inside Begin/End (it then rejects the draw).
bool CheckDrawRange(lua_State* L, const char* fn, int64_t first, int64_t count) {
  if (!SyncClientArrays()) return false;
  if (count <= 0) return true;
  if (gArrayLimit == SIZE_MAX) return true;
  if (first < 0 || first + count > static_cast<int64_t>(gArrayLimit)) GlArgError(L, fn);
  return true;
}

// ----- Query helpers -----

int QueryCount(GLenum pname) {
  switch (pname) {
    case GL_CURRENT_COLOR: case GL_CURRENT_TEXTURE_COORDS: case GL_CURRENT_RASTER_COLOR:
    case GL_CURRENT_RASTER_TEXTURE_COORDS: case GL_CURRENT_RASTER_POSITION:
    case GL_LIGHT_MODEL_AMBIENT: case GL_FOG_COLOR: case GL_ACCUM_CLEAR_VALUE: case GL_VIEWPORT:
    case GL_SCISSOR_BOX: case GL_COLOR_CLEAR_VALUE: case GL_COLOR_WRITEMASK:
    case GL_MAP2_GRID_DOMAIN: case GL_TEXTURE_ENV_COLOR:
      return 4;
    case GL_CURRENT_NORMAL:
      return 3;
    case GL_POINT_SIZE_RANGE: case GL_POLYGON_MODE: case GL_DEPTH_RANGE: case GL_MAX_VIEWPORT_DIMS:
    case GL_MAP1_GRID_DOMAIN: case GL_MAP2_GRID_SEGMENTS:
      return 2;
    case GL_MODELVIEW_MATRIX: case GL_PROJECTION_MATRIX: case GL_TEXTURE_MATRIX:
      return 16;
    default:
      return 1;
  }
}

// Room for what glGet writes: 16 values, more for the few lists of formats.
size_t QueryBufferSize(GLenum pname) {
  GLenum count_name = 0;
  switch (pname) {
    case GL_COMPRESSED_TEXTURE_FORMATS: count_name = GL_NUM_COMPRESSED_TEXTURE_FORMATS; break;
    case GL_PROGRAM_BINARY_FORMATS: count_name = GL_NUM_PROGRAM_BINARY_FORMATS; break;
    case GL_SHADER_BINARY_FORMATS: count_name = GL_NUM_SHADER_BINARY_FORMATS; break;
    default: return 16;
  }
  GLint n = 0;
  glGetIntegerv(count_name, &n);
  return std::max<size_t>(16, n > 0 ? static_cast<size_t>(n) : 0);
}

bool IsMaskQuery(GLenum pname) {
  return pname == GL_LINE_STIPPLE_PATTERN || pname == GL_STENCIL_VALUE_MASK ||
         pname == GL_STENCIL_WRITEMASK || pname == GL_INDEX_WRITEMASK;
}

int MapComponents(GLenum target) {
  switch (target) {
    case GL_MAP1_COLOR_4: case GL_MAP2_COLOR_4: case GL_MAP1_VERTEX_4: case GL_MAP2_VERTEX_4:
    case GL_MAP1_TEXTURE_COORD_4: case GL_MAP2_TEXTURE_COORD_4:
      return 4;
    case GL_MAP1_NORMAL: case GL_MAP2_NORMAL: case GL_MAP1_VERTEX_3: case GL_MAP2_VERTEX_3:
    case GL_MAP1_TEXTURE_COORD_3: case GL_MAP2_TEXTURE_COORD_3:
      return 3;
    case GL_MAP1_TEXTURE_COORD_2: case GL_MAP2_TEXTURE_COORD_2:
      return 2;
    default:
      return 1;
  }
}

// ----- No arguments -----

int GlEnd(lua_State*) { glEnd(); gInsideBegin = false; return 0; }
int GlEndList(lua_State*) { glEndList(); return 0; }
int GlFinish(lua_State*) { glFinish(); return 0; }
int GlFlush(lua_State*) { glFlush(); return 0; }
int GlInitNames(lua_State*) { glInitNames(); return 0; }
int GlLoadIdentity(lua_State*) { glLoadIdentity(); return 0; }
int GlPopAttrib(lua_State*) { glPopAttrib(); return 0; }
int GlPopClientAttrib(lua_State*) { glPopClientAttrib(); gArraysDirty = true; return 0; }
int GlPopMatrix(lua_State*) { glPopMatrix(); return 0; }
int GlPopName(lua_State*) { glPopName(); return 0; }
int GlPushMatrix(lua_State*) { glPushMatrix(); return 0; }

// ----- Numbers only -----

int GlArrayElement(lua_State* L) {
  RequireNumbers(L, "ArrayElement", 1, 1);
  GLint i = IntArg(L, 1);
  if (gArraysDirty) {
    if (gInsideBegin || !SyncClientArrays()) gArrayLimit = 0;  // unknown state: read nothing
  }
  if (gArrayLimit != SIZE_MAX && (i < 0 || static_cast<size_t>(i) >= gArrayLimit))
    GlArgError(L, "ArrayElement");
  glArrayElement(i);
  return 0;
}
int GlCallList(lua_State* L) {
  RequireNumbers(L, "CallList", 1, 1);
  glCallList(UIntArg(L, 1));
  return 0;
}
int GlClearAccum(lua_State* L) {
  RequireNumbers(L, "ClearAccum", 1, 4);
  glClearAccum(FloatArg(L, 1), FloatArg(L, 2), FloatArg(L, 3), FloatArg(L, 4));
  return 0;
}
int GlClearColor(lua_State* L) {
  RequireNumbers(L, "ClearColor", 1, 4);
  glClearColor(FloatArg(L, 1), FloatArg(L, 2), FloatArg(L, 3), FloatArg(L, 4));
  return 0;
}
int GlClearDepth(lua_State* L) {
  RequireNumbers(L, "ClearDepth", 1, 1);
  glClearDepth(static_cast<GLdouble>(FloatArg(L, 1)));
  return 0;
}
int GlClearIndex(lua_State* L) {
  RequireNumbers(L, "ClearIndex", 1, 1);
  glClearIndex(FloatArg(L, 1));
  return 0;
}
int GlClearStencil(lua_State* L) {
  RequireNumbers(L, "ClearStencil", 1, 1);
  glClearStencil(IntArg(L, 1));
  return 0;
}
int GlDeleteLists(lua_State* L) {
  RequireNumbers(L, "DeleteLists", 1, 2);
  glDeleteLists(UIntArg(L, 1), IntArg(L, 2));
  return 0;
}
int GlDepthRange(lua_State* L) {
  RequireNumbers(L, "DepthRange", 1, 2);
  glDepthRange(static_cast<GLdouble>(FloatArg(L, 1)), static_cast<GLdouble>(FloatArg(L, 2)));
  return 0;
}
int GlFrustum(lua_State* L) {
  RequireNumbers(L, "Frustum", 1, 6);
  glFrustum(Num(L, 1), Num(L, 2), Num(L, 3), Num(L, 4), Num(L, 5), Num(L, 6));
  return 0;
}
int GlLineWidth(lua_State* L) {
  RequireNumbers(L, "LineWidth", 1, 1);
  glLineWidth(FloatArg(L, 1));
  return 0;
}
int GlListBase(lua_State* L) {
  RequireNumbers(L, "ListBase", 1, 1);
  glListBase(UIntArg(L, 1));
  return 0;
}
int GlLoadName(lua_State* L) {
  RequireNumbers(L, "LoadName", 1, 1);
  glLoadName(UIntArg(L, 1));
  return 0;
}
// These five report every bad argument with their string-argument message.
void RequireNumbersStringMessage(lua_State* L, const char* fn, int n) {
  for (int i = 1; i <= n; ++i)
    if (!IsNumberArg(L, i)) GlStringArgError(L, fn);
}
int GlOrtho(lua_State* L) {
  RequireNumbersStringMessage(L, "Ortho", 6);
  glOrtho(Num(L, 1), Num(L, 2), Num(L, 3), Num(L, 4), Num(L, 5), Num(L, 6));
  return 0;
}
int GlPassThrough(lua_State* L) {
  RequireNumbersStringMessage(L, "PassThrough", 1);
  glPassThrough(FloatArg(L, 1));
  return 0;
}
int GlPixelZoom(lua_State* L) {
  RequireNumbersStringMessage(L, "PixelZoom", 2);
  glPixelZoom(FloatArg(L, 1), FloatArg(L, 2));
  return 0;
}
int GlPointSize(lua_State* L) {
  RequireNumbersStringMessage(L, "PointSize", 1);
  glPointSize(FloatArg(L, 1));
  return 0;
}
int GlPolygonOffset(lua_State* L) {
  RequireNumbersStringMessage(L, "PolygonOffset", 2);
  glPolygonOffset(FloatArg(L, 1), FloatArg(L, 2));
  return 0;
}
int GlPushName(lua_State* L) {
  RequireNumbers(L, "PushName", 1, 1);
  glPushName(UIntArg(L, 1));
  return 0;
}
int GlRotate(lua_State* L) {
  RequireNumbers(L, "Rotate", 1, 4);
  glRotated(Num(L, 1), Num(L, 2), Num(L, 3), Num(L, 4));
  return 0;
}
int GlScale(lua_State* L) {
  RequireNumbers(L, "Scale", 1, 3);
  glScaled(Num(L, 1), Num(L, 2), Num(L, 3));
  return 0;
}
int GlScissor(lua_State* L) {
  RequireNumbers(L, "Scissor", 1, 4);
  glScissor(IntArg(L, 1), IntArg(L, 2), IntArg(L, 3), IntArg(L, 4));
  return 0;
}
int GlTranslate(lua_State* L) {
  RequireNumbers(L, "Translate", 1, 3);
  glTranslated(Num(L, 1), Num(L, 2), Num(L, 3));
  return 0;
}
int GlViewport(lua_State* L) {
  RequireNumbers(L, "Viewport", 1, 4);
  glViewport(IntArg(L, 1), IntArg(L, 2), IntArg(L, 3), IntArg(L, 4));
  return 0;
}

// ----- Enumerants only -----

#define GL_ENUM_FUNCTION_1(Name, call)             \
  int Gl##Name(lua_State* L) {                     \
    RequireTexts(L, #Name, 1, 1);                  \
    GLenum a = KnownEnum(L, #Name, 1);             \
    call(a);                                       \
    return 0;                                      \
  }
#define GL_ENUM_FUNCTION_2(Name, call)             \
  int Gl##Name(lua_State* L) {                     \
    RequireTexts(L, #Name, 1, 2);                  \
    GLenum a = EnumFromArgument(L, 1);             \
    GLenum b = EnumFromArgument(L, 2);             \
    if (a == kNoEnumName || b == kNoEnumName) GlStringArgError(L, #Name); \
    call(a, b);                                    \
    return 0;                                      \
  }

int GlBegin(lua_State* L) {
  if (!IsTextArg(L, 1)) GlArgError(L, "Begin");
  GLenum mode = KnownEnum(L, "Begin", 1);
  if (gArraysDirty && !gInsideBegin) SyncClientArrays();
  glBegin(mode);
  gInsideBegin = true;
  return 0;
}
GL_ENUM_FUNCTION_2(BlendFunc, glBlendFunc)
GL_ENUM_FUNCTION_1(Clear, glClear)
GL_ENUM_FUNCTION_2(ColorMaterial, glColorMaterial)
GL_ENUM_FUNCTION_1(CullFace, glCullFace)
GL_ENUM_FUNCTION_1(DepthFunc, glDepthFunc)
GL_ENUM_FUNCTION_1(Disable, glDisable)
GL_ENUM_FUNCTION_1(DrawBuffer, glDrawBuffer)
GL_ENUM_FUNCTION_1(Enable, glEnable)
GL_ENUM_FUNCTION_1(FrontFace, glFrontFace)
GL_ENUM_FUNCTION_2(Hint, glHint)
GL_ENUM_FUNCTION_1(LogicOp, glLogicOp)
GL_ENUM_FUNCTION_1(MatrixMode, glMatrixMode)
GL_ENUM_FUNCTION_2(PolygonMode, glPolygonMode)
GL_ENUM_FUNCTION_1(PushAttrib, glPushAttrib)
GL_ENUM_FUNCTION_1(ReadBuffer, glReadBuffer)
GL_ENUM_FUNCTION_1(ShadeModel, glShadeModel)

void DisableClientStateAndMark(GLenum a) { glDisableClientState(a); gArraysDirty = true; }
void EnableClientStateAndMark(GLenum a) { glEnableClientState(a); gArraysDirty = true; }
void PushClientAttribAndMark(GLbitfield a) { glPushClientAttrib(a); gArraysDirty = true; }
void RenderModeNoResult(GLenum a) { glRenderMode(a); }
GL_ENUM_FUNCTION_1(DisableClientState, DisableClientStateAndMark)
GL_ENUM_FUNCTION_1(EnableClientState, EnableClientStateAndMark)
GL_ENUM_FUNCTION_1(PushClientAttrib, PushClientAttribAndMark)
GL_ENUM_FUNCTION_1(RenderMode, RenderModeNoResult)

int GlStencilOp(lua_State* L) {
  RequireTexts(L, "StencilOp", 1, 3);
  GLenum a = EnumFromArgument(L, 1), b = EnumFromArgument(L, 2), c = EnumFromArgument(L, 3);
  if (a == kNoEnumName || b == kNoEnumName || c == kNoEnumName) GlStringArgError(L, "StencilOp");
  glStencilOp(a, b, c);
  return 0;
}

// ----- Enumerants with numbers -----

int GlAccum(lua_State* L) {
  RequireTexts(L, "Accum", 1, 1);
  RequireNumbers(L, "Accum", 2, 2);
  glAccum(KnownEnum(L, "Accum", 1), FloatArg(L, 2));
  return 0;
}
int GlAlphaFunc(lua_State* L) {
  RequireTexts(L, "AlphaFunc", 1, 1);
  RequireNumbers(L, "AlphaFunc", 2, 2);
  glAlphaFunc(KnownEnum(L, "AlphaFunc", 1), FloatArg(L, 2));
  return 0;
}
int GlBindTexture(lua_State* L) {
  RequireTexts(L, "BindTexture", 1, 1);
  RequireNumbers(L, "BindTexture", 2, 2);
  glBindTexture(KnownEnum(L, "BindTexture", 1), UIntArg(L, 2));
  return 0;
}
int GlCopyPixels(lua_State* L) {
  RequireNumbers(L, "CopyPixels", 1, 4);
  RequireTexts(L, "CopyPixels", 5, 5);
  GLenum type = KnownEnum(L, "CopyPixels", 5);
  glCopyPixels(IntArg(L, 1), IntArg(L, 2), IntArg(L, 3), IntArg(L, 4), type);
  return 0;
}
int GlCopyTexImage(lua_State* L) {
  const char* fn = "CopyTexImage";
  RequireNumbers(L, fn, 1, 1);
  RequireTexts(L, fn, 2, 2);
  RequireNumbers(L, fn, 3, 6);
  GLenum internalformat = KnownEnum(L, fn, 2);
  if (IsNumberArg(L, 7))
    glCopyTexImage2D(GL_TEXTURE_2D, IntArg(L, 1), internalformat, IntArg(L, 4), IntArg(L, 5), IntArg(L, 6),
                     IntArg(L, 7), IntArg(L, 3));
  else
    glCopyTexImage1D(GL_TEXTURE_1D, IntArg(L, 1), internalformat, IntArg(L, 4), IntArg(L, 5), IntArg(L, 6),
                     IntArg(L, 3));
  return 0;
}
int GlCopyTexSubImage(lua_State* L) {
  int n = lua_gettop(L);
  RequireNumbers(L, "CopyTexSubImage", 1, std::max(n, 5));
  if (n < 7)
    glCopyTexSubImage1D(GL_TEXTURE_1D, IntArg(L, 1), IntArg(L, 4), IntArg(L, 2), IntArg(L, 3), IntArg(L, 5));
  else
    glCopyTexSubImage2D(GL_TEXTURE_2D, IntArg(L, 1), IntArg(L, 4), IntArg(L, 6), IntArg(L, 2), IntArg(L, 3),
                        IntArg(L, 5), IntArg(L, 7));
  return 0;
}
int GlDrawArrays(lua_State* L) {
  RequireTexts(L, "DrawArrays", 1, 1);
  RequireNumbers(L, "DrawArrays", 2, 3);
  GLenum mode = KnownEnum(L, "DrawArrays", 1);
  GLint first = IntArg(L, 2);
  GLsizei count = IntArg(L, 3);
  if (CheckDrawRange(L, "DrawArrays", first, count)) glDrawArrays(mode, first, count);
  return 0;
}
int GlEvalMesh(lua_State* L) {
  int n = lua_gettop(L);
  if (n < 3) GlArgError(L, "EvalMesh");
  RequireTexts(L, "EvalMesh", 1, 1);
  RequireNumbers(L, "EvalMesh", 2, n);
  GLenum mode = KnownEnum(L, "EvalMesh", 1);
  if (n > 4)
    glEvalMesh2(mode, IntArg(L, 2), IntArg(L, 3), IntArg(L, 4), IntArg(L, 5));
  else
    glEvalMesh1(mode, IntArg(L, 2), IntArg(L, 3));
  return 0;
}
int GlNewList(lua_State* L) {
  RequireNumbers(L, "NewList", 1, 1);
  RequireTexts(L, "NewList", 2, 2);
  glNewList(UIntArg(L, 1), KnownEnum(L, "NewList", 2));
  return 0;
}

// ----- Parameter setters -----

// Reads a table argument as floats, padded so vector parameters stay inside it.
std::vector<GLfloat> FloatParams(lua_State* L, int index) {
  std::vector<GLfloat> v;
  ReadArray(L, index, &v);
  PadTo(&v, 4);
  return v;
}

int GlFog(lua_State* L) {
  RequireTexts(L, "Fog", 1, 1);
  bool table = IsTableArg(L, 2), number = !table && IsNumberArg(L, 2);
  if (!table && !number && !IsTextArg(L, 2)) GlArgError(L, "Fog");
  GLenum pname = KnownEnum(L, "Fog", 1);
  if (table) glFogfv(pname, FloatParams(L, 2).data());
  else if (number) glFogf(pname, FloatArg(L, 2));
  else glFogi(pname, static_cast<GLint>(EnumFromArgument(L, 2)));
  return 0;
}
int GlLight(lua_State* L) {
  RequireTexts(L, "Light", 1, 2);
  bool table = IsTableArg(L, 3);
  if (!table && !IsNumberArg(L, 3)) GlArgError(L, "Light");
  GLenum light = EnumFromArgument(L, 1), pname = EnumFromArgument(L, 2);
  if (light == kNoEnumName || pname == kNoEnumName) GlStringArgError(L, "Light");
  if (table) glLightfv(light, pname, FloatParams(L, 3).data());
  else glLightf(light, pname, FloatArg(L, 3));
  return 0;
}
int GlLightModel(lua_State* L) {
  RequireTexts(L, "LightModel", 1, 1);
  bool table = IsTableArg(L, 2);
  if (!table && !IsNumberArg(L, 2)) GlArgError(L, "LightModel");
  GLenum pname = KnownEnum(L, "LightModel", 1);
  if (table) glLightModelfv(pname, FloatParams(L, 2).data());
  else glLightModelf(pname, FloatArg(L, 2));
  return 0;
}
int GlMaterial(lua_State* L) {
  RequireTexts(L, "Material", 1, 2);
  bool table = IsTableArg(L, 3);
  if (!table && !IsNumberArg(L, 3)) GlArgError(L, "Material");
  GLenum face = EnumFromArgument(L, 1), pname = EnumFromArgument(L, 2);
  if (face == kNoEnumName || pname == kNoEnumName) GlStringArgError(L, "Material");
  if (table) glMaterialfv(face, pname, FloatParams(L, 3).data());
  else glMaterialf(face, pname, FloatArg(L, 3));
  return 0;
}
// A number, or a boolean as 1 or 0.
bool NumberOrBool(lua_State* L, const char* fn, int i, GLfloat* value) {
  if (IsNumberArg(L, i)) *value = FloatArg(L, i);
  else if (IsBoolArg(L, i)) *value = lua_toboolean(L, i) ? 1.0f : 0.0f;
  else GlArgError(L, fn);
  return true;
}
int GlPixelStore(lua_State* L) {
  RequireTexts(L, "PixelStore", 1, 1);
  GLfloat value = 0;
  NumberOrBool(L, "PixelStore", 2, &value);
  glPixelStoref(KnownEnum(L, "PixelStore", 1), value);
  return 0;
}
int GlPixelTransfer(lua_State* L) {
  RequireTexts(L, "PixelTransfer", 1, 1);
  GLfloat value = 0;
  NumberOrBool(L, "PixelTransfer", 2, &value);
  glPixelTransferf(KnownEnum(L, "PixelTransfer", 1), value);
  return 0;
}
int GlTexEnv(lua_State* L) {
  RequireTexts(L, "TexEnv", 1, 1);
  bool table = IsTableArg(L, 2), number = !table && IsNumberArg(L, 2);
  if (!table && !number && !IsTextArg(L, 2)) GlArgError(L, "TexEnv");
  GLenum pname = KnownEnum(L, "TexEnv", 1);
  if (table) glTexEnvfv(GL_TEXTURE_ENV, pname, FloatParams(L, 2).data());
  else if (number) glTexEnvf(GL_TEXTURE_ENV, pname, FloatArg(L, 2));
  else glTexEnvi(GL_TEXTURE_ENV, pname, static_cast<GLint>(EnumFromArgument(L, 2)));
  return 0;
}
int GlTexGen(lua_State* L) {
  RequireTexts(L, "TexGen", 1, 2);
  bool table = IsTableArg(L, 3);
  if (!table && !IsTextArg(L, 3)) GlArgError(L, "TexGen");
  GLenum coord = EnumFromArgument(L, 1), pname = EnumFromArgument(L, 2);
  if (coord == kNoEnumName || pname == kNoEnumName) GlStringArgError(L, "TexGen");
  if (table) {
    std::vector<GLdouble> v;
    ReadArray(L, 3, &v);
    PadTo(&v, 4);
    glTexGendv(coord, pname, v.data());
  } else {
    glTexGeni(coord, pname, static_cast<GLint>(EnumFromArgument(L, 3)));
  }
  return 0;
}
int GlTexParameter(lua_State* L) {
  RequireTexts(L, "TexParameter", 1, 2);
  bool table = IsTableArg(L, 3), number = !table && IsNumberArg(L, 3);
  if (!table && !number && !IsTextArg(L, 3)) GlArgError(L, "TexParameter");
  GLenum target = EnumFromArgument(L, 1), pname = EnumFromArgument(L, 2);
  if (target == kNoEnumName || pname == kNoEnumName) GlStringArgError(L, "TexParameter");
  if (table) glTexParameterfv(target, pname, FloatParams(L, 3).data());
  else if (number) glTexParameterf(target, pname, FloatArg(L, 3));
  else glTexParameteri(target, pname, static_cast<GLint>(EnumFromArgument(L, 3)));
  return 0;
}

// ----- Masks and booleans -----

int GlColorMask(lua_State* L) {
  for (int i = 1; i <= 4; ++i)
    if (!IsBoolArg(L, i)) GlArgError(L, "ColorMask");
  glColorMask(lua_toboolean(L, 1), lua_toboolean(L, 2), lua_toboolean(L, 3), lua_toboolean(L, 4));
  return 0;
}
int GlDepthMask(lua_State* L) {
  if (!IsBoolArg(L, 1)) GlArgError(L, "DepthMask");
  glDepthMask(lua_toboolean(L, 1));
  return 0;
}
int GlEdgeFlag(lua_State* L) {
  if (IsBoolArg(L, 1)) {
    glEdgeFlag(lua_toboolean(L, 1));
  } else if (IsTableArg(L, 1)) {
    std::vector<GLboolean> flags;
    ReadBoolArray(L, 1, &flags);
    PadTo(&flags, 1);
    glEdgeFlagv(flags.data());
  } else {
    GlArgError(L, "EdgeFlag");
  }
  return 0;
}
int GlIndexMask(lua_State* L) {
  RequireMask(L, "IndexMask", 1);
  glIndexMask(MaskFromArgument(L, 1));
  return 0;
}
int GlLineStipple(lua_State* L) {
  RequireNumbers(L, "LineStipple", 1, 1);
  RequireMask(L, "LineStipple", 2);
  glLineStipple(IntArg(L, 1), static_cast<GLushort>(MaskFromArgument(L, 2)));
  return 0;
}
int GlStencilFunc(lua_State* L) {
  RequireTexts(L, "StencilFunc", 1, 1);
  RequireNumbers(L, "StencilFunc", 2, 2);
  RequireMask(L, "StencilFunc", 3);
  glStencilFunc(KnownEnum(L, "StencilFunc", 1), IntArg(L, 2), MaskFromArgument(L, 3));
  return 0;
}
int GlStencilMask(lua_State* L) {
  RequireMask(L, "StencilMask", 1);
  glStencilMask(MaskFromArgument(L, 1));
  return 0;
}

// ----- Vertex data as numbers or one table -----

int GlColor(lua_State* L) {
  GLdouble v[4];
  if (IsTableArg(L, 1)) {
    int n = TableLength(L, 1);
    if (n == 3) {
      ReadFirst(L, 1, v, 3);
      glColor3dv(v);
    } else if (n >= 4) {
      ReadFirst(L, 1, v, 4);
      glColor4dv(v);
    }
    return 0;
  }
  int n = std::min(lua_gettop(L), 4);
  RequireNumbers(L, "Color", 1, n);
  if (n == 3) glColor3d(Num(L, 1), Num(L, 2), Num(L, 3));
  else if (n == 4) glColor4d(Num(L, 1), Num(L, 2), Num(L, 3), Num(L, 4));
  return 0;
}
int GlEvalCoord(lua_State* L) {
  GLdouble v[2];
  if (IsTableArg(L, 1)) {
    if (TableLength(L, 1) == 1) {
      ReadFirst(L, 1, v, 1);
      glEvalCoord1dv(v);
    } else {
      ReadFirst(L, 1, v, 2);
      glEvalCoord2dv(v);
    }
    return 0;
  }
  int n = std::min(lua_gettop(L), 2);
  RequireNumbers(L, "EvalCoord", 1, n);
  if (n == 1) glEvalCoord1d(Num(L, 1));
  else if (n == 2) glEvalCoord2d(Num(L, 1), Num(L, 2));
  return 0;
}
int GlEvalPoint(lua_State* L) {
  int n = std::min(lua_gettop(L), 2);
  RequireNumbers(L, "EvalPoint", 1, n);
  if (n == 1) glEvalPoint1(IntArg(L, 1));
  else glEvalPoint2(IntArg(L, 1), IntArg(L, 2));
  return 0;
}
int GlIndex(lua_State* L) {
  if (IsTableArg(L, 1)) {
    GLdouble c;
    ReadFirst(L, 1, &c, 1);
    glIndexdv(&c);
  } else if (IsNumberArg(L, 1)) {
    glIndexd(Num(L, 1));
  } else {
    GlArgError(L, "Index");
  }
  return 0;
}
int GlNormal(lua_State* L) {
  if (IsTableArg(L, 1)) {
    if (TableLength(L, 1) <= 2) GlArgError(L, "Normal");
    GLdouble v[3];
    ReadFirst(L, 1, v, 3);
    glNormal3dv(v);
    return 0;
  }
  RequireNumbers(L, "Normal", 1, 3);
  glNormal3d(Num(L, 1), Num(L, 2), Num(L, 3));
  return 0;
}
int GlRasterPos(lua_State* L) {
  GLdouble v[4];
  if (IsTableArg(L, 1)) {
    int n = TableLength(L, 1);
    if (n < 2) return 0;
    n = std::min(n, 4);
    ReadFirst(L, 1, v, n);
    if (n == 2) glRasterPos2dv(v);
    else if (n == 3) glRasterPos3dv(v);
    else glRasterPos4dv(v);
    return 0;
  }
  int n = std::min(lua_gettop(L), 4);
  RequireNumbers(L, "RasterPos", 1, n);
  if (n == 2) glRasterPos2d(Num(L, 1), Num(L, 2));
  else if (n == 3) glRasterPos3d(Num(L, 1), Num(L, 2), Num(L, 3));
  else if (n == 4) glRasterPos4d(Num(L, 1), Num(L, 2), Num(L, 3), Num(L, 4));
  return 0;
}
int GlRect(lua_State* L) {
  int ok1, ok2, ok3, ok4;  // four numbers, the common case, tested and read in one go
  double x1 = lua_tonumberx(L, 1, &ok1), y1 = lua_tonumberx(L, 2, &ok2);
  double x2 = lua_tonumberx(L, 3, &ok3), y2 = lua_tonumberx(L, 4, &ok4);
  if (ok1 && ok2 && ok3 && ok4) {
    glRectd(x1, y1, x2, y2);
    return 0;
  }
  if (IsTableArg(L, 1) && IsTableArg(L, 2)) {
    GLdouble a[2], b[2];
    ReadFirst(L, 1, a, 2);
    ReadFirst(L, 2, b, 2);
    glRectdv(a, b);
    return 0;
  }
  RequireNumbers(L, "Rect", 1, 4);
  glRectd(Num(L, 1), Num(L, 2), Num(L, 3), Num(L, 4));
  return 0;
}
int GlTexCoord(lua_State* L) {
  int n;
  GLdouble v[4];
  if (IsTableArg(L, 1)) {
    n = TableLength(L, 1);
    if (n < 1 || n > 4) return 0;
    ReadFirst(L, 1, v, n);
  } else {
    n = std::min(lua_gettop(L), 4);
    if (n == 0) GlArgError(L, "TexCoord");
    RequireNumbers(L, "TexCoord", 1, n);
    for (int i = 0; i < n; ++i) v[i] = Num(L, i + 1);
  }
  switch (n) {
    case 1: glTexCoord1dv(v); break;
    case 2: glTexCoord2dv(v); break;
    case 3: glTexCoord3dv(v); break;
    default: glTexCoord4dv(v); break;
  }
  return 0;
}
int GlVertex(lua_State* L) {
  int n = lua_gettop(L);
  GLdouble v[4];
  if (n == 2) {  // the common case, tested and read in one go
    int ok1, ok2;
    double x = lua_tonumberx(L, 1, &ok1), y = lua_tonumberx(L, 2, &ok2);
    if (ok1 && ok2) {
      glVertex2d(x, y);
      return 0;
    }
  }
  if (n == 0) GlArgError(L, "Vertex");
  if (IsTableArg(L, 1)) {
    n = TableLength(L, 1);
    if (n < 2) return 0;
    ReadFirst(L, 1, v, std::min(n, 4));
  } else {
    if (n < 2) GlArgError(L, "Vertex");
    RequireNumbers(L, "Vertex", 1, n);
    for (int i = 0; i < std::min(n, 4); ++i) v[i] = Num(L, i + 1);
  }
  if (n == 2) glVertex2dv(v);
  else if (n == 3) glVertex3dv(v);
  else glVertex4dv(v);
  return 0;
}

// ----- Tables consumed at once -----

int GlBitmap(lua_State* L) {
  RequireNumbers(L, "Bitmap", 1, 4);
  RequireTable(L, "Bitmap", 5);
  int width = 0;
  std::vector<GLubyte> bits;
  int rows = ReadRows(L, 5, &width, &bits);
  if (rows < 0) {
    // Not a table of rows: OpenGL rejects the negative height without reading.
    glBitmap(0, rows, FloatArg(L, 1), FloatArg(L, 2), FloatArg(L, 3), FloatArg(L, 4), nullptr);
    return 0;
  }
  PadTo(&bits, StoredImageBytes(false, width, rows, 1, 1, 1));
  glBitmap(width, rows, FloatArg(L, 1), FloatArg(L, 2), FloatArg(L, 3), FloatArg(L, 4), bits.data());
  return 0;
}
int GlCallLists(lua_State* L) {
  RequireTable(L, "CallLists", 1);
  std::vector<GLfloat> lists;
  int n = ReadArray(L, 1, &lists);
  glCallLists(n, GL_FLOAT, lists.data());
  return 0;
}
int GlClipPlane(lua_State* L) {
  RequireTexts(L, "ClipPlane", 1, 1);
  RequireTable(L, "ClipPlane", 2);
  GLenum plane = KnownEnum(L, "ClipPlane", 1);
  GLdouble eq[4];
  ReadFirst(L, 2, eq, 4);
  glClipPlane(plane, eq);
  return 0;
}
int GlDeleteTextures(lua_State* L) {
  RequireTable(L, "DeleteTextures", 1);
  std::vector<GLuint> names;
  int n = ReadArray(L, 1, &names);
  glDeleteTextures(n, names.data());
  return 0;
}
int GlDrawElements(lua_State* L) {
  RequireTexts(L, "DrawElements", 1, 1);
  RequireTable(L, "DrawElements", 2);
  GLenum mode = KnownEnum(L, "DrawElements", 1);
  std::vector<GLushort> indices;
  int n = ReadArray(L, 2, &indices);
  int64_t highest = n > 0 ? *std::max_element(indices.begin(), indices.end()) : 0;
  if (CheckDrawRange(L, "DrawElements", 0, n > 0 ? highest + 1 : 0))
    glDrawElements(mode, n, GL_UNSIGNED_SHORT, indices.data());
  return 0;
}
int GlDrawPixels(lua_State* L) {
  RequireNumbers(L, "DrawPixels", 1, 2);
  RequireTexts(L, "DrawPixels", 3, 3);
  RequireTable(L, "DrawPixels", 4);
  GLenum format = KnownEnum(L, "DrawPixels", 3);
  GLsizei width = IntArg(L, 1), height = IntArg(L, 2);
  std::vector<GLfloat> pixels;
  ReadArray(L, 4, &pixels);
  // Up to four float components per pixel; missing values are 0.
  PadTo(&pixels, StoredImageBytes(false, width, height, 1, 128, 4) / sizeof(GLfloat) + 1);
  glDrawPixels(width, height, format, GL_FLOAT, pixels.data());
  return 0;
}
int GlLoadMatrix(lua_State* L) {
  RequireTable(L, "LoadMatrix", 1);
  if (TableLength(L, 1) < 16) GlArgError(L, "LoadMatrix");
  GLdouble m[16];
  ReadFirst(L, 1, m, 16);
  glLoadMatrixd(m);
  return 0;
}
int GlMultMatrix(lua_State* L) {
  RequireTable(L, "MultMatrix", 1);
  if (TableLength(L, 1) < 16) GlArgError(L, "MultMatrix");
  GLdouble m[16];
  ReadFirst(L, 1, m, 16);
  glMultMatrixd(m);
  return 0;
}
int GlMap(lua_State* L) {
  RequireTexts(L, "Map", 1, 1);
  if (lua_gettop(L) > 5) {
    RequireNumbers(L, "Map", 2, 5);
    RequireTable(L, "Map", 6);
    GLenum target = KnownEnum(L, "Map", 1);
    int k = MapComponents(target);
    int w = 0;
    std::vector<GLdouble> points;
    int r = ReadRows(L, 6, &w, &points);
    glMap2d(target, Num(L, 2), Num(L, 3), k, w / k, Num(L, 4), Num(L, 5), (w / k) * k, r,
            points.data());
  } else {
    RequireNumbers(L, "Map", 2, 3);
    RequireTable(L, "Map", 4);
    GLenum target = KnownEnum(L, "Map", 1);
    int k = MapComponents(target);
    std::vector<GLdouble> points;
    int n = ReadArray(L, 4, &points);
    glMap1d(target, Num(L, 2), Num(L, 3), k, n / k, points.data());
  }
  return 0;
}
int GlMapGrid(lua_State* L) {
  int n = lua_gettop(L);
  RequireNumbers(L, "MapGrid", 1, 3);
  if (n > 5) {
    RequireNumbers(L, "MapGrid", 4, 6);
    glMapGrid2d(IntArg(L, 1), Num(L, 2), Num(L, 3), IntArg(L, 4), Num(L, 5), Num(L, 6));
  } else {
    glMapGrid1d(IntArg(L, 1), Num(L, 2), Num(L, 3));
  }
  return 0;
}
int GlPixelMap(lua_State* L) {
  RequireTexts(L, "PixelMap", 1, 1);
  RequireTable(L, "PixelMap", 2);
  GLenum map = KnownEnum(L, "PixelMap", 1);
  std::vector<GLfloat> values;
  int n = ReadArray(L, 2, &values);
  glPixelMapfv(map, n, values.data());
  return 0;
}
int GlPolygonStipple(lua_State* L) {
  RequireTable(L, "PolygonStipple", 1);
  int width = 0;
  std::vector<GLubyte> bytes;
  int rows = ReadRows(L, 1, &width, &bytes);
  if (rows < 0) GlArgError(L, "PolygonStipple");
  if (rows != 32 && width != 32) return 0;
  PadTo(&bytes, std::max<size_t>(128, StoredImageBytes(false, 32, 32, 1, 1, 1)));
  glPolygonStipple(bytes.data());
  return 0;
}
int GlPrioritizeTextures(lua_State* L) {
  RequireTable(L, "PrioritizeTextures", 1);
  RequireTable(L, "PrioritizeTextures", 2);
  std::vector<GLuint> names;
  std::vector<GLfloat> priorities;
  int n = std::min(ReadArray(L, 1, &names), ReadArray(L, 2, &priorities));
  glPrioritizeTextures(n, names.data(), priorities.data());
  return 0;
}

// ----- Client arrays -----

// ColorPointer, TexCoordPointer, VertexPointer: a flat table with a size, or rows.
int SizedPointer(lua_State* L, const char* fn, ClientArrayKind kind) {
  RequireTable(L, fn, 1);
  std::vector<GLdouble> values;
  int size = 0;
  if (IsNumberArg(L, 2)) {
    ReadArray(L, 1, &values);
    size = IntArg(L, 2);
  } else if (ReadRows(L, 1, &size, &values) < 0) {
    GlArgError(L, fn);
  }
  InstallArray(kind, size, &values);
  return 0;
}
int GlColorPointer(lua_State* L) { return SizedPointer(L, "ColorPointer", kColorArray); }
int GlTexCoordPointer(lua_State* L) { return SizedPointer(L, "TexCoordPointer", kTexCoordArray); }
int GlVertexPointer(lua_State* L) { return SizedPointer(L, "VertexPointer", kVertexArray); }
int GlNormalPointer(lua_State* L) {
  RequireTable(L, "NormalPointer", 1);
  std::vector<GLdouble> values;
  int row_length;
  if (ReadRows(L, 1, &row_length, &values) < 0) ReadArray(L, 1, &values);
  InstallArray(kNormalArray, 3, &values);
  return 0;
}
int GlIndexPointer(lua_State* L) {
  RequireTable(L, "IndexPointer", 1);
  std::vector<GLdouble> values;
  ReadArray(L, 1, &values);
  InstallArray(kIndexArray, 1, &values);
  return 0;
}
int GlEdgeFlagPointer(lua_State* L) {
  RequireTable(L, "EdgeFlagPointer", 1);
  std::vector<GLboolean> flags;
  ReadBoolArray(L, 1, &flags);
  ClientArray& a = gArrays[kEdgeFlagArray];
  glEdgeFlagPointer(0, flags.data());
  if (OpenGlHolds(a.pointer_name, flags.data())) a.flags.swap(flags);
  gArraysDirty = true;
  return 0;
}

// ----- Generators and tests -----

int GlAreTexturesResident(lua_State* L) {
  RequireTable(L, "AreTexturesResident", 1);
  std::vector<GLuint> names;
  int n = ReadArray(L, 1, &names);
  std::vector<GLboolean> resident(n, GL_FALSE);
  if (glAreTexturesResident(n, names.data(), resident.data())) std::fill(resident.begin(), resident.end(), 1);
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) SetArrayEntry(L, i + 1, resident[i] ? 1 : 0);
  return 1;
}
int GlGenLists(lua_State* L) {
  RequireNumbers(L, "GenLists", 1, 1);
  lua_pushnumber(L, glGenLists(IntArg(L, 1)));
  return 1;
}
int GlGenTextures(lua_State* L) {
  RequireNumbers(L, "GenTextures", 1, 1);
  GLsizei n = IntArg(L, 1);
  std::vector<GLuint> names(std::max(n, 0));
  glGenTextures(n, names.data());
  PushArray(L, names.data(), static_cast<int>(names.size()));
  return 1;
}
int GlIsEnabled(lua_State* L) {
  RequireTexts(L, "IsEnabled", 1, 1);
  lua_pushboolean(L, glIsEnabled(KnownEnum(L, "IsEnabled", 1)));
  return 1;
}
int GlIsList(lua_State* L) {
  RequireNumbers(L, "IsList", 1, 1);
  lua_pushboolean(L, glIsList(UIntArg(L, 1)));
  return 1;
}
int GlIsTexture(lua_State* L) {
  RequireNumbers(L, "IsTexture", 1, 1);
  lua_pushboolean(L, glIsTexture(UIntArg(L, 1)));
  return 1;
}

// ----- Queries -----

int GlGet(lua_State* L) {
  RequireTexts(L, "Get", 1, 1);
  GLenum pname = KnownEnum(L, "Get", 1);
  if (IsMaskQuery(pname)) {
    GLint mask = 0;
    glGetIntegerv(pname, &mask);
    lua_pushstring(L, BinaryStringFromMask(static_cast<uint32_t>(mask)));
    return 1;
  }
  std::vector<GLdouble> values(QueryBufferSize(pname), 0.0);
  values[0] = 1234;
  glGetDoublev(pname, values.data());
  int count = QueryCount(pname);
  for (int i = 0; i < count; ++i) lua_pushnumber(L, values[i]);
  return count;
}
int GlGetArray(lua_State* L) {
  RequireTexts(L, "GetArray", 1, 1);
  GLenum pname = KnownEnum(L, "GetArray", 1);
  std::vector<GLdouble> values(QueryBufferSize(pname), 0.0);
  glGetDoublev(pname, values.data());
  PushArray(L, values.data(), QueryCount(pname));
  return 1;
}
int GlGetConst(lua_State* L) {
  RequireTexts(L, "GetConst", 1, 1);
  GLenum pname = KnownEnum(L, "GetConst", 1);
  std::vector<GLint> values(QueryBufferSize(pname), 0);
  glGetIntegerv(pname, values.data());
  int count = QueryCount(pname);
  for (int i = 0; i < count; ++i) lua_pushstring(L, EnumName(static_cast<GLenum>(values[i])));
  return count;
}
int GlGetClipPlane(lua_State* L) {
  RequireTexts(L, "GetClipPlane", 1, 1);
  GLenum plane = KnownEnum(L, "GetClipPlane", 1);
  GLdouble eq[4] = {0, 0, 0, 0};
  glGetClipPlane(plane, eq);
  PushArray(L, eq, 4);
  return 1;
}
int GlGetError(lua_State* L) {
  GLenum error = glGetError();
  lua_pushstring(L, error == GL_NO_ERROR ? "NO_ERROR" : EnumName(error));
  return 1;
}
int GlGetLight(lua_State* L) {
  RequireTexts(L, "GetLight", 1, 2);
  GLenum light = EnumFromArgument(L, 1), pname = EnumFromArgument(L, 2);
  if (light == kNoEnumName || pname == kNoEnumName) GlStringArgError(L, "GetLight");
  GLfloat v[16] = {0};
  glGetLightfv(light, pname, v);
  int n = 1;
  if (pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR || pname == GL_POSITION) n = 4;
  else if (pname == GL_SPOT_DIRECTION) n = 3;
  PushArray(L, v, n);
  return 1;
}
int GlGetMaterial(lua_State* L) {
  RequireTexts(L, "GetMaterial", 1, 2);
  GLenum face = EnumFromArgument(L, 1), pname = EnumFromArgument(L, 2);
  if (face == kNoEnumName || pname == kNoEnumName) GlStringArgError(L, "GetMaterial");
  GLfloat v[16] = {0};
  glGetMaterialfv(face, pname, v);
  int n = 1;
  if (pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR || pname == GL_EMISSION) n = 4;
  else if (pname == GL_COLOR_INDEXES) n = 3;
  PushArray(L, v, n);
  return 1;
}
int GlGetMap(lua_State* L) {
  RequireTexts(L, "GetMap", 1, 2);
  GLenum target = EnumFromArgument(L, 1), query = EnumFromArgument(L, 2);
  if (target == kNoEnumName || query == kNoEnumName) GlStringArgError(L, "GetMap");
  GLint order[2] = {1, 1};
  glGetMapiv(target, GL_ORDER, order);
  int64_t count = static_cast<int64_t>(std::max(order[0], 0)) * std::max(order[1], 0) *
                  MapComponents(target);
  std::vector<GLdouble> values(std::max<int64_t>(count, 4), 0.0);
  glGetMapdv(target, query, values.data());
  PushArray(L, values.data(), static_cast<int>(count));
  return 1;
}
int GlGetPixelMap(lua_State* L) {
  RequireTexts(L, "GetPixelMap", 1, 1);
  GLenum map = KnownEnum(L, "GetPixelMap", 1);
  GLenum size_name;
  switch (map) {
    case GL_PIXEL_MAP_I_TO_I: size_name = GL_PIXEL_MAP_I_TO_I_SIZE; break;
    case GL_PIXEL_MAP_S_TO_S: size_name = GL_PIXEL_MAP_S_TO_S_SIZE; break;
    case GL_PIXEL_MAP_I_TO_R: size_name = GL_PIXEL_MAP_I_TO_R_SIZE; break;
    case GL_PIXEL_MAP_I_TO_G: size_name = GL_PIXEL_MAP_I_TO_G_SIZE; break;
    case GL_PIXEL_MAP_I_TO_B: size_name = GL_PIXEL_MAP_I_TO_B_SIZE; break;
    case GL_PIXEL_MAP_I_TO_A: size_name = GL_PIXEL_MAP_I_TO_A_SIZE; break;
    case GL_PIXEL_MAP_G_TO_G: size_name = GL_PIXEL_MAP_G_TO_G_SIZE; break;
    case GL_PIXEL_MAP_B_TO_B: size_name = GL_PIXEL_MAP_B_TO_B_SIZE; break;
    case GL_PIXEL_MAP_A_TO_A: size_name = GL_PIXEL_MAP_A_TO_A_SIZE; break;
    default: size_name = GL_PIXEL_MAP_R_TO_R_SIZE; break;
  }
  GLint size = 0;
  glGetIntegerv(size_name, &size);
  size = std::max(size, 0);
  std::vector<GLfloat> values(std::max(size, 1), 0.0f);
  glGetPixelMapfv(map, values.data());
  PushArray(L, values.data(), size);
  return 1;
}
// Bytes behind one of the buffers this binding handed OpenGL, or 0 for any other pointer.
size_t OwnBufferBytes(const void* p) {
  for (const ClientArray& a : gArrays)
    if (p == a.data()) return a.bytes();
  if (p == gFeedbackBuffer.data()) return gFeedbackBuffer.size() * sizeof(GLfloat);
  if (p == gSelectBuffer.data()) return gSelectBuffer.size() * sizeof(GLuint);
  return 0;
}
int GlGetPointer(lua_State* L) {
  RequireTexts(L, "GetPointer", 1, 1);
  RequireNumbers(L, "GetPointer", 2, 2);
  GLenum pname = KnownEnum(L, "GetPointer", 1);
  int64_t n = std::max<int64_t>(IntArg(L, 2), 0);
  void* p = nullptr;
  glGetPointerv(pname, &p);
  if (!p) return 0;
  // Never read past what was handed over, whatever the script asks for.
  bool bytes = pname == GL_EDGE_FLAG_ARRAY_POINTER;
  int64_t available = static_cast<int64_t>(OwnBufferBytes(p) / (bytes ? 1 : sizeof(GLdouble)));
  n = std::min(n, available);
  if (bytes) PushArray(L, static_cast<const GLubyte*>(p), static_cast<int>(n));
  else PushArray(L, static_cast<const GLdouble*>(p), static_cast<int>(n));
  return 1;
}
int GlGetPolygonStipple(lua_State* L) {
  std::vector<GLubyte> mask(std::max<size_t>(1024, StoredImageBytes(true, 32, 32, 1, 1, 1)), 0);
  glGetPolygonStipple(mask.data());
  PushArray(L, mask.data(), 1024);
  return 1;
}
int GlGetString(lua_State* L) {
  RequireTexts(L, "GetString", 1, 1);
  const GLubyte* s = glGetString(KnownEnum(L, "GetString", 1));
  lua_pushstring(L, reinterpret_cast<const char*>(s));
  return 1;
}
int GlGetTexEnv(lua_State* L) {
  RequireTexts(L, "GetTexEnv", 1, 1);
  GLenum pname = EnumFromArgument(L, 1);
  if (pname == GL_TEXTURE_ENV_MODE) {
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, pname, &mode);
    lua_pushstring(L, EnumName(static_cast<GLenum>(mode)));
  } else if (pname == GL_TEXTURE_ENV_COLOR) {
    GLfloat color[4] = {0, 0, 0, 0};
    glGetTexEnvfv(GL_TEXTURE_ENV, pname, color);
    PushArray(L, color, 4);
  } else {
    GlStringArgError(L, "GetTexEnv");
  }
  return 1;
}
int GlGetTexGen(lua_State* L) {
  RequireTexts(L, "GetTexGen", 1, 2);
  GLenum coord = EnumFromArgument(L, 1), pname = EnumFromArgument(L, 2);
  if (coord == kNoEnumName || pname == kNoEnumName) GlStringArgError(L, "GetTexGen");
  if (pname == GL_TEXTURE_GEN_MODE) {
    GLint mode = 0;
    glGetTexGeniv(coord, pname, &mode);
    lua_pushstring(L, EnumName(static_cast<GLenum>(mode)));
  } else {
    GLdouble v[16] = {0};
    glGetTexGendv(coord, pname, v);
    PushArray(L, v, 4);
  }
  return 1;
}
int GlGetTexImage(lua_State* L) {
  RequireTexts(L, "GetTexImage", 1, 1);
  RequireNumbers(L, "GetTexImage", 2, 2);
  RequireTexts(L, "GetTexImage", 3, 3);
  GLenum target = EnumFromArgument(L, 1), format = EnumFromArgument(L, 3);
  if (target == kNoEnumName || format == kNoEnumName) GlStringArgError(L, "GetTexImage");
  int components;
  switch (format) {
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: components = 1; break;
    case GL_LUMINANCE_ALPHA: components = 2; break;
    case GL_RGB: components = 3; break;
    case GL_RGBA: components = 4; break;
    default: GlStringArgError(L, "GetTexImage");
  }
  GLint level = IntArg(L, 2);
  GLint width = 0, height = 0, depth = 1;
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &height);
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_DEPTH, &depth);
  width = std::max(width, 0);
  height = std::max(height, 0);
  size_t count = static_cast<size_t>(width) * height * components;
  std::vector<GLfloat> pixels(
      std::max(count, StoredImageBytes(true, width, height, std::max(depth, 1), components * 32, 4) /
                          sizeof(GLfloat) + 1),
      0.0f);
  glGetTexImage(target, level, format, GL_FLOAT, pixels.data());
  PushArray(L, pixels.data(), static_cast<int>(count));
  return 1;
}
int GlGetTexLevelParameter(lua_State* L) {
  RequireTexts(L, "GetTexLevelParameter", 1, 1);
  RequireNumbers(L, "GetTexLevelParameter", 2, 2);
  RequireTexts(L, "GetTexLevelParameter", 3, 3);
  // Unknown names reach OpenGL as the no-name marker, which it rejects.
  GLfloat v[16] = {0};
  glGetTexLevelParameterfv(EnumFromArgument(L, 1), IntArg(L, 2), EnumFromArgument(L, 3), v);
  lua_pushnumber(L, v[0]);
  return 1;
}
int GlGetTexParameter(lua_State* L) {
  RequireTexts(L, "GetTexParameter", 1, 2);
  GLenum target = EnumFromArgument(L, 1), pname = EnumFromArgument(L, 2);
  if (pname == GL_TEXTURE_BORDER_COLOR) {
    GLfloat v[16] = {0};
    glGetTexParameterfv(target, pname, v);
    PushArray(L, v, 4);
  } else if (pname == GL_TEXTURE_PRIORITY) {
    GLfloat v[16] = {0};
    glGetTexParameterfv(target, pname, v);
    lua_pushnumber(L, v[0]);
  } else {
    GLint v[16] = {0};
    glGetTexParameteriv(target, pname, v);
    lua_pushstring(L, EnumName(static_cast<GLenum>(v[0])));
  }
  return 1;
}

// ----- Selection, feedback and pixel reads -----

int GlFeedbackBuffer(lua_State* L) {
  RequireNumbers(L, "FeedbackBuffer", 1, 1);
  RequireTexts(L, "FeedbackBuffer", 2, 2);
  GLenum type = KnownEnum(L, "FeedbackBuffer", 2);
  GLsizei size = IntArg(L, 1);
  std::vector<GLfloat> buffer(std::max(size, 0), 0.0f);
  glFeedbackBuffer(size, type, buffer.data());
  // OpenGL writes into the buffer later; keep it for as long as OpenGL holds it.
  if (OpenGlHolds(GL_FEEDBACK_BUFFER_POINTER, buffer.data())) gFeedbackBuffer.swap(buffer);
  return 0;
}
int GlSelectBuffer(lua_State* L) {
  RequireNumbers(L, "SelectBuffer", 1, 1);
  GLsizei size = IntArg(L, 1);
  std::vector<GLuint> buffer(std::max(size, 0), 0);
  glSelectBuffer(size, buffer.data());
  PushArray(L, buffer.data(), static_cast<int>(buffer.size()));
  if (OpenGlHolds(GL_SELECTION_BUFFER_POINTER, buffer.data())) gSelectBuffer.swap(buffer);
  return 1;
}
int GlReadPixels(lua_State* L) {
  RequireNumbers(L, "ReadPixels", 1, 4);
  RequireTexts(L, "ReadPixels", 5, 5);
  RequireTable(L, "ReadPixels", 6);
  GLenum format = KnownEnum(L, "ReadPixels", 5);
  GLsizei width = IntArg(L, 3), height = IntArg(L, 4);
  size_t floats = std::max(SaturatedSize(4.0 * width * height),
                           StoredImageBytes(true, width, height, 1, 128, 4) / sizeof(GLfloat) + 1);
  std::vector<GLfloat> pixels(floats, 0.0f);
  glReadPixels(IntArg(L, 1), IntArg(L, 2), width, height, format, GL_FLOAT, pixels.data());
  return 0;
}

}  // namespace

const luaL_Reg kGlFunctionsFirst[] = {
    {"AlphaFunc", GlAlphaFunc},
    {"BindTexture", GlBindTexture},
    {"BlendFunc", GlBlendFunc},
    {"Clear", GlClear},
    {"ClearColor", GlClearColor},
    {"ClearDepth", GlClearDepth},
    {"ClearStencil", GlClearStencil},
    {"ColorPointer", GlColorPointer},
    {"CullFace", GlCullFace},
    {"DepthFunc", GlDepthFunc},
    {"DepthMask", GlDepthMask},
    {"DepthRange", GlDepthRange},
    {"Disable", GlDisable},
    {"DisableClientState", GlDisableClientState},
    {"DrawArrays", GlDrawArrays},
    {"DrawElements", GlDrawElements},
    {"Enable", GlEnable},
    {"EnableClientState", GlEnableClientState},
    {"Finish", GlFinish},
    {"Flush", GlFlush},
    {"Fog", GlFog},
    {"FrontFace", GlFrontFace},
    {"Frustum", GlFrustum},
    {"GenTextures", GlGenTextures},
    {"Get", GlGet},
    {"GetClipPlane", GlGetClipPlane},
    {"GetError", GlGetError},
    {"GetLight", GlGetLight},
    {"GetMaterial", GlGetMaterial},
    {"GetPointer", GlGetPointer},
    {"GetString", GlGetString},
    {"GetTexEnv", GlGetTexEnv},
    {"GetTexParameter", GlGetTexParameter},
    {"Hint", GlHint},
    {"IsEnabled", GlIsEnabled},
    {"IsTexture", GlIsTexture},
    {"Light", GlLight},
    {"LightModel", GlLightModel},
    {"LineWidth", GlLineWidth},
    {"LoadIdentity", GlLoadIdentity},
    {"LoadMatrix", GlLoadMatrix},
    {"LogicOp", GlLogicOp},
    {"Material", GlMaterial},
    {"MatrixMode", GlMatrixMode},
    {"MultMatrix", GlMultMatrix},
    {"Normal", GlNormal},
    {"NormalPointer", GlNormalPointer},
    {"Ortho", GlOrtho},
    {"PointSize", GlPointSize},
    {"PolygonOffset", GlPolygonOffset},
    {"PopMatrix", GlPopMatrix},
    {"ReadPixels", GlReadPixels},
    {"Rotate", GlRotate},
    {"Scale", GlScale},
    {"Scissor", GlScissor},
    {"ShadeModel", GlShadeModel},
    {"StencilFunc", GlStencilFunc},
    {"StencilMask", GlStencilMask},
    {"StencilOp", GlStencilOp},
    {"TexCoordPointer", GlTexCoordPointer},
    {"TexEnv", GlTexEnv},
    {"Translate", GlTranslate},
    {"VertexPointer", GlVertexPointer},
    {"Viewport", GlViewport},
    {"ClipPlane", GlClipPlane},
    {"DeleteTextures", GlDeleteTextures},
    {"PushMatrix", GlPushMatrix},
    {nullptr, nullptr},
};

const luaL_Reg kGlFunctionsSecond[] = {
    {"Accum", GlAccum},
    {"AreTexturesResident", GlAreTexturesResident},
    {"ArrayElement", GlArrayElement},
    {"Begin", GlBegin},
    {"Bitmap", GlBitmap},
    {"CallList", GlCallList},
    {"CallLists", GlCallLists},
    {"ClearAccum", GlClearAccum},
    {"ClearIndex", GlClearIndex},
    {"Color", GlColor},
    {"ColorMaterial", GlColorMaterial},
    {"CopyPixels", GlCopyPixels},
    {"DeleteLists", GlDeleteLists},
    {"DrawBuffer", GlDrawBuffer},
    {"DrawPixels", GlDrawPixels},
    {"EdgeFlag", GlEdgeFlag},
    {"EdgeFlagPointer", GlEdgeFlagPointer},
    {"End", GlEnd},
    {"EndList", GlEndList},
    {"EvalCoord", GlEvalCoord},
    {"EvalMesh", GlEvalMesh},
    {"EvalPoint", GlEvalPoint},
    {"FeedbackBuffer", GlFeedbackBuffer},
    {"GenLists", GlGenLists},
    {"GetArray", GlGetArray},
    {"GetConst", GlGetConst},
    {"GetMap", GlGetMap},
    {"GetPixelMap", GlGetPixelMap},
    {"GetPolygonStipple", GlGetPolygonStipple},
    {"GetTexGen", GlGetTexGen},
    {"GetTexImage", GlGetTexImage},
    {"GetTexLevelParameter", GlGetTexLevelParameter},
    {"Index", GlIndex},
    {"IndexMask", GlIndexMask},
    {"IndexPointer", GlIndexPointer},
    {"InitNames", GlInitNames},
    {"IsList", GlIsList},
    {"LineStipple", GlLineStipple},
    {"ListBase", GlListBase},
    {"LoadName", GlLoadName},
    {"Map", GlMap},
    {"MapGrid", GlMapGrid},
    {"NewList", GlNewList},
    {"PassThrough", GlPassThrough},
    {"PixelMap", GlPixelMap},
    {"PixelTransfer", GlPixelTransfer},
    {"PixelZoom", GlPixelZoom},
    {"PolygonMode", GlPolygonMode},
    {"PolygonStipple", GlPolygonStipple},
    {"PopAttrib", GlPopAttrib},
    {"PopClientAttrib", GlPopClientAttrib},
    {"PopName", GlPopName},
    {"PrioritizeTextures", GlPrioritizeTextures},
    {"PushClientAttrib", GlPushClientAttrib},
    {"PushName", GlPushName},
    {"RasterPos", GlRasterPos},
    {"ReadBuffer", GlReadBuffer},
    {"Rect", GlRect},
    {"RenderMode", GlRenderMode},
    {"SelectBuffer", GlSelectBuffer},
    {"TexCoord", GlTexCoord},
    {"TexGen", GlTexGen},
    {"Vertex", GlVertex},
    {"ColorMask", GlColorMask},
    {"CopyTexImage", GlCopyTexImage},
    {"CopyTexSubImage", GlCopyTexSubImage},
    {"PixelStore", GlPixelStore},
    {"PushAttrib", GlPushAttrib},
    {"TexParameter", GlTexParameter},
    {nullptr, nullptr},
};
