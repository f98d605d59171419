// Script-visible handles of OpenGL objects. Each owns one OpenGL name for as long as its
// script object lives; when the script runtime collects it, the name is queued and
// deleted by FlushDeadGlObjects at a fixed point of the frame.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>

struct lua_State;

// The kinds of handle, in the order FlushDeadGlObjects deletes them.
enum class GlObjectKind { kList, kShader, kProgram, kFramebuffer, kRenderbuffer, kTexture, kBuffer, kCount };

// One handle class per kind: GlTexture, GlRenderbuffer, GlFramebuffer, GlProgram,
// GlShader, GlListID and GlBuffer (a buffer object). Without a current GL context a handle gets the name 0 and
// makes no OpenGL call.
template <GlObjectKind Kind>
class GlHandle {
 public:
  GlHandle();
  // GlShader only: type is "VERTEX_SHADER" or "FRAGMENT_SHADER"; anything else is a
  // fatal check.
  explicit GlHandle(const std::string& type);
  ~GlHandle();
  GLuint get() const { return gl_id_; }
  GlHandle(const GlHandle&) = delete;
  GlHandle& operator=(const GlHandle&) = delete;

  // Whether the handle still owns its name: false once a script deleted that name itself
  // (gl.DeleteTextures, gl.DeleteLists, gl.DeleteBuffers), after which the handle never deletes it.
  bool owns() const { return owns_; }
  void Disown() { owns_ = false; }

 private:
  GLuint gl_id_;
  bool owns_ = false;
};

template <>
GlHandle<GlObjectKind::kShader>::GlHandle(const std::string& type);

using GlTexture = GlHandle<GlObjectKind::kTexture>;
using GlRenderbuffer = GlHandle<GlObjectKind::kRenderbuffer>;
using GlFramebuffer = GlHandle<GlObjectKind::kFramebuffer>;
using GlProgram = GlHandle<GlObjectKind::kProgram>;
using GlShader = GlHandle<GlObjectKind::kShader>;
using GlListID = GlHandle<GlObjectKind::kList>;
using GlBuffer = GlHandle<GlObjectKind::kBuffer>;

// Registers the seven classes in the global namespace (luabind must be open on L).
void RegisterGlHandleClasses(lua_State* L);

// Deletes the OpenGL objects of every handle destroyed since the last call: display
// lists, then shaders, programs, framebuffers, renderbuffers, textures and buffers. Main thread,
// once per frame. Without a current GL context the names are dropped (they died with it).
void FlushDeadGlObjects();

// Names first .. first+count-1 of a kind were deleted by a script: live handles holding
// one of them stop owning it, and queued deletions of them are dropped, so no name that
// OpenGL may hand out again is deleted a second time.
void ForgetDeletedGlNames(GlObjectKind kind, GLuint first, uint64_t count);
// Live handles of a kind that still own their name (for tests and leak checks).
size_t LiveGlHandles(GlObjectKind kind);
