// The library's drawing layer, its only caller of GL: textures and display lists that outlive
// the GL context (each keeps what it needs to be rebuilt, and three registries let the window
// drop and rebuild them all), batched quads, and the small drawing routines of frames, widgets
// and fonts.
#pragma once

#include <epoxy/gl.h>

#include <memory>
#include <vector>

#include "Brix/Image.h"
#include "Brix/InputStream.h"

class Texture {
 public:
  // Does not own the image. Uploaded at once when the window has a context, else by
  // GlInitAllTextures when it gets one.
  Texture(Image* image, GLenum mag_filter, GLenum min_filter);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // A texture that owns the picture read from the stream, or null.
  static Texture* Load(InputStream stream, GLenum mag_filter, GLenum min_filter);
  static Texture* LoadWithColorKey(InputStream stream, const Color& key, int tolerance, GLenum mag_filter,
                                   GLenum min_filter);

  Image* GetImage() const { return image_; }
  int GetWidth() const { return image_->GetWidth(); }
  int GetHeight() const { return image_->GetHeight(); }
  int GetInternalWidth() const { return image_->GetInternalWidth(); }
  int GetInternalHeight() const { return image_->GetInternalHeight(); }
  GLuint GetGlId() const { return gl_id_; }

  void GlInit();
  void GlShutDown();
  // Gives GL rows [top, bottom) of the picture again (after they changed), or with bottom < 0
  // the whole picture with its mipmaps, now or, while a script compiles a display list, once it
  // ends.
  void UploadRows(int top, int bottom);
  // The filters for magnifying and minifying, kept for every later upload and given to GL now
  // (after the quads already batched are drawn with the old ones) or, while a script compiles a
  // display list, once it ends. The texture bound before stays bound.
  void SetFilters(GLenum mag_filter, GLenum min_filter);
  GLenum GetMagFilter() const { return mag_filter_; }
  GLenum GetMinFilter() const { return min_filter_; }

  GLuint gl_id_ = 0;

 private:
  // A texture that owns its picture (made by Load).
  Texture(std::unique_ptr<Image> image, GLenum mag_filter, GLenum min_filter);

  Image* image_;
  std::unique_ptr<Image> owned_image_;  // null when the picture belongs to someone else
  GLenum mag_filter_, min_filter_;
  int registry_id_ = 0;
};

// One GL display list, compiled on its first Call (which also draws) and again after every
// loss of the context.
class DisplayList {
 public:
  DisplayList();
  virtual ~DisplayList();
  DisplayList(const DisplayList&) = delete;
  DisplayList& operator=(const DisplayList&) = delete;
  void Call();
  void GlShutDown();
  GLuint GetGlId() const { return gl_id_; }

 protected:
  virtual void Render() = 0;

 private:
  GLuint gl_id_ = 0;
  int registry_id_ = 0;
};

// A range of consecutive display lists, compiled together on first use.
class DisplayLists {
 public:
  explicit DisplayLists(int count);
  virtual ~DisplayLists();
  DisplayLists(const DisplayLists&) = delete;
  DisplayLists& operator=(const DisplayLists&) = delete;
  // Calls n lists whose offsets from the range's base are given by names of the GL type.
  void Call(int n, GLenum type, const void* names);
  void GlShutDown();
  int GetCount() const { return count_; }
  GLuint GetBase() const { return base_; }

 protected:
  virtual void Render(int index) = 0;

 private:
  int count_;
  GLuint base_ = 0;
  int registry_id_ = 0;
};

// Called by the window only: upload every texture to a new context, and drop every GL object
// before the context goes (display lists compile again on their next call).
void GlInitAllTextures();
void GlShutDownAll();
// Counts of registered objects (for tests and the restart soak).
int GetNumTextures();
int GetNumDisplayLists();

// Window pixel coordinates, inclusive corners given in any order, in the current colour. They
// leave GL_TEXTURE_2D disabled.
void DrawRectangle(int x1, int y1, int x2, int y2);
void DrawFilledRectangle(int x1, int y1, int x2, int y2);
void DrawLine(int x1, int y1, int x2, int y2);
void DrawTexturedRectangle(int x1, int y1, int x2, int y2, float s1, float t1, float s2, float t2, bool clamp,
                           const Texture* texture, const Color& color);
void DrawRotatedTexturedRectangle(int x1, int y1, int x2, int y2, float angle, bool mirror, const Texture* texture,
                                  const Color& color);

// ----- The drawing layer -----
// Quads are recorded with their state in one array of vertices and reach GL, a draw for each
// run of one state, when anything else is about to touch GL (a change of state alone draws
// nothing). Code outside the library that calls GL (the scripts' gl table, the host's own
// drawing, a game's frames that draw with GL themselves) calls GlBeforeOtherGl first: it draws
// the batch, sets the colour the library last chose, and forgets what the layer knew of GL's
// state, since the other code may change any of it.

// One corner of a batched quad: position (z is the depth the text fog turns into darkness),
// texture coordinate and colour.
struct LayerVertex {
  GLfloat x, y, z;
  GLfloat s, t;
  GLfloat r, g, b, a;
};

enum class GlTexturing : unsigned char {
  kLeave,  // untextured quads drawn with whatever texturing is on (as the frames always have)
  kOff,    // texturing switched off first
  kOn,     // the batch's texture; texturing is off again afterwards
};

struct GlQuadState {
  GlTexturing texturing = GlTexturing::kLeave;
  GLuint texture = 0;             // with kOn
  bool text_fog = false;          // linear black fog from depth 0 to 1 (the fonts' brightness)
  bool no_fog = false;            // fog off while drawn (text of one brightness: depth 0 only)
  bool clamp = false;             // wrap S and T clamped while drawn
  bool plain_texture_matrix = false;  // an identity texture matrix while drawn (sprites)
  bool operator==(const GlQuadState& o) const {
    return texturing == o.texturing && texture == o.texture && text_fog == o.text_fog && no_fog == o.no_fog &&
           clamp == o.clamp && plain_texture_matrix == o.plain_texture_matrix;
  }
};

namespace gl_layer {
// kHolds while the layer holds something that other GL code must not overtake (quads, a colour
// not yet given to GL) or knows something of GL's state that any GL code could make wrong;
// kKnowsFog while it knows GL's fog, which only some GL code can change. Text keeps fog known
// for good, so code that leaves fog alone tests kHolds only, or it would hand over at every call.
enum : unsigned char { kHolds = 1, kKnowsFog = 2 };
// The start of the drawing layer's one state object (GlLayer, in OpenGl.cpp): what the inline
// hand-over below tests, so that it pays one test when there is nothing to hand over.
struct Attention {
  unsigned char bits = 0;
};
extern Attention* g_layer;
void HandOver(bool fog_too);
}  // namespace gl_layer

// The one test other GL code pays when the layer has nothing to hand over.
inline void GlBeforeOtherGl() {
  if (gl_layer::g_layer->bits) gl_layer::HandOver(true);
}
// The same for GL code known to leave fog alone (the host's own drawing, and the scripts' gl
// functions other than those that can change fog), so that text need not ask GL about fog.
inline void GlBeforeGlThatKeepsFog() {
  if (gl_layer::g_layer->bits & gl_layer::kHolds) gl_layer::HandOver(false);
}

// Room for `quads` quads of the given state at the end of the batch (4 corners each, corners
// clockwise from the top-left); drawn in the order added.
LayerVertex* GlAddQuads(const GlQuadState& state, int quads);
// Once a frame: lets go of batch storage far beyond the most the frame batched at once (after a
// frame of a million sprites, say). Returns the bytes let go.
size_t GlShrinkBatch();
// Draws the batch now (no state is forgotten).
void GlFlush();
// Quads kept and draws made since the counters were last reset (for tests and benches).
struct GlLayerCounters {
  long quads = 0;
  long draws = 0;
};
GlLayerCounters GlGetCounters();
void GlResetCounters();

// The colour the next library drawing uses (GL's current colour once handed over).
void GlSetColor(const Color& color);
// The current colour: the one last set, or GL's own after other code ran.
Color GlGetColor();
// Switches 2-D texturing off (in order with the batch).
void GlTexturingOff();
// Line stipple on (a dotted pattern) or off.
void GlSetDottedLines(bool dotted);

// Clipping to a window rectangle (GL coordinates: origin bottom-left), restored by GlPopClip.
void GlPushClip(int x, int y, int width, int height);
void GlPopClip();
// The height of GL's viewport (frames drawn outside a window clip against it).
int GlViewportHeight();

// Called by the window only: its fixed GL state on a new context, the viewport, and the start
// of each frame (cleared, window-pixel projection, identity model-view).
void GlSetUpContext(int width, int height);
void GlSetViewport(int width, int height);
void GlBeginFrame(int width, int height, bool clear_stencil);
// Frames of width x height shown in a drawable of out_width x out_height: when the sizes
// differ, frames are drawn into an offscreen target of the frame's size (so every coordinate,
// viewport, scissor box and pixel read stays as in the window) and GlPresentFrame scales it to
// fill the drawable with its shape kept, black bars beside it. Equal sizes draw straight into
// the window again. False (with a log line) when the GL has no framebuffer objects.
bool GlSetPresentation(int width, int height, int out_width, int out_height);
// Before the swap: shows the offscreen frame, if any, in the drawable.
void GlPresentFrame();
// The framebuffer that stands for the window: the offscreen target while there is one, else 0.
unsigned GlScreenFramebuffer();

// Scripts set client arrays of their own: the layer's draws keep them (by default the layer
// owns the client arrays, and only the vertex array stays on between its draws).
void GlScriptsUseClientArrays();
// Scripts change the active texture unit, the bound array buffer, the blend equation or the
// generic attribute arrays: the layer sets those aside around its own drawing.
void GlScriptsUseShaderState();

// A script is compiling a display list: uploads of texture pixels wait until it ends (GL would
// record them in the list instead of doing them), while draws go into the list.
void GlSetScriptListOpen(bool open);

// The scripts' immediate-mode drawing, recorded with the library's quads where GL would draw
// the same pixels: gl.Color, gl.Rect, and gl.Begin of quads or triangles with gl.Vertex (and
// gl.Color) up to gl.End, while no display list is being compiled and scripts have left the
// state of the shader era alone. Each returns false where the call is to reach GL itself (after
// GlBeforeGlThatKeepsFog, as every other call). Any other GL call inside a recorded Begin
// hands the Begin over to GL with the vertices given so far, and the script goes on there.
// `inside_begin`: the script is between a Begin and its End.
bool GlScriptColor(float r, float g, float b, float a, bool inside_begin);
bool GlScriptRect(float x1, float y1, float x2, float y2);
bool GlScriptBegin(GLenum mode);
bool GlScriptVertex(float x, float y, float z);
bool GlScriptEnd();

// A filled triangle whatever its winding, batched with the untextured quads around it.
void DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3);
// Quads with a colour at each corner, untextured (a window title's shading); `last` is the
// current colour afterwards (the last corner's, as if each corner had set its own).
void DrawShadedQuads(const LayerVertex* corners, int quads, const Color& last);

// ----- What the host draws itself -----
// The host's own drawing (performance bar, error screen, test pattern, screenshots, the scripts'
// texture selection) goes through these, so that the host never calls GL itself nor picks a
// hand-over: each draws what the library has batched first, and none of them changes fog.

// Everything the library has drawn so far reaches GL before the scripts' render function,
// whose own drawing may call GL directly.
void GlBeforeScriptDrawing();
// Quads drawn at once, untextured, each corner in its own colour (only x, y and the colour of
// a corner count); GL's current colour is the last corner's afterwards.
void GlDrawQuadsNow(const LayerVertex* corners, int quads);
// The projection maps [left, right] x [top, bottom] onto the viewport (z in [-1, 1]); the
// model-view becomes the identity.
void GlSetOrthoProjection(double left, double right, double bottom, double top);
// Multiplies the current matrix by a perspective projection (field of view in degrees).
void GlPerspective(double fovy, double aspect, double z_near, double z_far);
// The texture that the scripts' own drawing samples: 2-D texturing on, the texture bound and
// magnified to the nearest texel, and a texture matrix shifting by half a texel so that texel
// centres fall on pixel centres. GlUnselectTexture switches texturing off and the matrix back.
void GlSelectTexelCentredTexture(const Texture* texture);
void GlUnselectTexture();
// The window's pixels (RGBA, bottom row first) of the frame being drawn (the back buffer, read
// before the swap), or of the frame the window shows (the front buffer; where that reads back
// nothing at all, as on a virtual or software-rendered display, the back buffer as the last
// swap left it). The scripts' pixel-store settings and read buffer are kept.
std::vector<unsigned char> GlReadFrameBeingDrawn(int width, int height);
std::vector<unsigned char> GlReadFrameShown(int width, int height);
