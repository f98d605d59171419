// The core functions of the `gl` script table: one thin native function per
// OpenGL 1.1 entry point, following the conventions of LuaGL_common.h.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "LuaGL_common.h"
#include "core_glutil.h"

namespace {

// ----- Small argument helpers -----

inline double Num(lua_State* L, int i) { return lua_tonumber(L, i); }


// Elements 1..k of a table read raw as doubles; missing ones are 0.
void ReadFirst(lua_State* L, int index, GLdouble* out, int k) {
  // The read is raw, so a table's __index metamethod is never consulted, and lua_tonumber turns
  // any non-numeric entry into 0 as well. Each value is popped at once, which leaves the stack as
  // it was. Callers pass positive stack slots, so the pushed value never shifts what `index`
  // refers to.
  for (int i = 1; i <= k; ++i) {
    lua_rawgeti(L, index, i);
    out[i - 1] = lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
}
// lua_objlen gives the table's border length, so a table with holes may report either side of a
// hole. The result is narrowed to int for the counting code below.
inline int TableLength(lua_State* L, int index) { return static_cast<int>(lua_objlen(L, index)); }

// Parameter vectors handed to OpenGL by pointer: at least 4 values, so no parameter
// OpenGL reads as a vector can reach past the script's data.
template <typename T>
void PadTo(std::vector<T>* v, size_t n) {
  // The vector only grows; it never shrinks. For example, a fog colour given as {1, 0.5, 0}
  // becomes {1, 0.5, 0, 0}, so OpenGL's four-value read stays inside the vector.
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
                       // The order of these kinds is also the order of gArrays and of
                       // kBufferBindings in SyncClientArrays, which index by it.
                       kIndexArray, kNumClientArrays };

// One client array kept for OpenGL: the enable cap, the names used to ask OpenGL where its pointer
// is and how many components it has, and the storage OpenGL was handed.
struct ClientArray {
  // Used both for glIsEnabled and to pick between the flag storage and the double storage.
  GLenum cap;
  GLenum pointer_name;
  GLenum size_name;  // 0 when the array has a fixed element size
  std::vector<GLdouble> values;
  std::vector<GLboolean> flags;  // the edge-flag array
  // Set only when OpenGL accepts a new pointer (InstallArray). It stays 0 for colour,
  // texture-coordinate and vertex until then, which makes elements() report 0.
  int size;                      // components per element

  // SyncClientArrays and OwnBufferBytes compare this address with what OpenGL reports, to tell
  // whether OpenGL still reads this binding's buffer.
  const void* data() const {
    return cap == GL_EDGE_FLAG_ARRAY ? static_cast<const void*>(flags.data())
                                     : static_cast<const void*>(values.data());
  }
  // Edge flags are single bytes, so their count is already a byte count. All other arrays hold
  // doubles.
  size_t bytes() const {
    return cap == GL_EDGE_FLAG_ARRAY ? flags.size() : values.size() * sizeof(GLdouble);
  }
  // Whole elements only. For example, 10 doubles with size 3 give 3 elements, and the tenth value
  // is never counted. A size of 0 gives 0 rather than dividing by zero.
  size_t elements() const {
    if (cap == GL_EDGE_FLAG_ARRAY) return flags.size();
    return size > 0 ? values.size() / size : 0;
  }
};

// Indexed by ClientArrayKind. Normal, edge-flag and index arrays have a fixed size here because
// their pointer functions take no size.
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
// Kept alive after glSelectBuffer so OpenGL's pointer stays valid. OwnBufferBytes also bounds
// reads of it.
std::vector<GLuint> gSelectBuffer;

// Elements every enabled array holds, as OpenGL's state said when gGlArraysKnown was
// last set. ArrayElement runs between Begin and End, where OpenGL answers no queries: it
// relies on what was found before (by gl.Begin if nothing was known), which stays true
// until a function that may change the arrays runs (GlArgs forgets it then) or the
// frame ends.
size_t gArrayLimit = 0;

// ----- Generic attribute arrays -----
//
// An attribute array comes from client memory (a table handed to gl.VertexAttribPointer,
// kept like the client arrays above) or from a buffer object at an offset. Either way a draw
// may read only the elements that exist: those of the kept table, or those that fit between
// the offset and the end of the buffer as OpenGL holds it at draw time.

const GLuint kMaxAttribArrays = 32;
// The float copy of a table handed to gl.VertexAttribPointer for one attribute index, kept while
// OpenGL points at it.
struct AttribArray {
  std::vector<GLfloat> values;
  // Components per element. It stays 0 until OpenGL accepts a table for this index.
  int size = 0;
};
// Only indices below kMaxAttribArrays can hold table data. Larger enabled indices that read client
// memory count as having no elements.
AttribArray gAttribArrays[kMaxAttribArrays];
// While this is false, SyncClientArrays skips the attribute queries entirely.
bool gAttribArraysUsed = false;  // set by the attribute functions; until then none is enabled

// Bytes per component of an attribute type. A 0 makes AttribArrayElements report no readable
// elements.
size_t AttribTypeBytes(GLenum type) {
  switch (type) {
    case GL_BYTE: case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_HALF_FLOAT: return 2;
    case GL_INT: case GL_UNSIGNED_INT: case GL_FLOAT: return 4;
    case GL_DOUBLE: return 8;
    default: return 0;  // packed and unknown types: nothing may be read
  }
}

// Bytes of the buffer object `name` (bound for the query, the binding restored).
GLint64 BufferBytes(GLuint name) {
  // The array-buffer binding is saved, switched to `name` for the size query, and then put back,
  // so the caller's binding is unchanged afterwards.
  GLint bound = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  glBindBuffer(GL_ARRAY_BUFFER, name);
  GLint bytes = 0;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(bound));
  // The GLint is widened to GLint64 for the caller's arithmetic. A 0 (for example, a buffer with
  // no storage) makes the caller report no elements.
  return bytes;
}

// Elements of enabled attribute array i that a draw may read.
size_t AttribArrayElements(GLuint i) {
  // OpenGL's current description of the attribute array: its buffer, components, type, stride and
  // pointer (an offset when a buffer is bound).
  GLint buffer = 0, size = 0, type = 0, stride = 0;
  glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
  glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
  glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
  glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
  void* pointer = nullptr;
  glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
  // For client memory, a count is returned only when OpenGL's pointer, size, type and stride all
  // match what gl.VertexAttribPointer installed from a table. Anything else counts as 0 elements.
  if (buffer == 0) {
    if (i >= kMaxAttribArrays) return 0;
    const AttribArray& a = gAttribArrays[i];
    if (pointer != a.values.data() || a.values.empty() || size != a.size || type != GL_FLOAT || stride != 0)
      return 0;
    return a.values.size() / static_cast<size_t>(a.size);
  }
  // A size of GL_BGRA stands for four components. A negative size is clamped to 0, which gives an
  // element size of 0 and so no elements.
  const size_t components = size == GL_BGRA ? 4 : static_cast<size_t>(std::max(size, 0));
  const size_t element = components * AttribTypeBytes(static_cast<GLenum>(type));
  if (element == 0) return 0;
  // A stride of 0 means tightly packed, so the step is one element.
  const size_t step = stride > 0 ? static_cast<size_t>(stride) : element;
  const uint64_t offset = reinterpret_cast<uintptr_t>(pointer);
  const GLint64 bytes = BufferBytes(static_cast<GLuint>(buffer));
  if (bytes <= 0 || offset + element > static_cast<uint64_t>(bytes)) return 0;
  // Worked example: a 100-byte buffer, offset 8, three floats (12 bytes) and stride 16 give (100 -
  // 8 - 12) / 16 + 1 = 6 elements, the last one ending exactly at byte 100.
  return (static_cast<uint64_t>(bytes) - offset - element) / step + 1;
}

// The smallest readable count over all enabled attribute arrays. SIZE_MAX means none is enabled,
// so attributes set no limit.
size_t AttribArrayLimit() {
  GLint count = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &count);
  size_t limit = SIZE_MAX;
  for (GLint i = 0; i < count; ++i) {
    GLint enabled = 0;
    glGetVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    if (enabled) limit = std::min(limit, AttribArrayElements(static_cast<GLuint>(i)));
  }
  return limit;
}

// A pointer function given client memory while a buffer is bound would make OpenGL take the
// address for an offset into that buffer: the binding is lifted for the call.
class NoBufferBound {
 public:
  // Any target other than GL_ARRAY_BUFFER is treated as the element-array target when reading the
  // current binding.
  explicit NoBufferBound(GLenum target)
      : target_(target) {
    glGetIntegerv(target == GL_ARRAY_BUFFER ? GL_ARRAY_BUFFER_BINDING : GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound_);
    // The binding is lifted only when one exists, so the destructor restores only what was
    // changed.
    if (bound_ != 0) glBindBuffer(target_, 0);
  }
  ~NoBufferBound() {
    // The destructor restores the original buffer when the scope ends, even if a GL call in
    // between was rejected.
    if (bound_ != 0) glBindBuffer(target_, static_cast<GLuint>(bound_));
  }
  // Copying is deleted so that no two objects restore the same binding.
  NoBufferBound(const NoBufferBound&) = delete;
  NoBufferBound& operator=(const NoBufferBound&) = delete;

 private:
  GLenum target_;
  GLint bound_ = 0;
};

// False (and no query made) when OpenGL is between Begin and End: MATRIX_MODE is never
// 0 outside, and inside the query is rejected and leaves the preset.
bool OutsideBeginEnd() {
  GLint mode = 0;
  // The preset 0 survives only when OpenGL rejects the query, so 0 here means OpenGL is inside
  // Begin/End.
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  return mode != 0;
}

// Recomputes gArrayLimit from OpenGL's state; false when OpenGL is inside Begin/End.
bool SyncClientArrays() {
  // The function returns before touching gArrayLimit, so the cached limit from an earlier call
  // stays as it was.
  if (!OutsideBeginEnd()) return false;
  size_t limit = SIZE_MAX;
  // Only enabled arrays take part. With none enabled, the limit stays SIZE_MAX and draws are not
  // bounded by client arrays.
  for (const ClientArray& a : gArrays) {
    if (!glIsEnabled(a.cap)) continue;
    void* p = nullptr;
    glGetPointerv(a.pointer_name, &p);
    size_t n = 0;
    // An array counts only while OpenGL's pointer is this binding's own buffer. A null pointer, or
    // one set elsewhere (for example, restored by PopClientAttrib), counts as 0 elements.
    if (p && p == a.data()) {
      n = a.elements();
      // The element count was computed with the size the buffer was installed with. If OpenGL now
      // reports another size, that count no longer describes the array, so it becomes 0.
      if (a.size_name) {
        GLint size = 0;
        glGetIntegerv(a.size_name, &size);
        if (size != a.size) n = 0;
      }
    }
    // The draw limit is the smallest count. For example, 12 vertices and 8 colours give 8.
    limit = std::min(limit, n);
  }
  // Arrays no gl function can fill must not be read either.
  if (glIsEnabled(GL_SECONDARY_COLOR_ARRAY) || glIsEnabled(GL_FOG_COORD_ARRAY)) limit = 0;
  // Pointers into a buffer object are not the binding's arrays.
  static const GLenum kBufferBindings[kNumClientArrays] = {
      GL_COLOR_ARRAY_BUFFER_BINDING, GL_NORMAL_ARRAY_BUFFER_BINDING, GL_TEXTURE_COORD_ARRAY_BUFFER_BINDING,
      GL_VERTEX_ARRAY_BUFFER_BINDING, GL_EDGE_FLAG_ARRAY_BUFFER_BINDING, GL_INDEX_ARRAY_BUFFER_BINDING};
  // A nonzero buffer binding for an enabled array means OpenGL's pointer is an offset into that
  // buffer, not one of the kept buffers, so nothing may be read.
  for (int k = 0; k < kNumClientArrays; ++k) {
    if (!glIsEnabled(gArrays[k].cap)) continue;
    GLint buffer = 0;
    glGetIntegerv(kBufferBindings[k], &buffer);
    if (buffer != 0) limit = 0;
  }
  // Attribute arrays narrow the limit only once a script has used the attribute functions.
  if (gAttribArraysUsed) limit = std::min(limit, AttribArrayLimit());
  gArrayLimit = limit;
  // The frame stamp lets ArraysKnownThisFrame discard this result once the frame changes.
  gGlArraysKnown = true;
  gGlArraysFrame = GlFrameCount();
  return true;
}

// Every array is handed over as tightly packed doubles (stride 0), matching the layout of
// ClientArray::values. The edge-flag pointer gets the flag bytes.
void SetPointer(ClientArrayKind kind, int size, const void* data) {
  // The array-buffer binding is lifted so OpenGL takes `data` as an address. It is restored when
  // the function returns.
  NoBufferBound no_buffer(GL_ARRAY_BUFFER);
  switch (kind) {
    case kColorArray: glColorPointer(size, GL_DOUBLE, 0, data); break;
    case kNormalArray: glNormalPointer(GL_DOUBLE, 0, data); break;
    case kTexCoordArray: glTexCoordPointer(size, GL_DOUBLE, 0, data); break;
    case kVertexArray: glVertexPointer(size, GL_DOUBLE, 0, data); break;
    case kEdgeFlagArray: glEdgeFlagPointer(0, data); break;
    // Normal and index arrays have no size parameter, so `size` is ignored for them.
    case kIndexArray: glIndexPointer(GL_DOUBLE, 0, data); break;
    default: break;
  }
}

// After a rejected pointer call OpenGL keeps its old pointer, so a false result here means the new
// data was not taken.
bool OpenGlHolds(GLenum pointer_name, const void* data) {
  void* p = nullptr;
  glGetPointerv(pointer_name, &p);
  return p == data;
}

// The caller's vector either becomes the kept array or is left to free the rejected data.
void InstallArray(ClientArrayKind kind, int size, std::vector<GLdouble>* values) {
  ClientArray& a = gArrays[kind];
  SetPointer(kind, size, values->data());
  if (OpenGlHolds(a.pointer_name, values->data())) {
    // On success the old array moves into *values and is freed with the caller's vector. On
    // rejection the kept array is untouched and OpenGL's pointer still matches it.
    a.values.swap(*values);  // the previous array is freed with *values
    a.size = size;
  }
}

// Raises fn's argument message unless elements first .. first+count-1 exist in every
// enabled array. False when OpenGL is inside Begin/End (it then rejects the draw).
bool CheckDrawRange(lua_State* L, const char* fn, int64_t first, int64_t count) {
  // A false return tells the caller to skip the draw. OpenGL would reject it inside Begin/End
  // anyway.
  if (!SyncClientArrays()) return false;
  // A zero or negative count reads no elements, so any range passes.
  if (count <= 0) return true;
  // With no enabled arrays there is nothing to overrun.
  if (gArrayLimit == SIZE_MAX) return true;
  // Worked example: first 8 and count 4 with a limit of 10 give 12 > 10, so the call raises. The
  // 64-bit sum cannot overflow for GLint and GLsizei inputs.
  if (first < 0 || first + count > static_cast<int64_t>(gArrayLimit)) GlArgError(L, fn);
  return true;
}

// Element i of every enabled array may be read: what gl.Begin found while OpenGL is
// between Begin and End, OpenGL's state outside. When neither is known (a display list
// called between Begin and End may have changed the arrays) nothing may be read.
bool ArraysKnownThisFrame() { return gGlArraysKnown && gGlArraysFrame == GlFrameCount(); }

// Outside Begin/End the limit is recomputed fresh. Inside, only the limit cached this frame (by
// gl.Begin) is used.
bool ArrayElementInRange(int64_t i) {
  if (!gGlInsideBegin) {
    if (!SyncClientArrays()) return false;
  } else if (!ArraysKnownThisFrame()) {
    return false;
  }
  // An index of i requires i + 1 elements. For example, i = 9 needs a limit of at least 10.
  return gArrayLimit == SIZE_MAX || (i >= 0 && static_cast<uint64_t>(i) < gArrayLimit);
}

// ----- Query helpers -----

int QueryCount(GLenum pname) {
  // The number of values GlGet pushes and GlGetArray puts into its table. Any name not listed
  // counts as one value.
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
  // The buffer must hold all that glGet writes, which can exceed what is returned to the script.
  // Sixteen values cover the matrices.
  GLenum count_name = 0;
  switch (pname) {
    case GL_COMPRESSED_TEXTURE_FORMATS: count_name = GL_NUM_COMPRESSED_TEXTURE_FORMATS; break;
    case GL_PROGRAM_BINARY_FORMATS: count_name = GL_NUM_PROGRAM_BINARY_FORMATS; break;
    case GL_SHADER_BINARY_FORMATS: count_name = GL_NUM_SHADER_BINARY_FORMATS; break;
    default: return 16;
  }
  GLint n = 0;
  glGetIntegerv(count_name, &n);
  // Example: 20 compressed formats give room for 20 values. A negative or zero count still leaves
  // the 16-value minimum.
  return std::max<size_t>(16, n > 0 ? static_cast<size_t>(n) : 0);
}

// These four names are returned by GlGet as a binary string through BinaryStringFromMask rather
// than as numbers.
bool IsMaskQuery(GLenum pname) {
  return pname == GL_LINE_STIPPLE_PATTERN || pname == GL_STENCIL_VALUE_MASK ||
         pname == GL_STENCIL_WRITEMASK || pname == GL_INDEX_WRITEMASK;
}

// Components per control point for a map target. Anything not listed, such as index or
// one-coordinate texture maps, counts as 1.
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

// Functions without arguments: nothing to test, only the context rule.
#define GL_PLAIN_FUNCTION(Name, call)                          \
  int Gl##Name(lua_State* L) {                                 \
    if (GlArgs(L, #Name, "")) call();                          \
    return 0;                                                  \
  }
// The empty kinds string means GlArgs checks that no arguments are required. A false result leaves
// OpenGL uncalled.
GL_PLAIN_FUNCTION(EndList, glEndList)
GL_PLAIN_FUNCTION(Finish, glFinish)
GL_PLAIN_FUNCTION(Flush, glFlush)
GL_PLAIN_FUNCTION(InitNames, glInitNames)
GL_PLAIN_FUNCTION(LoadIdentity, glLoadIdentity)
GL_PLAIN_FUNCTION(PopAttrib, glPopAttrib)
GL_PLAIN_FUNCTION(PopClientAttrib, glPopClientAttrib)
GL_PLAIN_FUNCTION(PopMatrix, glPopMatrix)
GL_PLAIN_FUNCTION(PopName, glPopName)
GL_PLAIN_FUNCTION(PushMatrix, glPushMatrix)
int GlEnd(lua_State* L) {
  // The flag is cleared before anything else, so even a refused End no longer counts as inside
  // Begin.
  gGlInsideBegin = false;
  // kLeavesArrays keeps the array state cached by gl.Begin. When GlScriptEnd reports true, the
  // primitive was recorded by the library's drawing, so OpenGL never saw a Begin and gets no
  // glEnd.
  if (!GlArgs(L, "End", "", nullptr, kLeavesArrays) || GlScriptEnd()) return 0;
  GlBeforeGlThatKeepsFog();
  glEnd();
  return 0;
}

// ----- Numbers only -----

int GlArrayElement(lua_State* L) {
  // kLeavesArrays keeps the limit cached by gl.Begin, which is the only source of truth while
  // inside Begin/End.
  if (!GlArgs(L, "ArrayElement", "n", nullptr, kLeavesArrays)) return 0;
  GLint i = IntArg(L, 1);
  // An index beyond what every enabled array holds, or any index when nothing is known, raises
  // instead of reaching OpenGL.
  if (!ArrayElementInRange(i)) GlArgError(L, "ArrayElement");
  glArrayElement(i);
  return 0;
}
int GlCallList(lua_State* L) {
  if (!GlArgs(L, "CallList", "n", nullptr, kLeavesArrays)) return 0;
  // The cached array knowledge is dropped, so the next Begin or ArrayElement cannot rely on a
  // limit the list may have changed.
  gGlArraysKnown = false;  // the list may change the arrays
  glCallList(UIntArg(L, 1));
  return 0;
}
int GlClearAccum(lua_State* L) {
  if (GlArgs(L, "ClearAccum", "nnnn"))
    glClearAccum(FloatArg(L, 1), FloatArg(L, 2), FloatArg(L, 3), FloatArg(L, 4));
  return 0;
}
int GlClearColor(lua_State* L) {
  if (GlArgs(L, "ClearColor", "nnnn"))
    glClearColor(FloatArg(L, 1), FloatArg(L, 2), FloatArg(L, 3), FloatArg(L, 4));
  return 0;
}
int GlClearDepth(lua_State* L) {
  if (GlArgs(L, "ClearDepth", "n")) glClearDepth(static_cast<GLdouble>(FloatArg(L, 1)));
  return 0;
}
int GlClearIndex(lua_State* L) {
  if (GlArgs(L, "ClearIndex", "n")) glClearIndex(FloatArg(L, 1));
  return 0;
}
int GlClearStencil(lua_State* L) {
  if (GlArgs(L, "ClearStencil", "n")) glClearStencil(IntArg(L, 1));
  return 0;
}
int GlDeleteLists(lua_State* L) {
  if (!GlArgs(L, "DeleteLists", "nn")) return 0;
  GLuint list = UIntArg(L, 1);
  GLsizei range = IntArg(L, 2);
  // Handles owning lists list .. list + range - 1 are told to forget them. A range of 0 or less
  // forgets nothing.
  if (range > 0) ForgetDeletedGlNames(GlObjectKind::kList, list, static_cast<uint64_t>(range));
  glDeleteLists(list, range);
  return 0;
}
int GlDepthRange(lua_State* L) {
  if (GlArgs(L, "DepthRange", "nn"))
    glDepthRange(static_cast<GLdouble>(FloatArg(L, 1)), static_cast<GLdouble>(FloatArg(L, 2)));
  return 0;
}
int GlFrustum(lua_State* L) {
  if (GlArgs(L, "Frustum", "nnnnnn"))
    glFrustum(Num(L, 1), Num(L, 2), Num(L, 3), Num(L, 4), Num(L, 5), Num(L, 6));
  return 0;
}
int GlLineWidth(lua_State* L) {
  if (GlArgs(L, "LineWidth", "n")) glLineWidth(FloatArg(L, 1));
  return 0;
}
int GlListBase(lua_State* L) {
  if (GlArgs(L, "ListBase", "n")) glListBase(UIntArg(L, 1));
  return 0;
}
int GlLoadName(lua_State* L) {
  if (GlArgs(L, "LoadName", "n")) glLoadName(UIntArg(L, 1));
  return 0;
}
// These five report every bad argument with their string-argument message.
bool NumbersWithStringMessage(lua_State* L, const char* fn, int n) {
  // Array knowledge is forgotten first, as the common path does. The argument check then reports
  // any non-number with the string-argument message rather than the usual one.
  ForgetClientArrays();
  for (int i = 1; i <= n; ++i)
    if (!IsNumberArg(L, i)) GlStringArgError(L, fn);
  // GlLive decides whether the OpenGL call runs, after the arguments have been checked.
  return GlLive();
}
int GlOrtho(lua_State* L) {
  if (NumbersWithStringMessage(L, "Ortho", 6))
    glOrtho(Num(L, 1), Num(L, 2), Num(L, 3), Num(L, 4), Num(L, 5), Num(L, 6));
  return 0;
}
int GlPassThrough(lua_State* L) {
  if (NumbersWithStringMessage(L, "PassThrough", 1)) glPassThrough(FloatArg(L, 1));
  return 0;
}
int GlPixelZoom(lua_State* L) {
  if (NumbersWithStringMessage(L, "PixelZoom", 2)) glPixelZoom(FloatArg(L, 1), FloatArg(L, 2));
  return 0;
}
int GlPointSize(lua_State* L) {
  if (NumbersWithStringMessage(L, "PointSize", 1)) glPointSize(FloatArg(L, 1));
  return 0;
}
int GlPolygonOffset(lua_State* L) {
  if (NumbersWithStringMessage(L, "PolygonOffset", 2)) glPolygonOffset(FloatArg(L, 1), FloatArg(L, 2));
  return 0;
}
int GlPushName(lua_State* L) {
  if (GlArgs(L, "PushName", "n")) glPushName(UIntArg(L, 1));
  return 0;
}
int GlRotate(lua_State* L) {
  if (GlArgs(L, "Rotate", "nnnn")) glRotated(Num(L, 1), Num(L, 2), Num(L, 3), Num(L, 4));
  return 0;
}
int GlScale(lua_State* L) {
  if (GlArgs(L, "Scale", "nnn")) glScaled(Num(L, 1), Num(L, 2), Num(L, 3));
  return 0;
}
int GlScissor(lua_State* L) {
  if (GlArgs(L, "Scissor", "nnnn")) glScissor(IntArg(L, 1), IntArg(L, 2), IntArg(L, 3), IntArg(L, 4));
  return 0;
}
int GlTranslate(lua_State* L) {
  if (GlArgs(L, "Translate", "nnn")) glTranslated(Num(L, 1), Num(L, 2), Num(L, 3));
  return 0;
}
int GlViewport(lua_State* L) {
  if (GlArgs(L, "Viewport", "nnnn")) glViewport(IntArg(L, 1), IntArg(L, 2), IntArg(L, 3), IntArg(L, 4));
  return 0;
}

// ----- Enumerants only -----

#define GL_ENUM_FUNCTION_1(Name, call)             \
  int Gl##Name(lua_State* L) {                     \
    GLenum e[1];                                   \
    if (GlArgs(L, #Name, "e", e)) call(e[0]);      \
    return 0;                                      \
  }
// GlArgs turns both text arguments into enumerants in e[0] and e[1] before the call.
#define GL_ENUM_FUNCTION_2(Name, call)             \
  int Gl##Name(lua_State* L) {                     \
    GLenum e[2];                                   \
    if (GlArgs(L, #Name, "ee", e)) call(e[0], e[1]); \
    return 0;                                      \
  }

int GlBegin(lua_State* L) {
  GLenum mode;
  // kLeavesArrays keeps what is known of the arrays, so a Begin inside a loop does not force new
  // queries.
  if (!GlArgs(L, "Begin", "e", &mode, kLeavesArrays)) return 0;
  // Quads and triangles are recorded with the library's drawing (once the arrays are known,
  // should the Begin be handed over to OpenGL later).
  if (!gGlInsideBegin && ArraysKnownThisFrame() && GlScriptBegin(mode)) {
    gGlInsideBegin = true;
    return 0;
  }
  GlBeforeGlThatKeepsFog();
  // What the arrays hold must be known before OpenGL enters Begin/End, where it answers no
  // queries; it is asked only when nothing is known, so Begin stays cheap in a loop. A
  // mode OpenGL rejects leaves it outside Begin/End, where ArrayElement asks OpenGL itself.
  bool outside = !gGlInsideBegin;
  // When nothing is known, OpenGL is asked now, before glBegin. If SyncClientArrays finds OpenGL
  // already inside Begin/End, `outside` becomes false.
  if (!ArraysKnownThisFrame()) outside = SyncClientArrays();
  glBegin(mode);
  // Primitive modes run from GL_POINTS (0) to GL_POLYGON, so a larger mode is one OpenGL rejects.
  // The flag is set only for an accepted Begin made from outside.
  if (outside && mode <= GL_POLYGON) gGlInsideBegin = true;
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
GL_ENUM_FUNCTION_1(DisableClientState, glDisableClientState)
GL_ENUM_FUNCTION_1(EnableClientState, glEnableClientState)
GL_ENUM_FUNCTION_1(PushClientAttrib, glPushClientAttrib)
void RenderModeNoResult(GLenum a) { glRenderMode(a); }
// glRenderMode returns a count, which the macro's call cannot use. The wrapper drops it, and the
// script gets no result.
GL_ENUM_FUNCTION_1(RenderMode, RenderModeNoResult)

int GlStencilOp(lua_State* L) {
  GLenum e[3];
  // GlArgs converts all three text arguments into e[0..2].
  if (GlArgs(L, "StencilOp", "eee", e)) glStencilOp(e[0], e[1], e[2]);
  return 0;
}

// ----- Enumerants with numbers -----

int GlAccum(lua_State* L) {
  GLenum e[2];
  // The kinds string has two letters, so e has room for two entries. Only e[0] holds an enumerant;
  // the number is read directly from slot 2.
  if (GlArgs(L, "Accum", "en", e)) glAccum(e[0], FloatArg(L, 2));
  return 0;
}
int GlAlphaFunc(lua_State* L) {
  GLenum e[2];
  if (GlArgs(L, "AlphaFunc", "en", e)) glAlphaFunc(e[0], FloatArg(L, 2));
  return 0;
}
int GlBindTexture(lua_State* L) {
  GLenum e[2];
  if (GlArgs(L, "BindTexture", "en", e)) glBindTexture(e[0], UIntArg(L, 2));
  return 0;
}
int GlCopyPixels(lua_State* L) {
  GLenum e[5];
  if (GlArgs(L, "CopyPixels", "nnnne", e))
    glCopyPixels(IntArg(L, 1), IntArg(L, 2), IntArg(L, 3), IntArg(L, 4), e[4]);
  return 0;
}
int GlCopyTexImage(lua_State* L) {
  GLenum e[6];
  // Script order is (level, internalformat, border, x, y, width[, height]). The OpenGL calls below
  // reorder these arguments.
  if (!GlArgs(L, "CopyTexImage", "nennnn", e)) return 0;
  GLenum internalformat = e[1];
  // A seventh number selects the 2D target and becomes the height. Without it, the 1D target is
  // used.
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
  // Each given argument must be a number, and at least five are required, since the kinds string
  // is never shorter than five letters.
  if (!GlArgs(L, "CopyTexSubImage", std::string(std::max(n, 5), 'n').c_str())) return 0;
  // Script order is (level, x, y, xoffset, width), plus yoffset and height for 2D. Six arguments
  // still select 1D, and the sixth is checked but unused.
  if (n < 7)
    glCopyTexSubImage1D(GL_TEXTURE_1D, IntArg(L, 1), IntArg(L, 4), IntArg(L, 2), IntArg(L, 3), IntArg(L, 5));
  else
    glCopyTexSubImage2D(GL_TEXTURE_2D, IntArg(L, 1), IntArg(L, 4), IntArg(L, 6), IntArg(L, 2), IntArg(L, 3),
                        IntArg(L, 5), IntArg(L, 7));
  return 0;
}
int GlDrawArrays(lua_State* L) {
  GLenum e[3];
  if (!GlArgs(L, "DrawArrays", "enn", e)) return 0;
  GLint first = IntArg(L, 2);
  GLsizei count = IntArg(L, 3);
  // The draw reaches OpenGL only after elements first .. first + count - 1 are known to exist in
  // every enabled array.
  if (CheckDrawRange(L, "DrawArrays", first, count)) glDrawArrays(e[0], first, count);
  return 0;
}
int GlEvalMesh(lua_State* L) {
  int n = lua_gettop(L);
  // Fewer than three arguments cannot name a mode and a range, so they raise before GlArgs.
  if (n < 3) GlArgError(L, "EvalMesh");
  GLenum mode;
  // The mode is followed by n - 1 numbers. For example, (mode, 0, 10, 0, 10) selects the 2D mesh,
  // while (mode, 0, 10) or four arguments select the 1D mesh.
  if (!GlArgs(L, "EvalMesh", ("e" + std::string(n - 1, 'n')).c_str(), &mode)) return 0;
  if (n > 4)
    glEvalMesh2(mode, IntArg(L, 2), IntArg(L, 3), IntArg(L, 4), IntArg(L, 5));
  else
    glEvalMesh1(mode, IntArg(L, 2), IntArg(L, 3));
  return 0;
}
int GlNewList(lua_State* L) {
  GLenum e[2];
  if (GlArgs(L, "NewList", "ne", e)) glNewList(UIntArg(L, 1), e[1]);
  return 0;
}

// ----- Parameter setters -----

// Reads a table argument as floats, padded so vector parameters stay inside it.
std::vector<GLfloat> FloatParams(lua_State* L, int index) {
  // ReadArray fills the vector from the table. Padding to four values keeps vector parameters,
  // such as a colour, from reading past it.
  std::vector<GLfloat> v;
  ReadArray(L, index, &v);
  PadTo(&v, 4);
  return v;
}

// The value of a setter: a table, a number or (where `text` allows it) a text, tested in
// that order; returns its kind letter for GlArgs.
char SetterValue(lua_State* L, const char* fn, int i, bool text) {
  // The order of the tests decides the kind: a table first, then a number, then text where
  // allowed. Anything else raises the function's argument message.
  if (IsTableArg(L, i)) return 't';
  if (IsNumberArg(L, i)) return 'n';
  if (text && IsTextArg(L, i)) return '.';
  GlArgError(L, fn);
}

int GlFog(lua_State* L) {
  // The name is checked before the value, so a non-text first argument always raises, whatever
  // GlArgs would decide.
  if (!IsTextArg(L, 1)) GlArgError(L, "Fog");
  // The value is classified before GlArgs, so a bad value raises even when the call would not
  // reach OpenGL.
  char value = SetterValue(L, "Fog", 2, true);
  GLenum pname;
  if (!GlArgs(L, "Fog", "e", &pname)) return 0;
  // A table goes to the vector form, a number to the float form, and text to the integer form as
  // the enumerant EnumFromArgument reads from it (for example, a fog mode name).
  if (value == 't') glFogfv(pname, FloatParams(L, 2).data());
  else if (value == 'n') glFogf(pname, FloatArg(L, 2));
  else glFogi(pname, static_cast<GLint>(EnumFromArgument(L, 2)));
  return 0;
}
int GlLight(lua_State* L) {
  if (!IsTextArg(L, 1) || !IsTextArg(L, 2)) GlArgError(L, "Light");
  // Light values take no text, so a text third argument raises.
  char value = SetterValue(L, "Light", 3, false);
  GLenum e[2];
  if (!GlArgs(L, "Light", "ee", e)) return 0;
  if (value == 't') glLightfv(e[0], e[1], FloatParams(L, 3).data());
  else glLightf(e[0], e[1], FloatArg(L, 3));
  return 0;
}
int GlLightModel(lua_State* L) {
  if (!IsTextArg(L, 1)) GlArgError(L, "LightModel");
  char value = SetterValue(L, "LightModel", 2, false);
  GLenum pname;
  if (!GlArgs(L, "LightModel", "e", &pname)) return 0;
  if (value == 't') glLightModelfv(pname, FloatParams(L, 2).data());
  else glLightModelf(pname, FloatArg(L, 2));
  return 0;
}
int GlMaterial(lua_State* L) {
  if (!IsTextArg(L, 1) || !IsTextArg(L, 2)) GlArgError(L, "Material");
  char value = SetterValue(L, "Material", 3, false);
  GLenum e[2];
  // kLeavesArrays keeps the cached array limit, since materials may be set between Begin and End.
  if (!GlArgs(L, "Material", "ee", e, kLeavesArrays)) return 0;
  if (value == 't') glMaterialfv(e[0], e[1], FloatParams(L, 3).data());
  else glMaterialf(e[0], e[1], FloatArg(L, 3));
  return 0;
}
// A number, or a boolean as 1 or 0.
GLfloat NumberOrBool(lua_State* L, int i) {
  // A non-number reads by Lua truth: false and nil give 0, and anything else gives 1.
  if (IsNumberArg(L, i)) return FloatArg(L, i);
  return lua_toboolean(L, i) ? 1.0f : 0.0f;
}
// The kind letter passed to GlArgs, so the second argument is checked as a boolean when it is one
// and as a number otherwise.
char NumberOrBoolKind(lua_State* L, int i) { return IsBoolArg(L, i) ? 'b' : 'n'; }
int GlPixelStore(lua_State* L) {
  // The kinds string is built in place and null-terminated.
  char kinds[3] = {'e', NumberOrBoolKind(L, 2), 0};
  GLenum pname;
  if (GlArgs(L, "PixelStore", kinds, &pname)) glPixelStoref(pname, NumberOrBool(L, 2));
  return 0;
}
int GlPixelTransfer(lua_State* L) {
  char kinds[3] = {'e', NumberOrBoolKind(L, 2), 0};
  GLenum pname;
  if (GlArgs(L, "PixelTransfer", kinds, &pname)) glPixelTransferf(pname, NumberOrBool(L, 2));
  return 0;
}
int GlTexEnv(lua_State* L) {
  if (!IsTextArg(L, 1)) GlArgError(L, "TexEnv");
  char value = SetterValue(L, "TexEnv", 2, true);
  GLenum pname;
  if (!GlArgs(L, "TexEnv", "e", &pname)) return 0;
  // The target is always GL_TEXTURE_ENV. Only the name is taken from the script.
  if (value == 't') glTexEnvfv(GL_TEXTURE_ENV, pname, FloatParams(L, 2).data());
  else if (value == 'n') glTexEnvf(GL_TEXTURE_ENV, pname, FloatArg(L, 2));
  else glTexEnvi(GL_TEXTURE_ENV, pname, static_cast<GLint>(EnumFromArgument(L, 2)));
  return 0;
}
int GlTexGen(lua_State* L) {
  // A table third argument selects the plane coefficients, read as doubles and padded to four.
  // Otherwise the third argument is an enumerant passed as the integer mode.
  bool table = IsTableArg(L, 3);
  GLenum e[3];
  if (!GlArgs(L, "TexGen", table ? "eet" : "eeE", e)) return 0;
  if (table) {
    std::vector<GLdouble> v;
    ReadArray(L, 3, &v);
    PadTo(&v, 4);
    glTexGendv(e[0], e[1], v.data());
  } else {
    glTexGeni(e[0], e[1], static_cast<GLint>(e[2]));
  }
  return 0;
}
int GlTexParameter(lua_State* L) {
  if (!IsTextArg(L, 1) || !IsTextArg(L, 2)) GlArgError(L, "TexParameter");
  char value = SetterValue(L, "TexParameter", 3, true);
  GLenum e[2];
  if (!GlArgs(L, "TexParameter", "ee", e)) return 0;
  if (value == 't') glTexParameterfv(e[0], e[1], FloatParams(L, 3).data());
  else if (value == 'n') glTexParameterf(e[0], e[1], FloatArg(L, 3));
  else glTexParameteri(e[0], e[1], static_cast<GLint>(EnumFromArgument(L, 3)));
  return 0;
}

// ----- Masks and booleans -----

int GlColorMask(lua_State* L) {
  // Each argument is passed by Lua truth, as GL_TRUE or GL_FALSE.
  if (GlArgs(L, "ColorMask", "bbbb"))
    glColorMask(lua_toboolean(L, 1), lua_toboolean(L, 2), lua_toboolean(L, 3), lua_toboolean(L, 4));
  return 0;
}
int GlDepthMask(lua_State* L) {
  if (GlArgs(L, "DepthMask", "b")) glDepthMask(lua_toboolean(L, 1));
  return 0;
}
int GlEdgeFlag(lua_State* L) {
  // This function checks its own arguments without GlArgs. GlLive alone decides whether OpenGL is
  // called.
  if (IsBoolArg(L, 1)) {
    if (GlLive()) glEdgeFlag(lua_toboolean(L, 1));
  } else if (IsTableArg(L, 1)) {
    std::vector<GLboolean> flags;
    ReadBoolArray(L, 1, &flags);
    // An empty table is padded to one false flag, so glEdgeFlagv always has a value to read.
    PadTo(&flags, 1);
    if (GlLive()) glEdgeFlagv(flags.data());
  } else {
    GlArgError(L, "EdgeFlag");
  }
  return 0;
}
int GlIndexMask(lua_State* L) {
  if (GlArgs(L, "IndexMask", "m")) glIndexMask(MaskFromArgument(L, 1));
  return 0;
}
int GlLineStipple(lua_State* L) {
  if (GlArgs(L, "LineStipple", "nm"))
    glLineStipple(IntArg(L, 1), static_cast<GLushort>(MaskFromArgument(L, 2)));
  return 0;
}
int GlStencilFunc(lua_State* L) {
  GLenum func;
  if (GlArgs(L, "StencilFunc", "enm", &func)) glStencilFunc(func, IntArg(L, 2), MaskFromArgument(L, 3));
  return 0;
}
int GlStencilMask(lua_State* L) {
  if (GlArgs(L, "StencilMask", "m")) glStencilMask(MaskFromArgument(L, 1));
  return 0;
}

// ----- Vertex data as numbers or one table -----
//
// These run between Begin and End, many times a frame: they test their own arguments
// (the common road's work is not needed) and leave what is known of the arrays alone.

int GlColor(lua_State* L) {
  // Arguments past the fourth are ignored.
  const int given = std::min(lua_gettop(L), 4);
  if (given >= 3) {  // numbers: the colour is recorded with the drawing where it can be
    // Values not given stay marked as numbers, and alpha defaults to 1. For example, gl.Color(1,
    // 0, 0) tests three arguments and gives {1, 0, 0, 1}.
    int ok[4] = {1, 1, 1, 1};
    double c[4] = {0, 0, 0, 1};
    for (int i = 0; i < given; ++i) c[i] = lua_tonumberx(L, i + 1, &ok[i]);
    // GlScriptColor returns true when the library recorded the colour, in which case OpenGL is not
    // called.
    if (ok[0] && ok[1] && ok[2] && ok[3] &&
        GlScriptColor((float)c[0], (float)c[1], (float)c[2], (float)c[3], gGlInsideBegin))
      return 0;
  }
  GlBeforeGlThatKeepsFog();
  GLdouble v[4];
  if (IsTableArg(L, 1)) {
    int n = TableLength(L, 1);
    // A table with fewer than three entries sets no colour and raises nothing. A longer table
    // supplies only its first four values.
    if (n < 3) return 0;
    ReadFirst(L, 1, v, n == 3 ? 3 : 4);
    if (!GlLive()) return 0;
    if (n == 3) glColor3dv(v);
    else glColor4dv(v);
    return 0;
  }
  int n = std::min(lua_gettop(L), 4);
  // Once the arguments are checked, fewer than three numbers still reach no OpenGL call.
  RequireNumbers(L, "Color", 1, n);
  if (!GlLive()) return 0;
  if (n == 3) glColor3d(Num(L, 1), Num(L, 2), Num(L, 3));
  else if (n == 4) glColor4d(Num(L, 1), Num(L, 2), Num(L, 3), Num(L, 4));
  return 0;
}
int GlEvalCoord(lua_State* L) {
  GLdouble v[2];
  if (IsTableArg(L, 1)) {
    // A table of length 1 gives a 1D coordinate. Any other length reads two entries, with missing
    // ones as 0.
    bool one = TableLength(L, 1) == 1;
    ReadFirst(L, 1, v, one ? 1 : 2);
    if (!GlLive()) return 0;
    if (one) glEvalCoord1dv(v);
    else glEvalCoord2dv(v);
    return 0;
  }
  int n = std::min(lua_gettop(L), 2);
  RequireNumbers(L, "EvalCoord", 1, n);
  if (!GlLive()) return 0;
  if (n == 1) glEvalCoord1d(Num(L, 1));
  else if (n == 2) glEvalCoord2d(Num(L, 1), Num(L, 2));
  return 0;
}
int GlEvalPoint(lua_State* L) {
  int n = std::min(lua_gettop(L), 2);
  RequireNumbers(L, "EvalPoint", 1, n);
  if (!GlLive()) return 0;
  // One number selects the 1D point, and otherwise the first two numbers give the 2D point.
  if (n == 1) glEvalPoint1(IntArg(L, 1));
  else glEvalPoint2(IntArg(L, 1), IntArg(L, 2));
  return 0;
}
int GlIndex(lua_State* L) {
  if (IsTableArg(L, 1)) {
    GLdouble c;
    ReadFirst(L, 1, &c, 1);
    if (GlLive()) glIndexdv(&c);
  } else if (IsNumberArg(L, 1)) {
    if (GlLive()) glIndexd(Num(L, 1));
  } else {
    GlArgError(L, "Index");
  }
  return 0;
}
int GlNormal(lua_State* L) {
  if (IsTableArg(L, 1)) {
    // A table needs at least three entries. Shorter ones raise rather than reading zeros.
    if (TableLength(L, 1) <= 2) GlArgError(L, "Normal");
    GLdouble v[3];
    ReadFirst(L, 1, v, 3);
    if (GlLive()) glNormal3dv(v);
    return 0;
  }
  RequireNumbers(L, "Normal", 1, 3);
  if (GlLive()) glNormal3d(Num(L, 1), Num(L, 2), Num(L, 3));
  return 0;
}
int GlRasterPos(lua_State* L) {
  GLdouble v[4];
  if (IsTableArg(L, 1)) {
    int n = TableLength(L, 1);
    // A table with fewer than two entries sets nothing. One with more than four uses only the
    // first four.
    if (n < 2) return 0;
    n = std::min(n, 4);
    ReadFirst(L, 1, v, n);
    if (!GlLive()) return 0;
    if (n == 2) glRasterPos2dv(v);
    else if (n == 3) glRasterPos3dv(v);
    else glRasterPos4dv(v);
    return 0;
  }
  int n = std::min(lua_gettop(L), 4);
  RequireNumbers(L, "RasterPos", 1, n);
  if (!GlLive()) return 0;
  if (n == 2) glRasterPos2d(Num(L, 1), Num(L, 2));
  else if (n == 3) glRasterPos3d(Num(L, 1), Num(L, 2), Num(L, 3));
  else if (n == 4) glRasterPos4d(Num(L, 1), Num(L, 2), Num(L, 3), Num(L, 4));
  return 0;
}
int GlRect(lua_State* L) {
  // lua_tonumberx sets each flag to 0 for a value that is not a number, so a single pass both
  // reads and tests the four arguments.
  int ok1, ok2, ok3, ok4;  // four numbers, the common case, tested and read in one go
  double x1 = lua_tonumberx(L, 1, &ok1), y1 = lua_tonumberx(L, 2, &ok2);
  double x2 = lua_tonumberx(L, 3, &ok3), y2 = lua_tonumberx(L, 4, &ok4);
  if (ok1 && ok2 && ok3 && ok4) {
    // The library records rectangles only outside Begin/End. Otherwise, or when it declines,
    // OpenGL draws the rectangle.
    if (!gGlInsideBegin && GlScriptRect((float)x1, (float)y1, (float)x2, (float)y2)) return 0;
    GlBeforeGlThatKeepsFog();
    if (GlLive()) glRectd(x1, y1, x2, y2);
    return 0;
  }
  GlBeforeGlThatKeepsFog();
  // Two tables give the corners, each read as two values with missing ones as 0.
  if (IsTableArg(L, 1) && IsTableArg(L, 2)) {
    GLdouble a[2], b[2];
    ReadFirst(L, 1, a, 2);
    ReadFirst(L, 2, b, 2);
    if (GlLive()) glRectdv(a, b);
    return 0;
  }
  RequireNumbers(L, "Rect", 1, 4);
  if (GlLive()) glRectd(Num(L, 1), Num(L, 2), Num(L, 3), Num(L, 4));
  return 0;
}
int GlTexCoord(lua_State* L) {
  int n;
  GLdouble v[4];
  if (IsTableArg(L, 1)) {
    n = TableLength(L, 1);
    // A table whose length is outside 1..4 sets no coordinate and raises nothing.
    if (n < 1 || n > 4) return 0;
    ReadFirst(L, 1, v, n);
  } else {
    n = std::min(lua_gettop(L), 4);
    if (n == 0) GlArgError(L, "TexCoord");
    RequireNumbers(L, "TexCoord", 1, n);
    for (int i = 0; i < n; ++i) v[i] = Num(L, i + 1);
  }
  if (!GlLive()) return 0;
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
  // Two or three numeric arguments go to the library's drawing first, with a missing z as 0. Only
  // when it declines does OpenGL get the vertex.
  if (n == 2) {  // the common case, tested and read in one go
    int ok1, ok2;
    double x = lua_tonumberx(L, 1, &ok1), y = lua_tonumberx(L, 2, &ok2);
    if (ok1 && ok2) {
      if (GlScriptVertex((float)x, (float)y, 0)) return 0;
      GlBeforeGlThatKeepsFog();
      if (GlLive()) glVertex2d(x, y);
      return 0;
    }
  } else if (n == 3) {
    int ok1, ok2, ok3;
    double x = lua_tonumberx(L, 1, &ok1), y = lua_tonumberx(L, 2, &ok2), z = lua_tonumberx(L, 3, &ok3);
    if (ok1 && ok2 && ok3 && GlScriptVertex((float)x, (float)y, (float)z)) return 0;
  }
  GlBeforeGlThatKeepsFog();
  // Called with no arguments, the function raises after the fast paths have declined.
  if (n == 0) GlArgError(L, "Vertex");
  if (IsTableArg(L, 1)) {
    n = TableLength(L, 1);
    // A table with fewer than two entries draws nothing and raises nothing.
    if (n < 2) return 0;
    ReadFirst(L, 1, v, std::min(n, 4));
  } else {
    if (n < 2) GlArgError(L, "Vertex");
    RequireNumbers(L, "Vertex", 1, n);
    // More than four numbers supply only the first four. Since n stays above four, the
    // four-component call is chosen below.
    for (int i = 0; i < std::min(n, 4); ++i) v[i] = Num(L, i + 1);
  }
  if (!GlLive()) return 0;
  if (n == 2) glVertex2dv(v);
  else if (n == 3) glVertex3dv(v);
  else glVertex4dv(v);
  return 0;
}


// ----- Tables consumed at once -----

int GlBitmap(lua_State* L) {
  if (!GlArgs(L, "Bitmap", "nnnnt")) return 0;
  int width = 0;
  std::vector<GLubyte> bits;
  // ReadRows returns the row count and sets `width` to the row length. The bits are the table's
  // bytes, row after row.
  int rows = ReadRows(L, 5, &width, &bits);
  GLfloat xorig = FloatArg(L, 1), yorig = FloatArg(L, 2), xmove = FloatArg(L, 3), ymove = FloatArg(L, 4);
  PixelTransfer transfer(false, width, rows, 1, 1, 1);
  // An empty transfer hands OpenGL a null image, which still moves the raster position by xmove
  // and ymove.
  if (transfer.Empty()) {
    // Nothing to read (or not a table of rows: OpenGL rejects the negative height).
    glBitmap(width, rows, xorig, yorig, xmove, ymove, nullptr);
    return 0;
  }
  // An image too large for the transfer raises before any buffer is sized from it.
  if (transfer.TooLarge()) GlArgError(L, "Bitmap");
  std::vector<GLubyte> compact(transfer.CompactBytes(), 0);
  // Gather copies the script's bytes into the compact layout OpenGL reads, and the rest stays 0.
  // Begin runs right before the OpenGL call that uses this layout.
  transfer.Gather(bits.data(), bits.size(), compact.data());
  transfer.Begin();
  glBitmap(width, rows, xorig, yorig, xmove, ymove, compact.data());
  return 0;
}
int GlCallLists(lua_State* L) {
  if (!GlArgs(L, "CallLists", "t", nullptr, kLeavesArrays)) return 0;
  std::vector<GLfloat> lists;
  // The list names are passed as GL_FLOAT, so each number reaches OpenGL unchanged by integer
  // conversion.
  int n = ReadArray(L, 1, &lists);
  gGlArraysKnown = false;  // the lists may change the arrays
  glCallLists(n, GL_FLOAT, lists.data());
  return 0;
}
int GlClipPlane(lua_State* L) {
  GLenum plane;
  if (!GlArgs(L, "ClipPlane", "et", &plane)) return 0;
  GLdouble eq[4];
  // The four plane coefficients are read raw, with missing entries as 0.
  ReadFirst(L, 2, eq, 4);
  glClipPlane(plane, eq);
  return 0;
}
int GlDeleteTextures(lua_State* L) {
  if (!GlArgs(L, "DeleteTextures", "t")) return 0;
  std::vector<GLuint> names;
  // `n` is the count ReadArray reports, and it is also the count handed to OpenGL.
  int n = ReadArray(L, 1, &names);
  // A handle that owns one of these names no longer does: it must not delete the name
  // again once OpenGL may have given it to a new texture.
  for (GLuint name : names) ForgetDeletedGlNames(GlObjectKind::kTexture, name, 1);
  glDeleteTextures(n, names.data());
  return 0;
}
int GlDrawElements(lua_State* L) {
  GLenum mode;
  if (!GlArgs(L, "DrawElements", "et", &mode)) return 0;
  std::vector<GLushort> indices;
  // Indices are read as unsigned shorts and passed to OpenGL as GL_UNSIGNED_SHORT.
  int n = ReadArray(L, 2, &indices);
  int64_t highest = n > 0 ? *std::max_element(indices.begin(), indices.end()) : 0;
  // The range checked runs from 0 to the highest index. For example, indices {0, 5, 2} require six
  // elements in every enabled array.
  if (CheckDrawRange(L, "DrawElements", 0, n > 0 ? highest + 1 : 0)) {
    // The indices are the table's: a bound element buffer would turn their address into an offset.
    NoBufferBound no_buffer(GL_ELEMENT_ARRAY_BUFFER);
    // OpenGL reads the indices during this call, so the local vector can be freed once it returns.
    glDrawElements(mode, n, GL_UNSIGNED_SHORT, indices.data());
  }
  return 0;
}
int GlDrawPixels(lua_State* L) {
  GLenum e[3];
  if (!GlArgs(L, "DrawPixels", "nnet", e)) return 0;
  GLenum format = e[2];
  GLsizei width = IntArg(L, 1), height = IntArg(L, 2);
  std::vector<GLfloat> pixels;
  ReadArray(L, 4, &pixels);
  // Pixels of up to four float components; values past the table are 0.
  PixelTransfer transfer(false, width, height, 1, FormatComponents(format) * 32, 4);
  if (transfer.Empty()) {
    // With nothing to draw, four floats are still provided so that OpenGL gets a valid pointer.
    pixels.resize(4);
    glDrawPixels(width, height, format, GL_FLOAT, pixels.data());
    return 0;
  }
  if (transfer.TooLarge()) GlArgError(L, "DrawPixels");
  // One float beyond the compact size is added as spare room at the end.
  std::vector<GLfloat> compact(transfer.CompactBytes() / sizeof(GLfloat) + 1, 0.0f);
  transfer.Gather(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * sizeof(GLfloat),
                  reinterpret_cast<uint8_t*>(compact.data()));
  transfer.Begin();
  glDrawPixels(width, height, format, GL_FLOAT, compact.data());
  return 0;
}
int GlLoadMatrix(lua_State* L) {
  // A short or missing table raises here, before GlArgs, so the 16-value read below never runs on
  // too few entries.
  if (!IsTableArg(L, 1) || TableLength(L, 1) < 16) GlArgError(L, "LoadMatrix");
  if (!GlArgs(L, "LoadMatrix", "t")) return 0;
  GLdouble m[16];
  ReadFirst(L, 1, m, 16);
  glLoadMatrixd(m);
  return 0;
}
int GlMultMatrix(lua_State* L) {
  if (!IsTableArg(L, 1) || TableLength(L, 1) < 16) GlArgError(L, "MultMatrix");
  if (!GlArgs(L, "MultMatrix", "t")) return 0;
  GLdouble m[16];
  ReadFirst(L, 1, m, 16);
  glMultMatrixd(m);
  return 0;
}
int GlMap(lua_State* L) {
  GLenum target;
  // More than five arguments select a 2D map: (target, u1, u2, v1, v2, rows).
  if (lua_gettop(L) > 5) {
    if (!GlArgs(L, "Map", "ennnnt", &target)) return 0;
    int k = MapComponents(target);
    int w = 0;
    std::vector<GLdouble> points;
    int r = ReadRows(L, 6, &w, &points);
    // Each row of w values holds w / k control points. For example, rows of 12 values for a
    // three-component target give uorder 4, ustride 3 and vstride 12, with vorder equal to the row
    // count.
    glMap2d(target, Num(L, 2), Num(L, 3), k, w / k, Num(L, 4), Num(L, 5), (w / k) * k, r,
            points.data());
  } else {
    if (!GlArgs(L, "Map", "ennt", &target)) return 0;
    int k = MapComponents(target);
    std::vector<GLdouble> points;
    int n = ReadArray(L, 4, &points);
    // For example, nine values for a three-component target give order 3. Values left over past a
    // whole point are not used.
    glMap1d(target, Num(L, 2), Num(L, 3), k, n / k, points.data());
  }
  return 0;
}
int GlMapGrid(lua_State* L) {
  // More than five arguments select the 2D grid: (un, u1, u2, vn, v1, v2).
  bool two = lua_gettop(L) > 5;
  if (!GlArgs(L, "MapGrid", two ? "nnnnnn" : "nnn")) return 0;
  if (two) glMapGrid2d(IntArg(L, 1), Num(L, 2), Num(L, 3), IntArg(L, 4), Num(L, 5), Num(L, 6));
  else glMapGrid1d(IntArg(L, 1), Num(L, 2), Num(L, 3));
  return 0;
}
int GlPixelMap(lua_State* L) {
  GLenum map;
  if (!GlArgs(L, "PixelMap", "et", &map)) return 0;
  std::vector<GLfloat> values;
  int n = ReadArray(L, 2, &values);
  // The entry count is the number ReadArray reports from the table.
  glPixelMapfv(map, n, values.data());
  return 0;
}
int GlPolygonStipple(lua_State* L) {
  if (!IsTableArg(L, 1)) GlArgError(L, "PolygonStipple");
  int width = 0;
  std::vector<GLubyte> bytes;
  int rows = ReadRows(L, 1, &width, &bytes);
  // A table that is not made of rows raises, before GlArgs.
  if (rows < 0) GlArgError(L, "PolygonStipple");
  if (!GlArgs(L, "PolygonStipple", "t")) return 0;
  if (rows != 32 && width != 32) return 0;
  // The 32 x 32 one-bit pattern takes 128 bytes. Padding keeps Gather from reading past the
  // script's data.
  PadTo(&bytes, 128);
  PixelTransfer transfer(false, 32, 32, 1, 1, 1);
  std::vector<GLubyte> compact(transfer.CompactBytes(), 0);
  transfer.Gather(bytes.data(), bytes.size(), compact.data());
  transfer.Begin();
  glPolygonStipple(compact.data());
  return 0;
}
int GlPrioritizeTextures(lua_State* L) {
  if (!GlArgs(L, "PrioritizeTextures", "tt")) return 0;
  std::vector<GLuint> names;
  std::vector<GLfloat> priorities;
  // Only as many textures as both tables cover are prioritized.
  int n = std::min(ReadArray(L, 1, &names), ReadArray(L, 2, &priorities));
  glPrioritizeTextures(n, names.data(), priorities.data());
  return 0;
}

// ----- Client arrays -----

// ColorPointer, TexCoordPointer, VertexPointer: a flat table with a size, or rows.
int SizedPointer(lua_State* L, const char* fn, ClientArrayKind kind) {
  // The table is required before anything is read.
  if (!IsTableArg(L, 1)) GlArgError(L, fn);
  std::vector<GLdouble> values;
  int size = 0;
  // A number after the table means a flat table with that many components per element. Otherwise
  // the table is read as rows, and the row length becomes the size.
  if (IsNumberArg(L, 2)) {
    ReadArray(L, 1, &values);
    size = IntArg(L, 2);
  } else if (ReadRows(L, 1, &size, &values) < 0) {
    GlArgError(L, fn);
  }
  // The array is installed only when GlArgs lets the call reach OpenGL. Otherwise the read values
  // are simply freed.
  if (GlArgs(L, fn, "t")) InstallArray(kind, size, &values);
  return 0;
}
int GlColorPointer(lua_State* L) { return SizedPointer(L, "ColorPointer", kColorArray); }
int GlTexCoordPointer(lua_State* L) { return SizedPointer(L, "TexCoordPointer", kTexCoordArray); }
int GlVertexPointer(lua_State* L) { return SizedPointer(L, "VertexPointer", kVertexArray); }
int GlNormalPointer(lua_State* L) {
  if (!GlArgs(L, "NormalPointer", "t")) return 0;
  std::vector<GLdouble> values;
  int row_length;
  // The table is read as rows when it has them, and otherwise flat. The size is always three.
  if (ReadRows(L, 1, &row_length, &values) < 0) ReadArray(L, 1, &values);
  InstallArray(kNormalArray, 3, &values);
  return 0;
}
int GlIndexPointer(lua_State* L) {
  if (!GlArgs(L, "IndexPointer", "t")) return 0;
  std::vector<GLdouble> values;
  ReadArray(L, 1, &values);
  InstallArray(kIndexArray, 1, &values);
  return 0;
}
int GlEdgeFlagPointer(lua_State* L) {
  if (!GlArgs(L, "EdgeFlagPointer", "t")) return 0;
  std::vector<GLboolean> flags;
  ReadBoolArray(L, 1, &flags);
  ClientArray& a = gArrays[kEdgeFlagArray];
  {
    // The scope restores the buffer binding before OpenGL's pointer is compared.
    NoBufferBound no_buffer(GL_ARRAY_BUFFER);
    glEdgeFlagPointer(0, flags.data());
  }
  // The flags are kept only when OpenGL took them. A rejected call leaves the previous flags in
  // place for OpenGL's older pointer.
  if (OpenGlHolds(a.pointer_name, flags.data())) a.flags.swap(flags);
  return 0;
}

// ----- Generators and tests -----

int GlAreTexturesResident(lua_State* L) {
  if (!GlArgs(L, "AreTexturesResident", "t")) return 0;
  std::vector<GLuint> names;
  int n = ReadArray(L, 1, &names);
  std::vector<GLboolean> resident(n, GL_FALSE);
  // When every texture is resident, OpenGL returns GL_TRUE and leaves the output array untouched,
  // so every entry is set to 1 here.
  if (glAreTexturesResident(n, names.data(), resident.data())) std::fill(resident.begin(), resident.end(), 1);
  lua_createtable(L, n, 0);
  // The table holds 1 or 0 for each name, in the order of the names.
  for (int i = 0; i < n; ++i) SetArrayEntry(L, i + 1, resident[i] ? 1 : 0);
  return 1;
}
// Counts of names or buffer entries beyond this are refused with the function's argument
// message: the binding would allocate for them (and OpenGL loop over them) before anything
// checks them, so one call could stall the host or exhaust its memory.
const GLsizei kMaxGlCount = 1 << 20;

int GlGenLists(lua_State* L) {
  if (!GlArgs(L, "GenLists", "n")) return 0;
  // The count is checked before glGenLists. The returned first name is pushed as a number.
  if (IntArg(L, 1) > kMaxGlCount) GlArgError(L, "GenLists");
  lua_pushnumber(L, glGenLists(IntArg(L, 1)));
  return 1;
}
int GlGenTextures(lua_State* L) {
  if (!GlArgs(L, "GenTextures", "n")) return 0;
  GLsizei n = IntArg(L, 1);
  if (n > kMaxGlCount) GlArgError(L, "GenTextures");
  // A negative count gives an empty vector and an empty table. OpenGL itself rejects the negative
  // count.
  std::vector<GLuint> names(std::max(n, 0));
  glGenTextures(n, names.data());
  PushArray(L, names.data(), static_cast<int>(names.size()));
  return 1;
}
int GlIsEnabled(lua_State* L) {
  GLenum cap;
  if (!GlArgs(L, "IsEnabled", "e", &cap)) return 0;
  lua_pushboolean(L, glIsEnabled(cap));
  return 1;
}
int GlIsList(lua_State* L) {
  if (!GlArgs(L, "IsList", "n")) return 0;
  lua_pushboolean(L, glIsList(UIntArg(L, 1)));
  return 1;
}
int GlIsTexture(lua_State* L) {
  if (!GlArgs(L, "IsTexture", "n")) return 0;
  lua_pushboolean(L, glIsTexture(UIntArg(L, 1)));
  return 1;
}

// ----- Queries -----

int GlGet(lua_State* L) {
  GLenum pname;
  if (!GlArgs(L, "Get", "e", &pname)) return 0;
  // Mask names return a single binary string instead of numbers.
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
  // Only QueryCount values are pushed, as separate results, however many OpenGL wrote.
  for (int i = 0; i < count; ++i) lua_pushnumber(L, values[i]);
  return count;
}
int GlGetArray(lua_State* L) {
  GLenum pname;
  if (!GlArgs(L, "GetArray", "e", &pname)) return 0;
  std::vector<GLdouble> values(QueryBufferSize(pname), 0.0);
  glGetDoublev(pname, values.data());
  // The same values as GlGet, returned as one table.
  PushArray(L, values.data(), QueryCount(pname));
  return 1;
}
int GlGetConst(lua_State* L) {
  GLenum pname;
  if (!GlArgs(L, "GetConst", "e", &pname)) return 0;
  std::vector<GLint> values(QueryBufferSize(pname), 0);
  glGetIntegerv(pname, values.data());
  int count = QueryCount(pname);
  // Each value is turned back into an enumerant name, one string result per value.
  for (int i = 0; i < count; ++i) lua_pushstring(L, EnumName(static_cast<GLenum>(values[i])));
  return count;
}
int GlGetClipPlane(lua_State* L) {
  GLenum plane;
  if (!GlArgs(L, "GetClipPlane", "e", &plane)) return 0;
  GLdouble eq[4] = {0, 0, 0, 0};
  glGetClipPlane(plane, eq);
  PushArray(L, eq, 4);
  return 1;
}
int GlGetError(lua_State* L) {
  if (!GlArgs(L, "GetError", "")) return 0;
  GLenum error = glGetError();
  // A value of GL_NO_ERROR gives the fixed string "NO_ERROR". Any other value gives its enumerant
  // name.
  lua_pushstring(L, error == GL_NO_ERROR ? "NO_ERROR" : EnumName(error));
  return 1;
}
int GlGetLight(lua_State* L) {
  GLenum e[2];
  if (!GlArgs(L, "GetLight", "ee", e)) return 0;
  GLenum pname = e[1];
  // Sixteen floats give room for whatever OpenGL writes. Only 1, 3 or 4 values are returned,
  // depending on the name.
  GLfloat v[16] = {0};
  glGetLightfv(e[0], pname, v);
  int n = 1;
  if (pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR || pname == GL_POSITION) n = 4;
  else if (pname == GL_SPOT_DIRECTION) n = 3;
  PushArray(L, v, n);
  return 1;
}
int GlGetMaterial(lua_State* L) {
  GLenum e[2];
  if (!GlArgs(L, "GetMaterial", "ee", e)) return 0;
  GLenum pname = e[1];
  GLfloat v[16] = {0};
  glGetMaterialfv(e[0], pname, v);
  int n = 1;
  // Colour names return four values and GL_COLOR_INDEXES returns three. Every other name returns
  // one.
  if (pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR || pname == GL_EMISSION) n = 4;
  else if (pname == GL_COLOR_INDEXES) n = 3;
  PushArray(L, v, n);
  return 1;
}
int GlGetMap(lua_State* L) {
  GLenum e[2];
  if (!GlArgs(L, "GetMap", "ee", e)) return 0;
  GLenum target = e[0], query = e[1];
  // A 1D map writes only order[0], so order[1] keeps its 1. A 2D three-component map of order 4 x
  // 4 gives 48 values.
  GLint order[2] = {1, 1};
  glGetMapiv(target, GL_ORDER, order);
  int64_t count = static_cast<int64_t>(std::max(order[0], 0)) * std::max(order[1], 0) *
                  MapComponents(target);
  // The buffer holds at least four values, even for a count of 0.
  std::vector<GLdouble> values(std::max<int64_t>(count, 4), 0.0);
  glGetMapdv(target, query, values.data());
  PushArray(L, values.data(), static_cast<int>(count));
  return 1;
}
int GlGetPixelMap(lua_State* L) {
  GLenum map;
  if (!GlArgs(L, "GetPixelMap", "e", &map)) return 0;
  GLenum size_name;
  // Each map is paired with its own size query. Any other name, R_TO_R included, uses the R_TO_R
  // size.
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
  // At least one float is allocated, so OpenGL gets a valid pointer even when the map is empty.
  std::vector<GLfloat> values(std::max(size, 1), 0.0f);
  glGetPixelMapfv(map, values.data());
  PushArray(L, values.data(), size);
  return 1;
}
// Bytes behind one of the buffers this binding handed OpenGL, or 0 for any other pointer.
size_t OwnBufferBytes(const void* p) {
  // The byte count is found by matching the pointer against each kept buffer in turn. An unknown
  // pointer gives 0.
  for (const ClientArray& a : gArrays)
    if (p == a.data()) return a.bytes();
  if (p == gFeedbackBuffer.data()) return gFeedbackBuffer.size() * sizeof(GLfloat);
  if (p == gSelectBuffer.data()) return gSelectBuffer.size() * sizeof(GLuint);
  return 0;
}
int GlGetPointer(lua_State* L) {
  GLenum pname;
  if (!GlArgs(L, "GetPointer", "en", &pname)) return 0;
  // A negative request is raised to 0.
  int64_t n = std::max<int64_t>(IntArg(L, 2), 0);
  void* p = nullptr;
  glGetPointerv(pname, &p);
  if (!p) return 0;
  // Never read past what was handed over, whatever the script asks for.
  bool bytes = pname == GL_EDGE_FLAG_ARRAY_POINTER;
  // Example: a vertex array of 12 doubles with a request for 100 gives 12 values. A pointer not
  // owned here gives an empty table.
  int64_t available = static_cast<int64_t>(OwnBufferBytes(p) / (bytes ? 1 : sizeof(GLdouble)));
  n = std::min(n, available);
  if (bytes) PushArray(L, static_cast<const GLubyte*>(p), static_cast<int>(n));
  else PushArray(L, static_cast<const GLdouble*>(p), static_cast<int>(n));
  return 1;
}
int GlGetPolygonStipple(lua_State* L) {
  if (!GlArgs(L, "GetPolygonStipple", "")) return 0;
  // OpenGL writes the 32 x 32 pattern compactly; it reaches the table where the script's
  // pack modes would have put it (as much of it as falls within the table).
  PixelTransfer transfer(true, 32, 32, 1, 1, 1);
  // The compact buffer receives what OpenGL writes.
  std::vector<GLubyte> compact(transfer.CompactBytes(), 0);
  transfer.Begin();
  glGetPolygonStipple(compact.data());
  // The table always has 1024 entries. Entries the pack layout does not reach stay 0.
  std::vector<GLubyte> mask(1024, 0);
  transfer.Scatter(compact.data(), mask.data(), mask.size());
  PushArray(L, mask.data(), 1024);
  return 1;
}
int GlGetString(lua_State* L) {
  GLenum name;
  if (!GlArgs(L, "GetString", "e", &name)) return 0;
  lua_pushstring(L, reinterpret_cast<const char*>(glGetString(name)));
  return 1;
}
int GlGetTexEnv(lua_State* L) {
  GLenum pname;
  // Even when the call is not to reach OpenGL, a name other than the mode or the colour raises the
  // string-argument message.
  if (!GlArgs(L, "GetTexEnv", "E", &pname)) {
    if (pname != GL_TEXTURE_ENV_MODE && pname != GL_TEXTURE_ENV_COLOR) GlStringArgError(L, "GetTexEnv");
    return 0;
  }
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
  GLenum e[2];
  if (!GlArgs(L, "GetTexGen", "ee", e)) return 0;
  GLenum coord = e[0], pname = e[1];
  // The mode is returned as its enumerant name. Any other name returns four plane coefficients.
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
// The number of float components GlGetTexImage returns per pixel for each accepted format. A 0
// means the format is refused.
int GetTexImageComponents(GLenum format) {
  switch (format) {
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    default: return 0;
  }
}
int GlGetTexImage(lua_State* L) {
  GLenum e[3];
  // GlArgs runs first. The format is then checked whether or not the call is live, so an
  // unsupported format always raises.
  bool live = GlArgs(L, "GetTexImage", "ene", e);
  GLenum target = e[0], format = e[2];
  int components = GetTexImageComponents(format);
  if (components == 0) GlStringArgError(L, "GetTexImage");
  if (!live) return 0;
  GLint level = IntArg(L, 2);
  GLint width = 0, height = 0, depth = 1;
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &height);
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_DEPTH, &depth);
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Sizes are clamped to be non-negative, and depth is at least 1, so the transfer never sees a
  // negative dimension.
  depth = std::max(depth, 1);
  // OpenGL writes the image compactly; the table gets the first width x height x
  // components values of where the script's pack modes would have put it.
  PixelTransfer transfer(true, width, height, depth, components * 32, 4);
  if (transfer.TooLarge()) GlArgError(L, "GetTexImage");
  // The returned count ignores depth. For example, a 4 x 2 RGB level gives 24 values.
  size_t count = static_cast<size_t>(width) * height * components;
  std::vector<GLfloat> compact(transfer.CompactBytes() / sizeof(GLfloat) + 1, 0.0f);
  transfer.Begin();
  glGetTexImage(target, level, format, GL_FLOAT, compact.data());
  std::vector<GLfloat> values(count, 0.0f);
  transfer.Scatter(reinterpret_cast<const uint8_t*>(compact.data()), reinterpret_cast<uint8_t*>(values.data()),
                   count * sizeof(GLfloat));
  PushArray(L, values.data(), static_cast<int>(count));
  return 1;
}
int GlGetTexLevelParameter(lua_State* L) {
  GLenum e[3];
  // Unknown names reach OpenGL as the no-name marker, which it rejects.
  if (!GlArgs(L, "GetTexLevelParameter", "EnE", e)) return 0;
  GLfloat v[16] = {0};
  // Only the first value OpenGL writes is returned, as a number.
  glGetTexLevelParameterfv(e[0], IntArg(L, 2), e[2], v);
  lua_pushnumber(L, v[0]);
  return 1;
}
int GlGetTexParameter(lua_State* L) {
  GLenum e[2];
  if (!GlArgs(L, "GetTexParameter", "EE", e)) return 0;
  GLenum target = e[0], pname = e[1];
  // The border colour returns four floats, and the priority returns one number. Any other name
  // returns the name of an enumerant value.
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
  GLenum e[2];
  if (!GlArgs(L, "FeedbackBuffer", "ne", e)) return 0;
  GLsizei size = IntArg(L, 1);
  // A size beyond kMaxGlCount raises before the buffer is allocated.
  if (size > kMaxGlCount) GlArgError(L, "FeedbackBuffer");
  std::vector<GLfloat> buffer(std::max(size, 0), 0.0f);
  glFeedbackBuffer(size, e[1], buffer.data());
  // OpenGL writes into the buffer later; keep it for as long as OpenGL holds it.
  if (OpenGlHolds(GL_FEEDBACK_BUFFER_POINTER, buffer.data())) gFeedbackBuffer.swap(buffer);
  return 0;
}
int GlSelectBuffer(lua_State* L) {
  if (!GlArgs(L, "SelectBuffer", "n")) return 0;
  GLsizei size = IntArg(L, 1);
  if (size > kMaxGlCount) GlArgError(L, "SelectBuffer");
  std::vector<GLuint> buffer(std::max(size, 0), 0);
  glSelectBuffer(size, buffer.data());
  // The table holds the buffer's contents at this moment, which are all zeros. Hits written later
  // by OpenGL go only to the kept buffer.
  PushArray(L, buffer.data(), static_cast<int>(buffer.size()));
  if (OpenGlHolds(GL_SELECTION_BUFFER_POINTER, buffer.data())) gSelectBuffer.swap(buffer);
  return 1;
}
int GlReadPixels(lua_State* L) {
  GLenum e[5];
  if (!GlArgs(L, "ReadPixels", "nnnnet", e)) return 0;
  GLsizei width = IntArg(L, 3), height = IntArg(L, 4);
  // The pixels go nowhere, so OpenGL writes them compactly: up to four float components.
  PixelTransfer transfer(true, width, height, 1, 128, 4);
  if (transfer.TooLarge()) GlArgError(L, "ReadPixels");
  // Four spare floats are added beyond the compact size.
  std::vector<GLfloat> pixels(transfer.CompactBytes() / sizeof(GLfloat) + 4, 0.0f);
  transfer.Begin();
  glReadPixels(IntArg(L, 1), IntArg(L, 2), width, height, e[4], GL_FLOAT, pixels.data());
  return 0;
}

}  // namespace

// ----- Generic attribute arrays -----

// (index, size, type, normalized, stride, offset): from the bound array buffer, offset in bytes.
// (index, rows) or (index, flat table, size): from a table, as floats kept until the next call
// for that index.
int GlVertexAttribPointer(lua_State* L) {
  const char* fn = "VertexAttribPointer";
  // The flag is set before any check, so every later SyncClientArrays also bounds draws by the
  // attribute arrays.
  gAttribArraysUsed = true;
  GlScriptsUseShaderState();
  if (!IsNumberArg(L, 1)) GlArgError(L, fn);
  const int64_t index = TruncNumber(lua_tonumber(L, 1));
  // Only indices 0 .. 31 are accepted, so gAttribArrays[i] is always in range.
  if (index < 0 || index >= static_cast<int64_t>(kMaxAttribArrays)) GlArgError(L, fn);
  const GLuint i = static_cast<GLuint>(index);
  if (IsTableArg(L, 2)) {
    std::vector<GLfloat> values;
    int size = 0;
    if (IsNumberArg(L, 3)) {
      ReadArray(L, 2, &values);
      size = IntArg(L, 3);
    } else if (ReadRows(L, 2, &size, &values) < 0) {
      GlArgError(L, fn);
    }
    // GlArgs runs after the table is read, so a malformed table raises even when the call would
    // not reach OpenGL.
    if (!GlArgs(L, fn, "nt")) return 0;
    {
      NoBufferBound no_buffer(GL_ARRAY_BUFFER);
      // The table data is always passed as tightly packed, unnormalized floats.
      glVertexAttribPointer(i, size, GL_FLOAT, GL_FALSE, 0, values.data());
    }
    void* held = nullptr;
    glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &held);
    if (held == values.data()) {  // OpenGL took it (a wrong size leaves the old array)
      gAttribArrays[i].values.swap(values);
      gAttribArrays[i].size = size;
    }
    return 0;
  }
  GLenum e[6];
  // The kinds are index, size, type, normalized, stride and offset. Only the type is an enumerant.
  if (!GlArgs(L, fn, "nnebnn", e)) return 0;
  const int64_t offset = TruncNumber(lua_tonumber(L, 6));
  GLint bound = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  // Without a buffer the offset would be taken for an address.
  if (bound == 0 || offset < 0) GlArgError(L, fn);
  // The offset reaches OpenGL in pointer form, as OpenGL expects for a buffer offset.
  glVertexAttribPointer(i, IntArg(L, 2), e[2], lua_toboolean(L, 4) ? GL_TRUE : GL_FALSE, IntArg(L, 5),
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
  return 0;
}

// The template parameter selects the OpenGL switch to run, so enable and disable share the same
// checks.
template <void (*Switch)(GLuint)>
int SwitchAttribArray(lua_State* L, const char* fn) {
  // Switching any attribute array makes later draws bound by attribute arrays as well.
  gAttribArraysUsed = true;
  GlScriptsUseShaderState();
  if (GlArgs(L, fn, "n")) Switch(UIntArg(L, 1));
  return 0;
}
// These wrappers give the template plain functions of the exact type void(GLuint).
void EnableAttrib(GLuint i) { glEnableVertexAttribArray(i); }
void DisableAttrib(GLuint i) { glDisableVertexAttribArray(i); }
int GlEnableVertexAttribArray(lua_State* L) {
  return SwitchAttribArray<EnableAttrib>(L, "EnableVertexAttribArray");
}
int GlDisableVertexAttribArray(lua_State* L) {
  return SwitchAttribArray<DisableAttrib>(L, "DisableVertexAttribArray");
}

bool NamesFog(lua_State* L, int index) {
  // A number counts only when it equals GL_FOG exactly. Anything other than a number or a string
  // never counts.
  if (lua_type(L, index) == LUA_TNUMBER) return lua_tonumber(L, index) == GL_FOG;
  if (lua_type(L, index) != LUA_TSTRING) return false;
  // Read as the call itself reads it, so that every spelling that gives GL the fog counts
  // ("FOG", "FOG,", names whose values combine to it).
  return EnumFromArgument(L, index) == GL_FOG;
}

// A display list a script compiles records the library's drawing too; pictures uploaded
// meanwhile wait for its end, since GL would record the upload in the list instead.
int GlNewListThenLayer(lua_State* L) {
  // The library's drawing is handled before the list opens, and the list-open flag is set only
  // after GlNewList has run.
  GlBeforeGlThatKeepsFog();
  const int results = GlNewList(L);
  GlSetScriptListOpen(true);
  return results;
}

// The flag is cleared after GlEndList runs, so anything between the two calls still sees the list
// as open.
int GlEndListThenLayer(lua_State* L) {
  GlBeforeGlThatKeepsFog();
  const int results = GlEndList(L);
  GlSetScriptListOpen(false);
  return results;
}

// Registration entries, each naming the wrapper that runs before the function. Pointer and
// client-state functions use the client-array variant, Enable and Disable the cap variant, and Fog
// the fog variant. The list ends with a null entry.
const luaL_Reg kGlFunctionsFirst[] = {
    {"AlphaFunc", AfterLibraryDrawing<GlAlphaFunc>},
    {"BindTexture", AfterLibraryDrawing<GlBindTexture>},
    {"BlendFunc", AfterLibraryDrawing<GlBlendFunc>},
    {"Clear", AfterLibraryDrawing<GlClear>},
    {"ClearColor", AfterLibraryDrawing<GlClearColor>},
    {"ClearDepth", AfterLibraryDrawing<GlClearDepth>},
    {"ClearStencil", AfterLibraryDrawing<GlClearStencil>},
    {"ColorPointer", AfterLibraryDrawingClientArrays<GlColorPointer>},
    {"CullFace", AfterLibraryDrawing<GlCullFace>},
    {"DepthFunc", AfterLibraryDrawing<GlDepthFunc>},
    {"DepthMask", AfterLibraryDrawing<GlDepthMask>},
    {"DepthRange", AfterLibraryDrawing<GlDepthRange>},
    {"Disable", AfterLibraryDrawingCap<GlDisable>},
    {"DisableClientState", AfterLibraryDrawingClientArrays<GlDisableClientState>},
    {"DrawArrays", AfterLibraryDrawing<GlDrawArrays>},
    {"DrawElements", AfterLibraryDrawing<GlDrawElements>},
    {"Enable", AfterLibraryDrawingCap<GlEnable>},
    {"EnableClientState", AfterLibraryDrawingClientArrays<GlEnableClientState>},
    {"Finish", AfterLibraryDrawing<GlFinish>},
    {"Flush", AfterLibraryDrawing<GlFlush>},
    {"Fog", AfterLibraryDrawingFog<GlFog>},
    {"FrontFace", AfterLibraryDrawing<GlFrontFace>},
    {"Frustum", AfterLibraryDrawing<GlFrustum>},
    {"GenTextures", AfterLibraryDrawing<GlGenTextures>},
    {"Get", AfterLibraryDrawing<GlGet>},
    {"GetClipPlane", AfterLibraryDrawing<GlGetClipPlane>},
    {"GetError", AfterLibraryDrawing<GlGetError>},
    {"GetLight", AfterLibraryDrawing<GlGetLight>},
    {"GetMaterial", AfterLibraryDrawing<GlGetMaterial>},
    {"GetPointer", AfterLibraryDrawing<GlGetPointer>},
    {"GetString", AfterLibraryDrawing<GlGetString>},
    {"GetTexEnv", AfterLibraryDrawing<GlGetTexEnv>},
    {"GetTexParameter", AfterLibraryDrawing<GlGetTexParameter>},
    {"Hint", AfterLibraryDrawing<GlHint>},
    {"IsEnabled", AfterLibraryDrawing<GlIsEnabled>},
    {"IsTexture", AfterLibraryDrawing<GlIsTexture>},
    {"Light", AfterLibraryDrawing<GlLight>},
    {"LightModel", AfterLibraryDrawing<GlLightModel>},
    {"LineWidth", AfterLibraryDrawing<GlLineWidth>},
    {"LoadIdentity", AfterLibraryDrawing<GlLoadIdentity>},
    {"LoadMatrix", AfterLibraryDrawing<GlLoadMatrix>},
    {"LogicOp", AfterLibraryDrawing<GlLogicOp>},
    {"Material", AfterLibraryDrawing<GlMaterial>},
    {"MatrixMode", AfterLibraryDrawing<GlMatrixMode>},
    {"MultMatrix", AfterLibraryDrawing<GlMultMatrix>},
    {"Normal", AfterLibraryDrawing<GlNormal>},
    {"NormalPointer", AfterLibraryDrawingClientArrays<GlNormalPointer>},
    {"Ortho", AfterLibraryDrawing<GlOrtho>},
    {"PointSize", AfterLibraryDrawing<GlPointSize>},
    {"PolygonOffset", AfterLibraryDrawing<GlPolygonOffset>},
    {"PopMatrix", AfterLibraryDrawing<GlPopMatrix>},
    {"ReadPixels", AfterLibraryDrawing<GlReadPixels>},
    {"Rotate", AfterLibraryDrawing<GlRotate>},
    {"Scale", AfterLibraryDrawing<GlScale>},
    {"Scissor", AfterLibraryDrawing<GlScissor>},
    {"ShadeModel", AfterLibraryDrawing<GlShadeModel>},
    {"StencilFunc", AfterLibraryDrawing<GlStencilFunc>},
    {"StencilMask", AfterLibraryDrawing<GlStencilMask>},
    {"StencilOp", AfterLibraryDrawing<GlStencilOp>},
    {"TexCoordPointer", AfterLibraryDrawingClientArrays<GlTexCoordPointer>},
    {"TexEnv", AfterLibraryDrawing<GlTexEnv>},
    {"Translate", AfterLibraryDrawing<GlTranslate>},
    {"VertexPointer", AfterLibraryDrawingClientArrays<GlVertexPointer>},
    {"Viewport", AfterLibraryDrawing<GlViewport>},
    {"ClipPlane", AfterLibraryDrawing<GlClipPlane>},
    {"DeleteTextures", AfterLibraryDrawing<GlDeleteTextures>},
    {"PushMatrix", AfterLibraryDrawing<GlPushMatrix>},
    {nullptr, nullptr},
};

// Begin, Color, End, Rect and Vertex are registered without a wrapper, since each handles the
// library's drawing itself. NewList and EndList go through the functions that track the open list.
const luaL_Reg kGlFunctionsSecond[] = {
    {"Accum", AfterLibraryDrawing<GlAccum>},
    {"AreTexturesResident", AfterLibraryDrawing<GlAreTexturesResident>},
    {"ArrayElement", AfterLibraryDrawing<GlArrayElement>},
    {"Begin", GlBegin},
    {"Bitmap", AfterLibraryDrawing<GlBitmap>},
    {"CallList", AfterLibraryDrawingFog<GlCallList>},
    {"CallLists", AfterLibraryDrawingFog<GlCallLists>},
    {"ClearAccum", AfterLibraryDrawing<GlClearAccum>},
    {"ClearIndex", AfterLibraryDrawing<GlClearIndex>},
    {"Color", GlColor},
    {"ColorMaterial", AfterLibraryDrawing<GlColorMaterial>},
    {"CopyPixels", AfterLibraryDrawing<GlCopyPixels>},
    {"DeleteLists", AfterLibraryDrawing<GlDeleteLists>},
    {"DrawBuffer", AfterLibraryDrawing<GlDrawBuffer>},
    {"DrawPixels", AfterLibraryDrawing<GlDrawPixels>},
    {"EdgeFlag", AfterLibraryDrawing<GlEdgeFlag>},
    {"EdgeFlagPointer", AfterLibraryDrawingClientArrays<GlEdgeFlagPointer>},
    {"End", GlEnd},
    {"EndList", GlEndListThenLayer},
    {"EvalCoord", AfterLibraryDrawing<GlEvalCoord>},
    {"EvalMesh", AfterLibraryDrawing<GlEvalMesh>},
    {"EvalPoint", AfterLibraryDrawing<GlEvalPoint>},
    {"FeedbackBuffer", AfterLibraryDrawing<GlFeedbackBuffer>},
    {"GenLists", AfterLibraryDrawing<GlGenLists>},
    {"GetArray", AfterLibraryDrawing<GlGetArray>},
    {"GetConst", AfterLibraryDrawing<GlGetConst>},
    {"GetMap", AfterLibraryDrawing<GlGetMap>},
    {"GetPixelMap", AfterLibraryDrawing<GlGetPixelMap>},
    {"GetPolygonStipple", AfterLibraryDrawing<GlGetPolygonStipple>},
    {"GetTexGen", AfterLibraryDrawing<GlGetTexGen>},
    {"GetTexImage", AfterLibraryDrawing<GlGetTexImage>},
    {"GetTexLevelParameter", AfterLibraryDrawing<GlGetTexLevelParameter>},
    {"Index", AfterLibraryDrawing<GlIndex>},
    {"IndexMask", AfterLibraryDrawing<GlIndexMask>},
    {"IndexPointer", AfterLibraryDrawingClientArrays<GlIndexPointer>},
    {"InitNames", AfterLibraryDrawing<GlInitNames>},
    {"IsList", AfterLibraryDrawing<GlIsList>},
    {"LineStipple", AfterLibraryDrawing<GlLineStipple>},
    {"ListBase", AfterLibraryDrawing<GlListBase>},
    {"LoadName", AfterLibraryDrawing<GlLoadName>},
    {"Map", AfterLibraryDrawing<GlMap>},
    {"MapGrid", AfterLibraryDrawing<GlMapGrid>},
    {"NewList", GlNewListThenLayer},
    {"PassThrough", AfterLibraryDrawing<GlPassThrough>},
    {"PixelMap", AfterLibraryDrawing<GlPixelMap>},
    {"PixelTransfer", AfterLibraryDrawing<GlPixelTransfer>},
    {"PixelZoom", AfterLibraryDrawing<GlPixelZoom>},
    {"PolygonMode", AfterLibraryDrawing<GlPolygonMode>},
    {"PolygonStipple", AfterLibraryDrawing<GlPolygonStipple>},
    {"PopAttrib", AfterLibraryDrawingFog<GlPopAttrib>},
    {"PopClientAttrib", AfterLibraryDrawingClientArrays<GlPopClientAttrib>},
    {"PopName", AfterLibraryDrawing<GlPopName>},
    {"PrioritizeTextures", AfterLibraryDrawing<GlPrioritizeTextures>},
    {"PushClientAttrib", AfterLibraryDrawingClientArrays<GlPushClientAttrib>},
    {"PushName", AfterLibraryDrawing<GlPushName>},
    {"RasterPos", AfterLibraryDrawing<GlRasterPos>},
    {"ReadBuffer", AfterLibraryDrawing<GlReadBuffer>},
    {"Rect", GlRect},
    {"RenderMode", AfterLibraryDrawing<GlRenderMode>},
    {"SelectBuffer", AfterLibraryDrawing<GlSelectBuffer>},
    {"TexCoord", AfterLibraryDrawing<GlTexCoord>},
    {"TexGen", AfterLibraryDrawing<GlTexGen>},
    {"Vertex", GlVertex},
    {"ColorMask", AfterLibraryDrawing<GlColorMask>},
    {"CopyTexImage", AfterLibraryDrawing<GlCopyTexImage>},
    {"CopyTexSubImage", AfterLibraryDrawing<GlCopyTexSubImage>},
    {"PixelStore", AfterLibraryDrawing<GlPixelStore>},
    {"PushAttrib", AfterLibraryDrawing<GlPushAttrib>},
    {"TexParameter", AfterLibraryDrawing<GlTexParameter>},
    {nullptr, nullptr},
};
