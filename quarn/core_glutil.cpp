// GL handle classes for scripts and their deferred deletion.
#include "core_glutil.h"

#include <vector>

extern "C" {
#include <lua.h>
}
#include <luabind/luabind.hpp>

#include "Brix/Base.h"
#include "debug.h"

namespace {

// Names whose handles died, waiting for the next FlushDeadGlObjects. Destructors run
// inside the script runtime's collection, where no GL call is made.
std::vector<GLuint> gDeadTextures;
std::vector<GLuint> gDeadRenderbuffers;
std::vector<GLuint> gDeadFramebuffers;
std::vector<GLuint> gDeadPrograms;
std::vector<GLuint> gDeadShaders;
std::vector<GLuint> gDeadLists;

}  // namespace

GlTexture::GlTexture() : gl_id_(0) {
  glGenTextures(1, &gl_id_);
  LOG("quarn texid %d\n", gl_id_);
}
GlTexture::~GlTexture() { gDeadTextures.push_back(gl_id_); }

GlRenderbuffer::GlRenderbuffer() : gl_id_(0) { glGenRenderbuffers(1, &gl_id_); }
GlRenderbuffer::~GlRenderbuffer() { gDeadRenderbuffers.push_back(gl_id_); }

GlFramebuffer::GlFramebuffer() : gl_id_(0) { glGenFramebuffers(1, &gl_id_); }
GlFramebuffer::~GlFramebuffer() { gDeadFramebuffers.push_back(gl_id_); }

GlProgram::GlProgram() : gl_id_(glCreateProgram()) {}
GlProgram::~GlProgram() { gDeadPrograms.push_back(gl_id_); }

GlShader::GlShader(const std::string& type) : gl_id_(0) {
  if (type == "VERTEX_SHADER") {
    gl_id_ = glCreateShader(GL_VERTEX_SHADER);
  } else if (type == "FRAGMENT_SHADER") {
    gl_id_ = glCreateShader(GL_FRAGMENT_SHADER);
  } else {
    CHECK(0);
  }
}
GlShader::~GlShader() { gDeadShaders.push_back(gl_id_); }

GlListID::GlListID() : gl_id_(glGenLists(1)) {}
GlListID::~GlListID() { gDeadLists.push_back(gl_id_); }

void RegisterGlHandleClasses(lua_State* L) {
  using luabind::class_;
  using luabind::constructor;
  luabind::module(L)[
      class_<GlTexture>("GlTexture").def(constructor<>()).def("get", &GlTexture::get),
      class_<GlRenderbuffer>("GlRenderbuffer").def(constructor<>()).def("get", &GlRenderbuffer::get),
      class_<GlFramebuffer>("GlFramebuffer").def(constructor<>()).def("get", &GlFramebuffer::get),
      class_<GlProgram>("GlProgram").def(constructor<>()).def("get", &GlProgram::get),
      class_<GlShader>("GlShader").def(constructor<const std::string&>()).def("get", &GlShader::get),
      class_<GlListID>("GlListID").def(constructor<>()).def("get", &GlListID::get)
  ];
}

void FlushDeadGlObjects() {
  for (GLuint id : gDeadLists) glDeleteLists(id, 1);
  for (GLuint id : gDeadShaders) glDeleteShader(id);
  for (GLuint id : gDeadPrograms) glDeleteProgram(id);
  for (GLuint id : gDeadFramebuffers) glDeleteFramebuffers(1, &id);
  for (GLuint id : gDeadRenderbuffers) glDeleteRenderbuffers(1, &id);
  for (GLuint id : gDeadTextures) glDeleteTextures(1, &id);
  gDeadLists.clear();
  gDeadShaders.clear();
  gDeadPrograms.clear();
  gDeadFramebuffers.clear();
  gDeadRenderbuffers.clear();
  gDeadTextures.clear();
}
