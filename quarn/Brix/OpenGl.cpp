#include "Brix/OpenGl.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "Brix/Base.h"
#include "Brix/IdList.h"
#include "Brix/OsSdl.h"

namespace {
// Uploads that wait for a script's display list to end, in the order asked.
struct PendingUpload {
  Texture* texture;
  int top, bottom;  // rows; bottom < 0: the whole picture with its mipmaps, or kFilters
};
// A pending change of filters rather than of pixels.
const int kFilters = -2;

// State of the shader era that scripts may leave behind: the active texture unit (the layer
// binds and enables its textures on unit 0 and gives texture coordinates for unit 0), the
// bound array buffer (which would turn the layer's array pointers into offsets), the blend
// equation, and generic attribute arrays (which glDrawArrays would read past their end).
// Once a script has changed any of it, the layer sets the scripts' values aside before it
// draws and gives them back when other GL code takes over; games that never do pay nothing.
struct ShaderStateAside {
  bool aside = false;
  GLint active_texture = GL_TEXTURE0;
  GLint array_buffer = 0;
  GLint blend_rgb = GL_FUNC_ADD, blend_alpha = GL_FUNC_ADD;
  uint32_t attrib_arrays = 0;  // bit i: generic attribute array i was enabled
  GLint attrib_count = 0;      // attributes that fit in the mask
};

// The offscreen target of a scaled presentation (see GlSetPresentation).
struct Presentation {
  GLuint framebuffer = 0, color = 0, depth_stencil = 0;
  int width = 0, height = 0;
  int out_width = 0, out_height = 0;
};

// Everything the drawing layer knows, in one object: what the hand-over tests first (at its
// start, where the header's inline tests read it), the registries of GL objects, what waits for
// a script's display list, the scripts' own state set aside, the offscreen target, the batch and
// what the layer knows of GL's state. It lives as long as the process: textures and fonts are
// made before the window and may be let go after it, at exit.
class GlLayer : public gl_layer::Attention {
 public:
  IdList<Texture*> textures;
  IdList<DisplayList*> lists;
  IdList<DisplayLists*> ranges;
  bool script_list_open = false;      // a script is compiling a display list
  std::vector<PendingUpload> pending_uploads;
  bool script_client_arrays = false;  // scripts set client arrays of their own
  bool script_shader_state = false;   // scripts changed the state below
  ShaderStateAside shader_aside;
  Presentation presentation;

  // The draws recorded since the last flush: one array of vertices, of which the first `used`
  // hold the draws (the rest is room kept for the next ones, never cleared), and the runs of it
  // that share a state and a primitive, drawn in order at the flush. A change of state starts
  // a run rather than drawing.
  struct Run {
    GlQuadState state;
    GLenum mode;  // GL_QUADS, or GL_TRIANGLES of a script's Begin
    GLint first;
    GLsizei count;
  };
  std::vector<LayerVertex> batch;
  size_t used = 0;
  std::vector<Run> runs;
  // A script's Begin whose vertices are being recorded: its primitive (0 while there is none)
  // and where its vertices start.
  GLenum script_mode = 0;
  size_t script_first = 0;
  Color color{1, 1, 1, 1};
  bool color_known = false;     // GL's current colour is `color` (or will be, once handed over)
  bool color_to_give = false;   // set by the library but not yet given to GL
  // The scissor state the layer set; unknown after other code ran.
  struct Scissor {
    bool enabled = false;
    GLint box[4] = {0, 0, 0, 0};
  };
  bool scissor_known = false;
  Scissor scissor;
  std::vector<Scissor> clip_stack;
  bool viewport_known = false;
  int viewport_height = 0;
  // Fog, which text turns on (linear and black) for brightness by depth: whether it is on,
  // the caller's parameters while it is, and whether GL holds the text's parameters now.
  bool fog_known = false, fog_enabled = false, fog_holds_text = false;
  GLint fog_mode = GL_EXP;
  GLfloat fog_color[4] = {0, 0, 0, 0}, fog_start = 0, fog_end = 1;
  GlLayerCounters counters;
  size_t batch_peak = 0;  // the most vertices batched at once since the last GlShrinkBatch
};

GlLayer& TheLayer() { return static_cast<GlLayer&>(*gl_layer::g_layer); }

bool WindowHasContext() { return OsGlContextCurrent(); }

GLenum FormatOf(int bpp) {
  switch (bpp) {
    case 8: return GL_ALPHA;
    case 16: return GL_LUMINANCE_ALPHA;
    case 24: return GL_RGB;
    default: return GL_RGBA;
  }
}
}  // namespace

// Made before anything can draw or register a GL object, and never destroyed (see GlLayer).
gl_layer::Attention* gl_layer::g_layer = new GlLayer();

// ----- Texture -----
Texture::Texture(Image* image, GLenum mag_filter, GLenum min_filter)
    : image_(image), mag_filter_(mag_filter), min_filter_(min_filter) {
  ASSERT(image != 0);
  registry_id_ = TheLayer().textures.push_back(this);
  if (WindowHasContext()) GlInit();
}

Texture::~Texture() {
  GlShutDown();
  TheLayer().textures.erase(registry_id_);
}

Texture::Texture(std::unique_ptr<Image> image, GLenum mag_filter, GLenum min_filter)
    : Texture(image.get(), mag_filter, min_filter) {
  owned_image_ = std::move(image);
}

Texture* Texture::Load(InputStream stream, GLenum mag_filter, GLenum min_filter) {
  std::unique_ptr<Image> image = Image::Load(stream);
  return image ? new Texture(std::move(image), mag_filter, min_filter) : nullptr;
}

Texture* Texture::LoadWithColorKey(InputStream stream, const Color& key, int tolerance, GLenum mag_filter,
                                   GLenum min_filter) {
  std::unique_ptr<Image> image = Image::LoadWithColorKey(stream, key, tolerance);
  return image ? new Texture(std::move(image), mag_filter, min_filter) : nullptr;
}

namespace {

void SetShaderStateAside() {
  ShaderStateAside& a = TheLayer().shader_aside;
  if (!TheLayer().script_shader_state || a.aside) return;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &a.active_texture);
  if (a.active_texture != GL_TEXTURE0) glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &a.array_buffer);
  if (a.array_buffer != 0) glBindBuffer(GL_ARRAY_BUFFER, 0);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &a.blend_rgb);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &a.blend_alpha);
  if (a.blend_rgb != GL_FUNC_ADD || a.blend_alpha != GL_FUNC_ADD) glBlendEquation(GL_FUNC_ADD);
  if (a.attrib_count == 0) {
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &a.attrib_count);
    a.attrib_count = std::max(0, std::min(a.attrib_count, 32));
  }
  a.attrib_arrays = 0;
  for (GLint i = 0; i < a.attrib_count; ++i) {
    GLint enabled = 0;
    glGetVertexAttribiv((GLuint)i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    if (!enabled) continue;
    a.attrib_arrays |= 1u << i;
    glDisableVertexAttribArray((GLuint)i);
  }
  a.aside = true;
  TheLayer().bits |= gl_layer::kHolds;
}

void PutShaderStateBack() {
  ShaderStateAside& a = TheLayer().shader_aside;
  if (!a.aside) return;
  a.aside = false;
  for (GLint i = 0; i < a.attrib_count; ++i)
    if (a.attrib_arrays & (1u << i)) glEnableVertexAttribArray((GLuint)i);
  if (a.blend_rgb != GL_FUNC_ADD || a.blend_alpha != GL_FUNC_ADD)
    glBlendEquationSeparate((GLenum)a.blend_rgb, (GLenum)a.blend_alpha);
  if (a.array_buffer != 0) glBindBuffer(GL_ARRAY_BUFFER, (GLuint)a.array_buffer);
  if (a.active_texture != GL_TEXTURE0) glActiveTexture((GLenum)a.active_texture);
}

void UploadNow(const Texture& texture, const Image& image, GLenum mag_filter, GLenum min_filter, int top,
               int bottom) {
  const GLenum format = FormatOf(image.GetBpp());
  SetShaderStateAside();
  // Rows of 1- and 3-byte pixels are not 4-byte aligned.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (bottom < 0) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture.gl_id_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)mag_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)min_filter);
    gluBuild2DMipmaps(GL_TEXTURE_2D, (GLint)format, image.GetInternalWidth(), image.GetInternalHeight(), format,
                      GL_UNSIGNED_BYTE, image.GetData());
    glDisable(GL_TEXTURE_2D);
  } else {
    // Only for textures without mipmap levels (the filters use none).
    glBindTexture(GL_TEXTURE_2D, texture.gl_id_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, image.GetInternalWidth(), bottom - top, format, GL_UNSIGNED_BYTE,
                    image.GetData() + (size_t)top * image.GetInternalWidth() * (image.GetBpp() / 8));
  }
  glPopClientAttrib();
}
}  // namespace

void Texture::GlInit() {
  ASSERT(gl_id_ == 0);
  GlBeforeGlThatKeepsFog();
  // The name is made at once (not recorded in a display list); the pixels may have to wait.
  glGenTextures(1, &gl_id_);
  if (TheLayer().script_list_open) {
    TheLayer().pending_uploads.push_back(PendingUpload{this, 0, -1});
    return;
  }
  UploadNow(*this, *image_, mag_filter_, min_filter_, 0, -1);
}

void Texture::UploadRows(int top, int bottom) {
  if (gl_id_ == 0 || (bottom >= 0 && bottom <= top)) return;
  GlBeforeGlThatKeepsFog();
  if (TheLayer().script_list_open) {
    TheLayer().pending_uploads.push_back(PendingUpload{this, top, bottom});
    return;
  }
  UploadNow(*this, *image_, mag_filter_, min_filter_, top, bottom);
}

namespace {
void ApplyFilters(const Texture& texture) {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texture.gl_id_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)texture.GetMagFilter());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)texture.GetMinFilter());
  glBindTexture(GL_TEXTURE_2D, (GLuint)bound);
}
}  // namespace

void Texture::SetFilters(GLenum mag_filter, GLenum min_filter) {
  mag_filter_ = mag_filter;
  min_filter_ = min_filter;
  if (gl_id_ == 0) return;
  GlBeforeGlThatKeepsFog();
  if (TheLayer().script_list_open) {
    TheLayer().pending_uploads.push_back(PendingUpload{this, 0, kFilters});
    return;
  }
  ApplyFilters(*this);
}

void Texture::GlShutDown() {
  std::vector<PendingUpload>& pending = TheLayer().pending_uploads;
  pending.erase(std::remove_if(pending.begin(), pending.end(), [this](const PendingUpload& u) { return u.texture == this; }),
                pending.end());
  if (gl_id_ != 0) {
    // A batch may still hold quads of this texture.
    GlFlush();
    glDeleteTextures(1, &gl_id_);
  }
  gl_id_ = 0;
}

// ----- Display lists -----
DisplayList::DisplayList() { registry_id_ = TheLayer().lists.push_back(this); }

DisplayList::~DisplayList() {
  GlShutDown();
  TheLayer().lists.erase(registry_id_);
}

void DisplayList::Call() {
  // What was batched before goes first; what Render batches goes into the list.
  GlBeforeGlThatKeepsFog();
  if (gl_id_ == 0) {
    gl_id_ = glGenLists(1);
    glNewList(gl_id_, GL_COMPILE_AND_EXECUTE);
    Render();
    GlBeforeGlThatKeepsFog();
    glEndList();
  } else {
    glCallList(gl_id_);
  }
}

void DisplayList::GlShutDown() {
  if (gl_id_ != 0) glDeleteLists(gl_id_, 1);
  gl_id_ = 0;
}

DisplayLists::DisplayLists(int count) : count_(count) { registry_id_ = TheLayer().ranges.push_back(this); }

DisplayLists::~DisplayLists() {
  GlShutDown();
  TheLayer().ranges.erase(registry_id_);
}

void DisplayLists::Call(int n, GLenum type, const void* names) {
  GlBeforeGlThatKeepsFog();
  if (base_ == 0) {
    base_ = glGenLists(count_);
    for (int i = 0; i < count_; ++i) {
      glNewList(base_ + i, GL_COMPILE);
      Render(i);
      GlBeforeGlThatKeepsFog();
      glEndList();
    }
  }
  glListBase(base_);
  glCallLists(n, type, names);
}

void DisplayLists::GlShutDown() {
  if (base_ != 0) glDeleteLists(base_, count_);
  base_ = 0;
}

// ----- Registries -----
namespace {
void ForgetContext();
}  // namespace

void GlInitAllTextures() {
  IdList<Texture*>& t = TheLayer().textures;
  for (int id = t.first(); id != 0; id = t.next(id)) t[id]->GlInit();
}

void GlShutDownAll() {
  IdList<Texture*>& t = TheLayer().textures;
  for (int id = t.first(); id != 0; id = t.next(id)) t[id]->GlShutDown();
  IdList<DisplayList*>& l = TheLayer().lists;
  for (int id = l.first(); id != 0; id = l.next(id)) l[id]->GlShutDown();
  IdList<DisplayLists*>& r = TheLayer().ranges;
  for (int id = r.first(); id != 0; id = r.next(id)) r[id]->GlShutDown();
  ForgetContext();
}

int GetNumTextures() { return TheLayer().textures.size(); }
int GetNumDisplayLists() { return TheLayer().lists.size() + TheLayer().ranges.size(); }

// ----- The drawing layer -----
namespace {

void UpdateAttention() {
  GlLayer& l = TheLayer();
  const bool holds = l.used != 0 || l.script_mode != 0 || l.color_to_give || l.color_known || l.scissor_known || l.viewport_known ||
                     TheLayer().shader_aside.aside;
  TheLayer().bits = (holds ? gl_layer::kHolds : 0) | (l.fog_known ? gl_layer::kKnowsFog : 0);
}

void GiveColor() {
  GlLayer& l = TheLayer();
  if (!l.color_to_give) return;
  glColor4f(l.color.r, l.color.g, l.color.b, l.color.a);
  l.color_to_give = false;
}

// A draw through client arrays costs this driver a fixed amount (it copies the arrays into a
// buffer of its own) that only pays off over many quads; fewer go vertex by vertex, as the
// library always drew them.
const size_t kArrayDrawQuads = 64;

// The software rasteriser allocates memory for each array draw in proportion to its vertices
// and frees it after; for a draw of many thousands of vertices that memory comes fresh from the
// system at every flush (page faults by the thousand a frame). Pieces of a few hundred vertices
// stay within what the process already holds. A multiple of 4 and of 3: no quad or triangle is
// split.
const GLsizei kArrayDrawPiece = 480;

void DrawArraysInPieces(const GlLayer::Run& run) {
  GLint first = run.first;
  GLsizei left = run.count;
  while (left > 0) {
    const GLsizei n = std::min(left, kArrayDrawPiece);
    glDrawArrays(run.mode, first, n);
    first += n;
    left -= n;
  }
}

// The client arrays of the recorded vertices, on for the runs of a flush and off afterwards.
// Scripts that set arrays of their own get them back as they were; saving them copies the
// whole array state, so it is done only for them.
void ArraysOn(const std::vector<LayerVertex>& batch) {
  const GLsizei stride = sizeof(LayerVertex);
  if (TheLayer().script_client_arrays) glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, stride, &batch[0].x);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_FLOAT, stride, &batch[0].r);
  glTexCoordPointer(2, GL_FLOAT, stride, &batch[0].s);
}

void ArraysOff(bool texcoords_on) {
  if (TheLayer().script_client_arrays) {
    glPopClientAttrib();
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
    if (texcoords_on) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

void DrawVertexByVertex(const LayerVertex* v, const GlLayer::Run& run, bool textured) {
  glBegin(run.mode);
  for (const LayerVertex* end = v + run.first + run.count, *p = v + run.first; p != end; ++p) {
    glColor4f(p->r, p->g, p->b, p->a);
    if (textured) glTexCoord2f(p->s, p->t);
    glVertex3f(p->x, p->y, p->z);
  }
  glEnd();
}

// What fog is on, asked of GL only when code other than the layer may have changed it.
void KnowFog(GlLayer& l) {
  if (l.fog_known) return;
  l.fog_enabled = glIsEnabled(GL_FOG) == GL_TRUE;
  if (l.fog_enabled) {
    glGetFloatv(GL_FOG_COLOR, l.fog_color);
    glGetFloatv(GL_FOG_START, &l.fog_start);
    glGetFloatv(GL_FOG_END, &l.fog_end);
    glGetIntegerv(GL_FOG_MODE, &l.fog_mode);
  }
  l.fog_holds_text = false;
  l.fog_known = true;
  TheLayer().bits |= gl_layer::kKnowsFog;
}

void ScriptPrimitiveToGl(GlLayer& l);

// One run of the recorded draws with its state set around it. `arrays`: the client arrays are
// on (else the run goes vertex by vertex); `texcoords_on` tracks their texture coordinates.
void DrawRun(GlLayer& l, const GlLayer::Run& run, bool arrays, bool* texcoords_on) {
  const GlQuadState& st = run.state;
  const bool textured = st.texturing == GlTexturing::kOn;
  if (textured) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, st.texture);
    if (st.clamp) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    }
  } else if (st.texturing == GlTexturing::kOff) {
    glDisable(GL_TEXTURE_2D);
  }
  // Saving fog with the attribute stack would copy a large block each time in this driver:
  // the layer keeps track of it instead. A caller's fog comes back as it was; without one,
  // fog is left off with the text's parameters (linear, black, 0 to 1), whichever the text.
  // Text of one brightness is drawn with fog off, which at depth 0 looks the same.
  if (st.text_fog || st.no_fog) KnowFog(l);
  if ((st.text_fog || (st.no_fog && !l.fog_enabled)) && !l.fog_holds_text) {
    static const GLfloat kBlack[4] = {0, 0, 0, 1};
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, kBlack);
    glFogf(GL_FOG_START, 0);
    glFogf(GL_FOG_END, 1);
    l.fog_holds_text = true;
  }
  if (st.text_fog) {
    if (!l.fog_enabled) glEnable(GL_FOG);
  } else if (st.no_fog && l.fog_enabled) {
    glDisable(GL_FOG);
  }
  if (st.plain_texture_matrix) {
    glPushAttrib(GL_TRANSFORM_BIT);  // the matrix mode
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
  }
  if (arrays) {
    if (textured != *texcoords_on) {
      if (textured) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      else glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      *texcoords_on = textured;
    }
    DrawArraysInPieces(run);
  } else {
    DrawVertexByVertex(l.batch.data(), run, textured);
  }
  if (st.plain_texture_matrix) {
    glPopMatrix();
    glPopAttrib();
  }
  if (st.text_fog) {
    if (l.fog_enabled) {
      glFogfv(GL_FOG_COLOR, l.fog_color);
      glFogf(GL_FOG_START, l.fog_start);
      glFogf(GL_FOG_END, l.fog_end);
      glFogi(GL_FOG_MODE, l.fog_mode);
      l.fog_holds_text = false;
    } else {
      glDisable(GL_FOG);
    }
  } else if (st.no_fog && l.fog_enabled) {
    glEnable(GL_FOG);
  }
  if (textured) {
    if (st.clamp) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    glDisable(GL_TEXTURE_2D);
  }
  ++l.counters.draws;
}

void DrawBatch() {
  GlLayer& l = TheLayer();
  // Something else is to reach GL inside a script's Begin: the Begin goes to GL as it was.
  if (l.script_mode) return ScriptPrimitiveToGl(l);
  if (l.used == 0) return;
  SetShaderStateAside();
  const bool arrays = l.used >= kArrayDrawQuads * 4;
  bool texcoords_on = false;
  if (arrays) ArraysOn(l.batch);
  for (const GlLayer::Run& run : l.runs) DrawRun(l, run, arrays, &texcoords_on);
  if (arrays) ArraysOff(texcoords_on);
  // The colour array leaves GL's current colour undefined: it is the library's last one.
  if (l.color_known) {
    l.color_to_give = true;
    GiveColor();
  }
  l.batch_peak = std::max(l.batch_peak, l.used);
  l.used = 0;
  l.runs.clear();
}

// Before a draw of the layer's own that is not batched: what is batched goes first.
void BeforeDirectDraw() {
  DrawBatch();
  SetShaderStateAside();
  GiveColor();
}

void SetScissor(const GlLayer::Scissor& s) {
  if (s.enabled) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(s.box[0], s.box[1], s.box[2], s.box[3]);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
}

// The context goes: quads still batched (of a frame never to be shown, and of textures that
// die with it) are dropped, and nothing is known of GL until the next context is set up, so
// that no GL call follows while there is none.

void DeletePresentation() {
  Presentation& p = TheLayer().presentation;
  if (p.framebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &p.framebuffer);
    glDeleteRenderbuffers(1, &p.color);
    glDeleteRenderbuffers(1, &p.depth_stencil);
  }
  p = Presentation();
}

void ForgetContext() {
  // Its objects die with the context.
  TheLayer().presentation = Presentation();
  GlLayer& l = TheLayer();
  l.used = 0;
  l.runs.clear();
  l.script_mode = 0;
  l.color_known = l.color_to_give = l.scissor_known = l.viewport_known = l.fog_known = false;
  l.fog_holds_text = false;
  TheLayer().shader_aside.aside = false;  // the state went with the context
  TheLayer().shader_aside.attrib_count = 0;
  UpdateAttention();
}
}  // namespace

void gl_layer::HandOver(bool fog_too) {
  GlLayer& l = TheLayer();
  DrawBatch();
  GiveColor();
  PutShaderStateBack();
  l.color_known = l.scissor_known = l.viewport_known = false;
  if (fog_too) l.fog_known = false;
  UpdateAttention();
}

size_t GlShrinkBatch() {
  GlLayer& l = TheLayer();
  const size_t peak = std::max(l.batch_peak, l.used);
  l.batch_peak = 0;
  const size_t keep = std::max<size_t>(peak * 2, 65536 / sizeof(LayerVertex));
  if (l.batch.capacity() <= keep) return 0;
  const size_t freed = (l.batch.capacity() - keep) * sizeof(LayerVertex);
  std::vector<LayerVertex> smaller;
  smaller.reserve(keep);
  smaller.assign(l.batch.begin(), l.batch.begin() + (ptrdiff_t)l.used);
  smaller.resize(keep);
  l.batch.swap(smaller);
  return freed;
}

namespace {
// Room for `vertices` more of the given state and primitive at the end of the recorded draws.
LayerVertex* Record(GlLayer& l, const GlQuadState& state, GLenum mode, size_t vertices) {
  if (l.runs.empty() || l.runs.back().mode != mode || !(l.runs.back().state == state))
    l.runs.push_back(GlLayer::Run{state, mode, (GLint)l.used, 0});
  if (l.used + vertices > l.batch.size()) l.batch.resize(std::max(l.batch.size() * 2, l.used + vertices));
  LayerVertex* v = &l.batch[l.used];
  l.used += vertices;
  l.runs.back().count += (GLsizei)vertices;
  l.bits |= gl_layer::kHolds;
  return v;
}

// Drops the last `vertices` recorded (all of the last run's or fewer).
void Unrecord(GlLayer& l, size_t vertices) {
  l.used -= vertices;
  l.runs.back().count -= (GLsizei)vertices;
  if (l.runs.back().count == 0) l.runs.pop_back();
}

// The script's Begin being recorded goes to GL as the script gave it: what was recorded
// before it is drawn, then GL enters the Begin and gets its vertices so far, so that the
// script's next calls (which are not recorded) continue it.
void ScriptPrimitiveToGl(GlLayer& l) {
  const GLenum mode = l.script_mode;
  l.script_mode = 0;
  const std::vector<LayerVertex> open(l.batch.begin() + (ptrdiff_t)l.script_first,
                                      l.batch.begin() + (ptrdiff_t)l.used);
  if (!open.empty()) Unrecord(l, open.size());
  DrawBatch();
  GiveColor();
  glBegin(mode);
  for (const LayerVertex& v : open) {
    glColor4f(v.r, v.g, v.b, v.a);
    glVertex3f(v.x, v.y, v.z);
  }
  // A colour set after the last vertex is GL's current one.
  l.color_to_give = true;
  GiveColor();
}

// Scripts' drawing joins the recorded draws only where GL would draw the same: not while a
// display list is being compiled (it must hold the draws) nor once scripts use the state of
// the shader era, which the layer sets aside around its own drawing.
bool ScriptsRecorded(const GlLayer& l) {
  return !l.script_list_open && !l.script_shader_state && OsGlContextCurrent();
}
}  // namespace

LayerVertex* GlAddQuads(const GlQuadState& state, int quads) {
  GlLayer& l = TheLayer();
  // Library drawing inside a script's Begin reaches GL as it did before the scripts' drawing
  // was recorded (and fails there just the same).
  if (l.script_mode) ScriptPrimitiveToGl(l);
  l.counters.quads += quads;
  return Record(l, state, GL_QUADS, (size_t)quads * 4);
}

bool GlScriptColor(float r, float g, float b, float a, bool inside_begin) {
  GlLayer& l = TheLayer();
  if ((inside_begin && !l.script_mode) || !ScriptsRecorded(l)) return false;
  GlSetColor(Color(r, g, b, a));
  return true;
}

bool GlScriptRect(float x1, float y1, float x2, float y2) {
  GlLayer& l = TheLayer();
  if (l.script_mode || !ScriptsRecorded(l)) return false;
  const Color c = GlGetColor();
  LayerVertex* v = Record(l, GlQuadState(), GL_QUADS, 4);
  v[0] = LayerVertex{x1, y1, 0, 0, 0, c.r, c.g, c.b, c.a};
  v[1] = LayerVertex{x2, y1, 0, 0, 0, c.r, c.g, c.b, c.a};
  v[2] = LayerVertex{x2, y2, 0, 0, 0, c.r, c.g, c.b, c.a};
  v[3] = LayerVertex{x1, y2, 0, 0, 0, c.r, c.g, c.b, c.a};
  return true;
}

bool GlScriptBegin(GLenum mode) {
  GlLayer& l = TheLayer();
  if (l.script_mode || (mode != GL_QUADS && mode != GL_TRIANGLES) || !ScriptsRecorded(l)) return false;
  GlGetColor();  // known now: GL answers no query inside the Begin
  l.script_mode = mode;
  l.script_first = l.used;
  l.bits |= gl_layer::kHolds;
  return true;
}

bool GlScriptVertex(float x, float y, float z) {
  GlLayer& l = TheLayer();
  if (!l.script_mode) return false;
  const Color& c = l.color;
  *Record(l, GlQuadState(), l.script_mode, 1) = LayerVertex{x, y, z, 0, 0, c.r, c.g, c.b, c.a};
  return true;
}

bool GlScriptEnd() {
  GlLayer& l = TheLayer();
  if (!l.script_mode) return false;
  // GL leaves out a last primitive given only in part.
  const size_t given = l.used - l.script_first;
  const size_t part = given % (l.script_mode == GL_QUADS ? 4 : 3);
  if (part) Unrecord(l, part);
  l.script_mode = 0;
  return true;
}

void GlFlush() {
  DrawBatch();
  UpdateAttention();
}

GlLayerCounters GlGetCounters() { return TheLayer().counters; }
void GlResetCounters() { TheLayer().counters = GlLayerCounters(); }

void GlSetColor(const Color& color) {
  GlLayer& l = TheLayer();
  l.color = color;
  l.color_known = true;
  // Batched quads carry their own colours: GL gets this one when something else needs it.
  l.color_to_give = true;
  TheLayer().bits |= gl_layer::kHolds;
}

Color GlGetColor() {
  GlLayer& l = TheLayer();
  if (!l.color_known) {
    GLfloat c[4] = {1, 1, 1, 1};
    glGetFloatv(GL_CURRENT_COLOR, c);
    l.color = Color(c[0], c[1], c[2], c[3]);
    l.color_known = true;
    TheLayer().bits |= gl_layer::kHolds;
  }
  return l.color;
}

void GlTexturingOff() {
  BeforeDirectDraw();
  glDisable(GL_TEXTURE_2D);
}

void GlSetDottedLines(bool dotted) {
  BeforeDirectDraw();
  if (dotted) {
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x5555);
  } else {
    glLineStipple(1, 0xFFFF);
    glDisable(GL_LINE_STIPPLE);
  }
}

void GlPushClip(int x, int y, int width, int height) {
  GlLayer& l = TheLayer();
  DrawBatch();
  if (!l.scissor_known) {
    l.scissor.enabled = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (l.scissor.enabled) glGetIntegerv(GL_SCISSOR_BOX, l.scissor.box);
    l.scissor_known = true;
  }
  l.clip_stack.push_back(l.scissor);
  l.scissor.enabled = true;
  l.scissor.box[0] = x;
  l.scissor.box[1] = y;
  l.scissor.box[2] = width;
  l.scissor.box[3] = height;
  SetScissor(l.scissor);
  TheLayer().bits |= gl_layer::kHolds;
}

void GlPopClip() {
  GlLayer& l = TheLayer();
  ASSERT(!l.clip_stack.empty());
  DrawBatch();
  GlLayer::Scissor before = l.clip_stack.back();
  l.clip_stack.pop_back();
  // The old box comes back only where the test was on (as it was found).
  if (before.enabled) {
    glScissor(before.box[0], before.box[1], before.box[2], before.box[3]);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  l.scissor = before;
  l.scissor_known = true;
  TheLayer().bits |= gl_layer::kHolds;
}

int GlViewportHeight() {
  GlLayer& l = TheLayer();
  if (!l.viewport_known) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    l.viewport_height = viewport[3];
    l.viewport_known = true;
    TheLayer().bits |= gl_layer::kHolds;
  }
  return l.viewport_height;
}

void GlSetUpContext(int width, int height) {
  GlLayer& l = TheLayer();
  l.used = 0;  // quads of the old context's textures
  l.runs.clear();
  l.script_mode = 0;
  l.clip_stack.clear();
  glEnable(GL_CULL_FACE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glClearDepth(1);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  GLfloat ambient[4] = {0, 0, 0, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glHint(GL_FOG_HINT, GL_FASTEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glFrontFace(GL_CW);
  // A new context: default colour and scissor, nothing else known.
  l.color = Color(1, 1, 1, 1);
  l.color_known = true;
  l.color_to_give = false;
  l.scissor = GlLayer::Scissor();
  l.scissor_known = true;
  l.fog_known = true;
  l.fog_enabled = l.fog_holds_text = false;
  GlSetViewport(width, height);
}

void GlSetViewport(int width, int height) {
  GlLayer& l = TheLayer();
  DrawBatch();
  glViewport(0, 0, width, height);
  l.viewport_height = height;
  l.viewport_known = true;
  UpdateAttention();
}

void GlBeginFrame(int width, int height, bool clear_stencil) {
  BeforeDirectDraw();
  // Whatever framebuffer the last frame's scripts left bound, the frame goes to the screen's.
  if (TheLayer().presentation.framebuffer) glBindFramebuffer(GL_FRAMEBUFFER, TheLayer().presentation.framebuffer);
  glClear(GL_COLOR_BUFFER_BIT | (clear_stencil ? GL_STENCIL_BUFFER_BIT : 0));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glTranslatef(-1, 1, -1);
  glScalef(2.0f / width, -2.0f / height, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

bool GlSetPresentation(int width, int height, int out_width, int out_height) {
  Presentation& p = TheLayer().presentation;
  BeforeDirectDraw();
  if (out_width <= 0 || out_height <= 0 || (out_width == width && out_height == height)) {
    DeletePresentation();
    return true;
  }
  if (p.framebuffer && p.width == width && p.height == height) {
    p.out_width = out_width;
    p.out_height = out_height;
    return true;
  }
  DeletePresentation();
  if (epoxy_gl_version() < 30 && !epoxy_has_gl_extension("GL_ARB_framebuffer_object")) {
    LOG("Cannot scale the picture: the GL has no framebuffer objects");
    return false;
  }
  glGenFramebuffers(1, &p.framebuffer);
  glGenRenderbuffers(1, &p.color);
  glGenRenderbuffers(1, &p.depth_stencil);
  glBindRenderbuffer(GL_RENDERBUFFER, p.color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, p.depth_stencil);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, p.framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, p.color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, p.depth_stencil);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    LOG("Cannot scale the picture: the offscreen target is incomplete");
    DeletePresentation();
    return false;
  }
  p.width = width;
  p.height = height;
  p.out_width = out_width;
  p.out_height = out_height;
  return true;
}

void GlPresentFrame() {
  const Presentation& p = TheLayer().presentation;
  if (!p.framebuffer) return;
  BeforeDirectDraw();
  // The blit and the bars must not be clipped or masked by what the frame left set.
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  GLfloat clear[4];
  GLboolean mask[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, p.framebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const OsRect r = OsFitWithBars(p.width, p.height, p.out_width, p.out_height);
  const int bottom = p.out_height - r.y - r.height;  // GL counts rows from the bottom
  glBlitFramebuffer(0, 0, p.width, p.height, r.x, bottom, r.x + r.width, bottom + r.height, GL_COLOR_BUFFER_BIT,
                    GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, p.framebuffer);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

unsigned GlScreenFramebuffer() { return TheLayer().presentation.framebuffer; }

void GlScriptsUseClientArrays() { TheLayer().script_client_arrays = true; }
void GlScriptsUseShaderState() { TheLayer().script_shader_state = true; }

void GlSetScriptListOpen(bool open) {
  TheLayer().script_list_open = open;
  if (open) return;
  std::vector<PendingUpload> pending;
  pending.swap(TheLayer().pending_uploads);
  for (const PendingUpload& u : pending) {
    if (u.texture->gl_id_ == 0) continue;
    if (u.bottom == kFilters)
      ApplyFilters(*u.texture);
    else
      u.texture->UploadRows(u.top, u.bottom);
  }
}

// ----- Drawing -----
void DrawRectangle(int x1, int y1, int x2, int y2) {
  BeforeDirectDraw();
  glBegin(GL_LINE_LOOP);
  glVertex2f(x1 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y2 + 0.5f);
  glVertex2f(x1 + 0.5f, y2 + 0.5f);
  glEnd();
}

void DrawLine(int x1, int y1, int x2, int y2) {
  BeforeDirectDraw();
  glBegin(GL_LINES);
  glVertex2f(x1 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y2 + 0.5f);
  glEnd();
  // Lines leave out their last pixel; the end points are drawn again so both are lit.
  glBegin(GL_POINTS);
  glVertex2f(x1 + 0.5f, y1 + 0.5f);
  glVertex2f(x2 + 0.5f, y2 + 0.5f);
  glEnd();
}

namespace {
void Corner(LayerVertex* v, float x, float y, float z, float s, float t, const Color& c) {
  v->x = x;
  v->y = y;
  v->z = z;
  v->s = s;
  v->t = t;
  v->r = c.r;
  v->g = c.g;
  v->b = c.b;
  v->a = c.a;
}
}  // namespace

void DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3) {
  // Given clockwise on the screen (y down), the front face of the window's set-up, so that
  // culling never drops it whatever order the corners came in.
  if ((x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1) < 0) {
    std::swap(x2, x3);
    std::swap(y2, y3);
  }
  // Batched as a quad whose last two corners are one point: GL splits a quad into two
  // triangles, one of them this one and the other empty, so the same pixels are lit.
  const Color c = GlGetColor();
  LayerVertex* v = GlAddQuads(GlQuadState(), 1);
  Corner(v, x1, y1, 0, 0, 0, c);
  Corner(v + 1, x2, y2, 0, 0, 0, c);
  Corner(v + 2, x3, y3, 0, 0, 0, c);
  Corner(v + 3, x3, y3, 0, 0, 0, c);
}

void DrawFilledRectangle(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const Color c = GlGetColor();
  LayerVertex* v = GlAddQuads(GlQuadState(), 1);
  Corner(v, (float)x1, (float)y1, 0, 0, 0, c);
  Corner(v + 1, (float)(x2 + 1), (float)y1, 0, 0, 0, c);
  Corner(v + 2, (float)(x2 + 1), (float)(y2 + 1), 0, 0, 0, c);
  Corner(v + 3, (float)x1, (float)(y2 + 1), 0, 0, 0, c);
}

void DrawShadedQuads(const LayerVertex* corners, int quads, const Color& last) {
  LayerVertex* v = GlAddQuads(GlQuadState(), quads);
  std::copy(corners, corners + (size_t)quads * 4, v);
  GlSetColor(last);
}

void DrawTexturedRectangle(int x1, int y1, int x2, int y2, float s1, float t1, float s2, float t2, bool clamp,
                           const Texture* texture, const Color& color) {
  GlSetColor(color);
  ASSERT(texture->gl_id_);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  GlQuadState state;
  state.texturing = GlTexturing::kOn;
  state.texture = texture->gl_id_;
  state.clamp = clamp;
  LayerVertex* v = GlAddQuads(state, 1);
  Corner(v, (float)x1, (float)y1, 0, s1, t1, color);
  Corner(v + 1, (float)(x2 + 1), (float)y1, 0, s2, t1, color);
  Corner(v + 2, (float)(x2 + 1), (float)(y2 + 1), 0, s2, t2, color);
  Corner(v + 3, (float)x1, (float)(y2 + 1), 0, s1, t2, color);
}

void DrawRotatedTexturedRectangle(int x1, int y1, int x2, int y2, float angle, bool mirror, const Texture* texture,
                                  const Color& color) {
  GlSetColor(color);
  ASSERT(texture->gl_id_);
  const float side = (float)(std::abs(x2 - x1) + 1);
  const float cx = (x1 + x2 + 1) * 0.5f, cy = (y1 + y2 + 1) * 0.5f;
  const float radians = angle * 3.14159265f / 180.0f;
  const float c = std::cos(radians) * side * 0.5f, s = std::sin(radians) * side * 0.5f;
  const float sw = (float)texture->GetWidth() / texture->GetInternalWidth();
  const float th = (float)texture->GetHeight() / texture->GetInternalHeight();
  const float left = mirror ? sw : 0, right = mirror ? 0 : sw;
  // Corners of the unit square (-1..1) turned by the angle about the centre.
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  const float tex[4][2] = {{left, 0}, {right, 0}, {right, th}, {left, th}};
  GlQuadState state;
  state.texturing = GlTexturing::kOn;
  state.texture = texture->gl_id_;
  state.clamp = true;
  LayerVertex* v = GlAddQuads(state, 1);
  for (int i = 0; i < 4; ++i) {
    float u = corners[i][0], w = corners[i][1];
    Corner(v + i, cx + u * c - w * s, cy + u * s + w * c, 0, tex[i][0], tex[i][1], color);
  }
}

// ----- What the host draws itself -----

void GlBeforeScriptDrawing() { GlBeforeGlThatKeepsFog(); }

void GlDrawQuadsNow(const LayerVertex* corners, int quads) {
  GlBeforeGlThatKeepsFog();
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  for (int i = 0; i < quads * 4; ++i) {
    const LayerVertex& v = corners[i];
    glColor4f(v.r, v.g, v.b, v.a);
    glVertex2f(v.x, v.y);
  }
  glEnd();
}

void GlSetOrthoProjection(double left, double right, double bottom, double top) {
  GlBeforeGlThatKeepsFog();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(left, right, bottom, top, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void GlPerspective(double fovy, double aspect, double z_near, double z_far) {
  GlBeforeGlThatKeepsFog();
  gluPerspective(fovy, aspect, z_near, z_far);
}

void GlSelectTexelCentredTexture(const Texture* texture) {
  GlBeforeGlThatKeepsFog();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture->gl_id_);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatef(-0.5f / texture->GetInternalWidth(), -0.5f / texture->GetInternalHeight(), 0);
  glMatrixMode(GL_MODELVIEW);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void GlUnselectTexture() {
  GlBeforeGlThatKeepsFog();
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

namespace {
// The window's pixels as GL holds them in `buffer`, bottom row first. The script's pixel-store
// settings must not make the read leave the buffer; what the script chose to read from stays.
std::vector<unsigned char> ReadWindowPixels(GLenum buffer, int width, int height) {
  std::vector<unsigned char> pixels((size_t)width * height * 4);
  const GLenum kPack[] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS};
  const GLint kPlain[] = {4, 0, 0, 0};
  GLint saved[4], read_buffer = GL_BACK;
  for (int i = 0; i < 4; ++i) {
    glGetIntegerv(kPack[i], &saved[i]);
    glPixelStorei(kPack[i], kPlain[i]);
  }
  glGetIntegerv(GL_READ_BUFFER, &read_buffer);
  // A scaled fullscreen frame lives in the offscreen target, at the window's size, until the
  // next frame is drawn: front and back alike are read from there.
  if (GlScreenFramebuffer() != 0) buffer = GL_COLOR_ATTACHMENT0;
  glReadBuffer(buffer);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
  glReadBuffer((GLenum)read_buffer);
  for (int i = 0; i < 4; ++i) glPixelStorei(kPack[i], saved[i]);
  return pixels;
}
}  // namespace

std::vector<unsigned char> GlReadFrameBeingDrawn(int width, int height) {
  GlBeforeGlThatKeepsFog();  // everything of the frame is in the buffer read
  return ReadWindowPixels(GL_BACK, width, height);
}

std::vector<unsigned char> GlReadFrameShown(int width, int height) {
  GlBeforeGlThatKeepsFog();
  // Errors left by earlier GL calls must not pass for a failed read.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
  std::vector<unsigned char> pixels = ReadWindowPixels(GL_FRONT, width, height);
  const bool unreadable = glGetError() != GL_NO_ERROR ||
                          std::all_of(pixels.begin(), pixels.end(), [](unsigned char b) { return b == 0; });
  if (unreadable) pixels = ReadWindowPixels(GL_BACK, width, height);
  return pixels;
}
