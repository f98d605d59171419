// GL handle classes for scripts and their deferred deletion.
#include "core_glutil.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

extern "C" {
#include <lua.h>
}
#include <luabind/luabind.hpp>

#include "Brix/Base.h"
#include "LuaGL_common.h"
#include "debug.h"

namespace {

// Keeps script-visible GL handles and defers the deletion of their names. A handle that gets a
// nonzero name is recorded in its kind's owner table. Its destructor runs during the script
// runtime's collection, so it only moves the name to that kind's dead list. FlushDeadGlObjects
// later deletes the listed names with GL calls, or just drops them when GL is not live. When names
// are deleted elsewhere, ForgetDeletedGlNames disowns every handle on them and takes them off the
// dead lists, so a later flush does not delete them again.
constexpr int kKinds = static_cast<int>(GlObjectKind::kCount);

// Names whose handles died, waiting for the next FlushDeadGlObjects. Destructors run
// inside the script runtime's collection, where no GL call is made.
std::vector<GLuint> gDead[kKinds];

// Live handles that own a name, by kind and name (a name is owned by one handle at a
// time; a lost context can make a second, so several are allowed).
std::unordered_multimap<GLuint, void*> gOwners[kKinds];

// Gives each kind its create and delete calls. The shader kind has no Create, since its
// constructor needs the shader type.
template <GlObjectKind Kind>
struct GlKindTraits;

template <>
struct GlKindTraits<GlObjectKind::kTexture> {
  static GLuint Create() {
    GLuint id = 0;
    glGenTextures(1, &id);
    return id;
  }
  static void Delete(GLuint id) { glDeleteTextures(1, &id); }
};
template <>
struct GlKindTraits<GlObjectKind::kRenderbuffer> {
  static GLuint Create() {
    GLuint id = 0;
    glGenRenderbuffers(1, &id);
    return id;
  }
  static void Delete(GLuint id) { glDeleteRenderbuffers(1, &id); }
};
template <>
struct GlKindTraits<GlObjectKind::kFramebuffer> {
  static GLuint Create() {
    GLuint id = 0;
    glGenFramebuffers(1, &id);
    return id;
  }
  static void Delete(GLuint id) { glDeleteFramebuffers(1, &id); }
};
template <>
struct GlKindTraits<GlObjectKind::kProgram> {
  static GLuint Create() { return glCreateProgram(); }
  static void Delete(GLuint id) { glDeleteProgram(id); }
};
template <>
struct GlKindTraits<GlObjectKind::kShader> {
  static void Delete(GLuint id) { glDeleteShader(id); }
};
template <>
struct GlKindTraits<GlObjectKind::kBuffer> {
  static GLuint Create() {
    GLuint id = 0;
    glGenBuffers(1, &id);
    return id;
  }
  static void Delete(GLuint id) { glDeleteBuffers(1, &id); }
};
template <>
struct GlKindTraits<GlObjectKind::kList> {
  // glGenLists returns 0 when it makes no list, and a handle with name 0 owns nothing.
  static GLuint Create() { return glGenLists(1); }
  static void Delete(GLuint id) { glDeleteLists(id, 1); }
};

// Empties the kind's dead list whether or not GL is live, so each queued name is passed to a
// delete call at most once. While GL is not live, the names are dropped with no GL call.
void DeleteAll(GlObjectKind kind) {
  std::vector<GLuint>& dead = gDead[static_cast<int>(kind)];
  if (GlLive()) {
    for (GLuint id : dead) {
      switch (kind) {
        case GlObjectKind::kList: GlKindTraits<GlObjectKind::kList>::Delete(id); break;
        case GlObjectKind::kShader: GlKindTraits<GlObjectKind::kShader>::Delete(id); break;
        case GlObjectKind::kProgram: GlKindTraits<GlObjectKind::kProgram>::Delete(id); break;
        case GlObjectKind::kFramebuffer: GlKindTraits<GlObjectKind::kFramebuffer>::Delete(id); break;
        case GlObjectKind::kRenderbuffer: GlKindTraits<GlObjectKind::kRenderbuffer>::Delete(id); break;
        case GlObjectKind::kTexture: GlKindTraits<GlObjectKind::kTexture>::Delete(id); break;
        case GlObjectKind::kBuffer: GlKindTraits<GlObjectKind::kBuffer>::Delete(id); break;
        default: break;
      }
    }
  }
  dead.clear();
}

}  // namespace

template <GlObjectKind Kind>
GlHandle<Kind>::GlHandle() : gl_id_(GlLive() ? GlKindTraits<Kind>::Create() : 0) {
  // Logs every texture handle made, including those left with name 0 because GL was not live.
  if (Kind == GlObjectKind::kTexture) LOG("quarn texid %d\n", gl_id_);
  // Only a nonzero name is recorded and owned; the destructor returns early for a handle that owns
  // nothing.
  if (gl_id_ != 0) {
    gOwners[static_cast<int>(Kind)].emplace(gl_id_, this);
    owns_ = true;
  }
}

template <>
GlHandle<GlObjectKind::kShader>::GlHandle(const std::string& type) : gl_id_(0) {
  GLenum shader_type = 0;
  if (type == "VERTEX_SHADER") {
    shader_type = GL_VERTEX_SHADER;
  } else if (type == "FRAGMENT_SHADER") {
    shader_type = GL_FRAGMENT_SHADER;
  } else {
    CHECK(0);
  }
  if (GlLive()) gl_id_ = glCreateShader(shader_type);
  if (gl_id_ != 0) {
    gOwners[static_cast<int>(GlObjectKind::kShader)].emplace(gl_id_, this);
    owns_ = true;
  }
}

// Removes only this handle's own entry, since other handles may be recorded under the same name.
// It then queues the name for FlushDeadGlObjects.
template <GlObjectKind Kind>
GlHandle<Kind>::~GlHandle() {
  if (!owns_) return;
  auto& owners = gOwners[static_cast<int>(Kind)];
  auto range = owners.equal_range(gl_id_);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == this) {
      // The loop must stop here, because erasing invalidates the iterator.
      owners.erase(it);
      break;
    }
  }
  gDead[static_cast<int>(Kind)].push_back(gl_id_);
}

template GlHandle<GlObjectKind::kTexture>::GlHandle();
template GlHandle<GlObjectKind::kRenderbuffer>::GlHandle();
template GlHandle<GlObjectKind::kFramebuffer>::GlHandle();
template GlHandle<GlObjectKind::kProgram>::GlHandle();
template GlHandle<GlObjectKind::kList>::GlHandle();
template GlHandle<GlObjectKind::kBuffer>::GlHandle();
template GlHandle<GlObjectKind::kTexture>::~GlHandle();
template GlHandle<GlObjectKind::kRenderbuffer>::~GlHandle();
template GlHandle<GlObjectKind::kFramebuffer>::~GlHandle();
template GlHandle<GlObjectKind::kProgram>::~GlHandle();
template GlHandle<GlObjectKind::kShader>::~GlHandle();
template GlHandle<GlObjectKind::kList>::~GlHandle();
template GlHandle<GlObjectKind::kBuffer>::~GlHandle();

namespace {
// Clears ownership of names in [first, first + count) for one kind. A single name is found by
// lookup; a wider range needs a scan of the whole table. The count is 64-bit, so a range may reach
// past the largest GLuint.
template <GlObjectKind Kind>
void DisownRange(GLuint first, uint64_t count) {
  auto& owners = gOwners[static_cast<int>(Kind)];
  // The id >= first test comes first, so the unsigned subtraction cannot wrap. For example, with
  // first 5 and count 3, ids 5, 6 and 7 match, while id 8 gives 3 < 3, which is false.
  auto in_range = [&](GLuint id) { return id >= first && uint64_t(id - first) < count; };
  if (count == 1) {
    auto range = owners.equal_range(first);
    for (auto it = range.first; it != range.second; ++it) static_cast<GlHandle<Kind>*>(it->second)->Disown();
    // Erases every entry under that name, after each of their handles was disowned above.
    owners.erase(first);
  } else {
    for (auto it = owners.begin(); it != owners.end();) {
      if (in_range(it->first)) {
        static_cast<GlHandle<Kind>*>(it->second)->Disown();
        it = owners.erase(it);
      } else {
        ++it;
      }
    }
  }
  auto& dead = gDead[static_cast<int>(Kind)];
  // Names deleted elsewhere leave the dead list, so FlushDeadGlObjects does not delete them a
  // second time.
  dead.erase(std::remove_if(dead.begin(), dead.end(), in_range), dead.end());
}
}  // namespace

void ForgetDeletedGlNames(GlObjectKind kind, GLuint first, uint64_t count) {
  // An empty range changes nothing.
  if (count == 0) return;
  switch (kind) {
    case GlObjectKind::kTexture: DisownRange<GlObjectKind::kTexture>(first, count); break;
    case GlObjectKind::kList: DisownRange<GlObjectKind::kList>(first, count); break;
    case GlObjectKind::kShader: DisownRange<GlObjectKind::kShader>(first, count); break;
    case GlObjectKind::kProgram: DisownRange<GlObjectKind::kProgram>(first, count); break;
    case GlObjectKind::kFramebuffer: DisownRange<GlObjectKind::kFramebuffer>(first, count); break;
    case GlObjectKind::kRenderbuffer: DisownRange<GlObjectKind::kRenderbuffer>(first, count); break;
    case GlObjectKind::kBuffer: DisownRange<GlObjectKind::kBuffer>(first, count); break;
    default: break;
  }
}

// Counts owner entries, so a name held by several handles counts once per handle.
size_t LiveGlHandles(GlObjectKind kind) { return gOwners[static_cast<int>(kind)].size(); }

void RegisterGlHandleClasses(lua_State* L) {
  using luabind::class_;
  using luabind::constructor;
  luabind::module(L)[
      class_<GlTexture>("GlTexture").def(constructor<>()).def("get", &GlTexture::get),
      class_<GlRenderbuffer>("GlRenderbuffer").def(constructor<>()).def("get", &GlRenderbuffer::get),
      class_<GlFramebuffer>("GlFramebuffer").def(constructor<>()).def("get", &GlFramebuffer::get),
      class_<GlProgram>("GlProgram").def(constructor<>()).def("get", &GlProgram::get),
      class_<GlShader>("GlShader").def(constructor<const std::string&>()).def("get", &GlShader::get),
      class_<GlListID>("GlListID").def(constructor<>()).def("get", &GlListID::get),
      class_<GlBuffer>("GlBuffer").def(constructor<>()).def("get", &GlBuffer::get)
  ];
}

void FlushDeadGlObjects() {
  // Flushes every kind from 0 up to kCount, one after another.
  for (int k = 0; k < kKinds; ++k) DeleteAll(static_cast<GlObjectKind>(k));
}
