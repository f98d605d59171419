// Script-visible handles of OpenGL objects. Each owns one OpenGL name for as long as its
// script object lives; when the script runtime collects it, the name is queued and
// deleted by FlushDeadGlObjects at a fixed point of the frame.
#pragma once

#include <epoxy/gl.h>

#include <string>

struct lua_State;

class GlTexture {
 public:
  GlTexture();
  ~GlTexture();
  GLuint get() const { return gl_id_; }
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;
 private:
  GLuint gl_id_;
};

class GlRenderbuffer {
 public:
  GlRenderbuffer();
  ~GlRenderbuffer();
  GLuint get() const { return gl_id_; }
  GlRenderbuffer(const GlRenderbuffer&) = delete;
  GlRenderbuffer& operator=(const GlRenderbuffer&) = delete;
 private:
  GLuint gl_id_;
};

class GlFramebuffer {
 public:
  GlFramebuffer();
  ~GlFramebuffer();
  GLuint get() const { return gl_id_; }
  GlFramebuffer(const GlFramebuffer&) = delete;
  GlFramebuffer& operator=(const GlFramebuffer&) = delete;
 private:
  GLuint gl_id_;
};

class GlProgram {
 public:
  GlProgram();
  ~GlProgram();
  GLuint get() const { return gl_id_; }
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;
 private:
  GLuint gl_id_;
};

class GlShader {
 public:
  // type is "VERTEX_SHADER" or "FRAGMENT_SHADER"; anything else is a fatal check.
  explicit GlShader(const std::string& type);
  ~GlShader();
  GLuint get() const { return gl_id_; }
  GlShader(const GlShader&) = delete;
  GlShader& operator=(const GlShader&) = delete;
 private:
  GLuint gl_id_;
};

class GlListID {
 public:
  GlListID();
  ~GlListID();
  GLuint get() const { return gl_id_; }
  GlListID(const GlListID&) = delete;
  GlListID& operator=(const GlListID&) = delete;
 private:
  GLuint gl_id_;
};

// Registers the six classes in the global namespace (luabind must be open on L).
void RegisterGlHandleClasses(lua_State* L);

// Deletes the OpenGL objects of every handle destroyed since the last call: display
// lists, then shaders, programs, framebuffers, renderbuffers and textures. Main thread,
// once per frame.
void FlushDeadGlObjects();
