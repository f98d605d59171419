// The drawing layer against a recording GL: GL's entry points (libepoxy's function pointers)
// are replaced by recorders, so the test sees which calls reach GL and in which order, without
// a window or a context.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/Image.h"
#include "Brix/OpenGl.h"

namespace {
struct Call {
  std::string name;
  long a = 0, b = 0;
};
std::vector<Call> gCalls;
GLboolean gScissorOn = GL_FALSE;
// GL's fog as the recorder keeps it: what the layer reads back and leaves behind.
struct Fog {
  bool on = false;
  GLint mode = GL_EXP;
  GLfloat color[4] = {0, 0, 0, 0};
  GLfloat start = 0, end = 1;
};
Fog gFog;
Fog gFogAtDraw;  // as it was at the last draw
std::vector<long> gDrawFirsts;  // the first vertex of each glDrawArrays
size_t gOpenQuads = 0;  // 1 + the index of the quads being given vertex by vertex

void Rec(const char* name, long a = 0, long b = 0) { gCalls.push_back(Call{name, a, b}); }

void InstallRecorder() {
  glDrawArrays = [](GLenum mode, GLint first, GLsizei count) {
    Rec("DrawArrays", (long)mode, count);
    gDrawFirsts.push_back(first);
    gFogAtDraw = gFog;
  };
  // Quads go to GL in one call through arrays, or vertex by vertex between Begin and End: both
  // are one draw, recorded with their number of vertices.
  glBegin = [](GLenum mode) {
    gFogAtDraw = gFog;
    if (mode == GL_QUADS) {
      Rec("BeginQuads", (long)mode);
      gOpenQuads = gCalls.size();
    } else {
      Rec("Begin", (long)mode);
    }
  };
  glEnd = [] {
    Rec("End");
    gOpenQuads = 0;
  };
  glVertex2f = [](GLfloat, GLfloat) {};
  glVertex3f = [](GLfloat, GLfloat, GLfloat) {
    if (gOpenQuads) gCalls[gOpenQuads - 1].b++;
  };
  glTexCoord2f = [](GLfloat, GLfloat) {};
  glEnable = [](GLenum cap) {
    Rec("Enable", (long)cap);
    if (cap == GL_FOG) gFog.on = true;
  };
  glDisable = [](GLenum cap) {
    Rec("Disable", (long)cap);
    if (cap == GL_FOG) gFog.on = false;
  };
  glBindTexture = [](GLenum, GLuint id) { Rec("BindTexture", (long)id); };
  glTexParameteri = [](GLenum, GLenum, GLint v) { Rec("TexParameteri", v); };
  glColor4f = [](GLfloat r, GLfloat g, GLfloat, GLfloat) { Rec("Color4f", (long)(r * 100), (long)(g * 100)); };
  glPushAttrib = [](GLbitfield bits) { Rec("PushAttrib", (long)bits); };
  glPopAttrib = [] { Rec("PopAttrib"); };
  glPushClientAttrib = [](GLbitfield bits) { Rec("PushClientAttrib", (long)bits); };
  glPopClientAttrib = [] { Rec("PopClientAttrib"); };
  glEnableClientState = [](GLenum) {};
  glDisableClientState = [](GLenum) {};
  glVertexPointer = [](GLint, GLenum, GLsizei, const void*) {};
  glColorPointer = [](GLint, GLenum, GLsizei, const void*) {};
  glTexCoordPointer = [](GLint, GLenum, GLsizei, const void*) {};
  glFogi = [](GLenum pname, GLint v) {
    Rec("Fog", (long)pname);
    if (pname == GL_FOG_MODE) gFog.mode = v;
  };
  glFogf = [](GLenum pname, GLfloat v) {
    Rec("Fog", (long)pname);
    if (pname == GL_FOG_START) gFog.start = v;
    if (pname == GL_FOG_END) gFog.end = v;
  };
  glFogfv = [](GLenum pname, const GLfloat* v) {
    Rec("Fog", (long)pname);
    if (pname == GL_FOG_COLOR) std::copy(v, v + 4, gFog.color);
  };
  glMatrixMode = [](GLenum) {};
  glPushMatrix = [] {};
  glPopMatrix = [] {};
  glLoadIdentity = [] {};
  glLineStipple = [](GLint, GLushort) { Rec("LineStipple"); };
  glScissor = [](GLint x, GLint y, GLsizei, GLsizei) { Rec("Scissor", x, y); };
  glIsEnabled = [](GLenum cap) -> GLboolean {
    Rec("IsEnabled");
    return cap == GL_FOG ? (GLboolean)gFog.on : gScissorOn;
  };
  glGetIntegerv = [](GLenum pname, GLint* v) {
    Rec("GetIntegerv");
    if (pname == GL_FOG_MODE) {
      v[0] = gFog.mode;
      return;
    }
    v[0] = v[1] = v[2] = v[3] = 0;
  };
  glGetFloatv = [](GLenum pname, GLfloat* v) {
    Rec("GetFloatv");
    // One value for the fog's start and end, four for colours.
    if (pname == GL_FOG_START || pname == GL_FOG_END) {
      v[0] = pname == GL_FOG_START ? gFog.start : gFog.end;
      return;
    }
    v[0] = v[1] = v[2] = v[3] = 0.5f;
    if (pname == GL_FOG_COLOR) std::copy(gFog.color, gFog.color + 4, v);
  };
  glPixelStorei = [](GLenum, GLint) {};
  glTexSubImage2D = [](GLenum, GLint, GLint, GLint top, GLsizei, GLsizei rows, GLenum, GLenum, const void*) {
    Rec("TexSubImage2D", top, rows);
  };
  glGenTextures = [](GLsizei, GLuint* ids) { ids[0] = 42; };
  glDeleteTextures = [](GLsizei, const GLuint*) { Rec("DeleteTextures"); };
  glGenLists = [](GLsizei) -> GLuint { return 9; };
  glNewList = [](GLuint, GLenum) { Rec("NewList"); };
  glEndList = [] { Rec("EndList"); };
  glCallList = [](GLuint) { Rec("CallList"); };
  glDeleteLists = [](GLuint, GLsizei) {};
}

std::vector<std::string> Names() {
  std::vector<std::string> out;
  for (const Call& c : gCalls) out.push_back(c.name);
  return out;
}

int Count(const std::string& name) {
  int n = 0;
  for (const Call& c : gCalls) n += c.name == name;
  return n;
}

bool IsDraw(const Call& c) { return c.name == "DrawArrays" || c.name == "BeginQuads"; }

// The vertex counts of the draws made, in order.
std::vector<long> Draws() {
  std::vector<long> out;
  for (const Call& c : gCalls)
    if (IsDraw(c)) out.push_back(c.b);
  return out;
}

GlQuadState Textured(GLuint id) {
  GlQuadState s;
  s.texturing = GlTexturing::kOn;
  s.texture = id;
  return s;
}

void AddQuads(const GlQuadState& s, int n) {
  LayerVertex* v = GlAddQuads(s, n);
  for (int i = 0; i < 4 * n; ++i) v[i] = LayerVertex{(float)i, 0, 0, 0, 0, 1, 1, 1, 1};
}

class GlLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallRecorder();
    GlBeforeOtherGl();  // nothing left from another test
    GlFlush();
    GlSetColor(Color(1, 0, 0, 1));
    gCalls.clear();
    gDrawFirsts.clear();
    gScissorOn = GL_FALSE;
    gFog = Fog();
  }
};

class DrawsFilled : public DisplayList {
 protected:
  void Render() override { DrawFilledRectangle(0, 0, 9, 9); }
};

TEST_F(GlLayerTest, QuadsOfOneStateAreOneDrawInTheOrderAdded) {
  AddQuads(Textured(3), 5);
  AddQuads(Textured(3), 2);
  DrawFilledRectangle(0, 0, 9, 9);  // untextured: the state changes, which draws nothing yet
  EXPECT_TRUE(Draws().empty());  // nothing reaches GL until something needs it
  DrawTriangle(0, 0, 0, 5, 5, 0);  // untextured too: a quad of the same draw
  DrawFilledRectangle(20, 0, 29, 9);
  AddQuads(Textured(4), 1);
  GlFlush();
  EXPECT_EQ(Draws(), (std::vector<long>{28, 12, 4}));
  // Each textured draw binds its texture and leaves texturing off; the colour comes back.
  std::vector<long> bound;
  for (const Call& c : gCalls)
    if (c.name == "BindTexture") bound.push_back(c.a);
  EXPECT_EQ(bound, (std::vector<long>{3, 4}));
  EXPECT_EQ(gCalls.back().name, "Color4f");
  EXPECT_EQ(gCalls.back().a, 100);
  const GlLayerCounters n = GlGetCounters();
  EXPECT_GE(n.quads, 10);
}

// A long run goes to GL in pieces of whole quads that follow each other; a run that fits in one
// piece stays one draw.
TEST_F(GlLayerTest, ALongRunIsDrawnInPiecesOfWholeQuadsInOrder) {
  AddQuads(Textured(3), 300);
  AddQuads(Textured(4), 100);
  GlFlush();
  EXPECT_EQ(Draws(), (std::vector<long>{480, 480, 240, 400}));
  EXPECT_EQ(gDrawFirsts, (std::vector<long>{0, 480, 960, 1200}));
  EXPECT_EQ(Count("BindTexture"), 2);
}

// Each kind of interruption draws what was batched before it, and only then does its own GL.
TEST_F(GlLayerTest, EveryOtherUseOfGlDrawsTheBatchFirst) {
  struct Case {
    const char* what;
    void (*interrupt)();
    const char* first_own_call;  // the interruption's own first call after the draw
  };
  const Case cases[] = {
      {"other code (the scripts' gl table)", [] { GlBeforeOtherGl(); }, nullptr},
      {"a line", [] { DrawRectangle(0, 0, 5, 5); }, "Begin"},
      {"a clip", [] { GlPushClip(0, 0, 10, 10); GlPopClip(); }, "IsEnabled"},
      {"dotted lines", [] { GlSetDottedLines(true); GlSetDottedLines(false); }, "Enable"},
      {"texturing off", [] { GlTexturingOff(); }, "Disable"},
      {"a display list", [] { DrawsFilled list; list.Call(); }, "NewList"},
      {"an upload of texture rows (it binds its texture)",
       [] {
         static unsigned char pixels[4 * 4] = {0};
         static Image image(pixels, 4, 4, 8);
         static Texture texture(&image, GL_LINEAR, GL_LINEAR);
         texture.gl_id_ = 8;  // as if uploaded before
         texture.UploadRows(0, 4);
         texture.gl_id_ = 0;
       },
       "PushClientAttrib"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GlBeforeOtherGl();
    gCalls.clear();
    AddQuads(Textured(7), 3);
    c.interrupt();
    ASSERT_FALSE(Draws().empty());
    EXPECT_EQ(Draws()[0], 12);
    if (c.first_own_call) {
      size_t draw = 0, own = gCalls.size();
      for (size_t i = 0; i < gCalls.size(); ++i) {
        if (IsDraw(gCalls[i]) && draw == 0) draw = i + 1;
        if (gCalls[i].name == c.first_own_call && own == gCalls.size() && draw) own = i;
      }
      EXPECT_LT(draw, own + 1) << "the batch is drawn before " << c.first_own_call;
      EXPECT_NE(own, gCalls.size()) << c.first_own_call << " never came after the draw";
    }
  }
}

TEST_F(GlLayerTest, ADisplayListRecordsTheQuadsDrawnInside) {
  DrawsFilled list;
  list.Call();
  const std::vector<std::string> names = Names();
  size_t open = 0, draw = 0, close = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "NewList") open = i + 1;
    if (IsDraw(gCalls[i])) draw = i + 1;
    if (names[i] == "EndList") close = i + 1;
  }
  ASSERT_TRUE(open && draw && close);
  EXPECT_LT(open, draw);
  EXPECT_LT(draw, close);
}

// Known state is not asked of GL on the drawing road; after other code ran, it is asked once.
TEST_F(GlLayerTest, TrackedStateIsNotQueriedUntilOtherCodeRan) {
  GlPushClip(0, 0, 100, 100);  // the first clip after set-up: the state is not known yet
  GlPopClip();
  const int first = Count("IsEnabled") + Count("GetIntegerv");
  gCalls.clear();
  for (int i = 0; i < 50; ++i) {
    AddQuads(Textured(3), 4);
    DrawFilledRectangle(0, 0, 3, 3);  // the colour the layer set
    GlPushClip(i, i, 10, 10);
    GlPushClip(i + 1, i + 1, 5, 5);
    AddQuads(Textured(3), 1);
    GlPopClip();
    GlPopClip();
  }
  GlFlush();
  EXPECT_EQ(Count("IsEnabled") + Count("GetIntegerv") + Count("GetFloatv"), 0);
  EXPECT_LE(first, 2);
  // Nested clips give back the box around them.
  gCalls.clear();
  GlPushClip(1, 2, 30, 30);
  GlPushClip(5, 6, 10, 10);
  GlPopClip();
  ASSERT_FALSE(gCalls.empty());
  EXPECT_EQ(gCalls.back().name, "Scissor");
  EXPECT_EQ(gCalls.back().a, 1);
  EXPECT_EQ(gCalls.back().b, 2);
  GlPopClip();
  EXPECT_EQ(gCalls.back().name, "Disable");
  // Other code may change colour and scissor: both are asked again, once.
  GlBeforeOtherGl();
  gCalls.clear();
  DrawFilledRectangle(0, 0, 3, 3);
  DrawFilledRectangle(5, 0, 8, 3);
  GlPushClip(0, 0, 4, 4);
  GlPopClip();
  EXPECT_EQ(Count("GetFloatv"), 1);
  EXPECT_EQ(Count("IsEnabled"), 1);
}

// Fog is asked again only after code that may change it, also when the layer holds nothing
// else: GL code that keeps fog (most of the scripts' gl table) does not make text ask again.
TEST_F(GlLayerTest, FogIsAskedAgainOnlyAfterCodeThatMayChangeIt) {
  GlQuadState text = Textured(5);
  text.text_fog = true;
  GlBeforeOtherGl();
  gCalls.clear();
  AddQuads(text, 1);
  GlFlush();
  EXPECT_EQ(Count("IsEnabled"), 1);
  GlBeforeGlThatKeepsFog();  // the layer now holds nothing and knows only the fog
  GlBeforeGlThatKeepsFog();
  gCalls.clear();
  AddQuads(text, 1);
  GlFlush();
  EXPECT_EQ(Count("IsEnabled"), 0);
  GlBeforeGlThatKeepsFog();
  GlBeforeOtherGl();  // e.g. gl.Fog: what the layer knew of fog is gone
  gCalls.clear();
  AddQuads(text, 1);
  GlFlush();
  EXPECT_EQ(Count("IsEnabled"), 1);
}

bool SameFog(const Fog& a, const Fog& b) {
  return a.on == b.on && a.mode == b.mode && std::equal(a.color, a.color + 4, b.color) && a.start == b.start &&
         a.end == b.end;
}

// Text is drawn either under its own fog (linear and black from depth 0 to 1, for fonts that
// darken by depth) or with fog off (one brightness), whatever fog the caller had; afterwards the
// caller's fog is back as it was, and fog that was off is left off with the text's parameters.
TEST_F(GlLayerTest, TextDrawsUnderItsOwnFogAndLeavesTheCallersAsItWas) {
  Fog text;
  text.on = true;
  text.mode = GL_LINEAR;
  text.color[3] = 1;
  Fog callers;
  callers.on = true;
  callers.mode = GL_EXP2;
  callers.color[0] = callers.color[3] = 1;
  callers.start = 5;
  callers.end = 10;
  Fog off = text;
  off.on = false;
  Fog callers_off = callers;
  callers_off.on = false;
  struct Case {
    const char* what;
    Fog before;
    bool darkens;
    bool fog_at_draw;
    Fog after;
  };
  const Case cases[] = {
      {"no fog, font that darkens", Fog(), true, true, off},
      {"no fog, plain font", Fog(), false, false, off},
      {"caller's fog, font that darkens", callers, true, true, callers},
      {"caller's fog, plain font", callers, false, false, callers},
      {"caller's fog parameters with fog off, plain font", callers_off, false, false, off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gFog = c.before;
    GlBeforeOtherGl();  // as after the caller's gl.Fog: the layer asks GL again
    GlQuadState state = Textured(5);
    state.text_fog = c.darkens;
    state.no_fog = !c.darkens;
    AddQuads(state, 1);
    GlFlush();
    EXPECT_EQ(gFogAtDraw.on, c.fog_at_draw);
    if (c.fog_at_draw) {
      EXPECT_TRUE(SameFog(gFogAtDraw, text));
    }
    EXPECT_TRUE(SameFog(gFog, c.after));
    // Drawn again while the layer knows the fog: the same, without asking GL.
    gCalls.clear();
    AddQuads(state, 1);
    GlFlush();
    EXPECT_EQ(Count("IsEnabled"), 0);
    EXPECT_EQ(gFogAtDraw.on, c.fog_at_draw);
    EXPECT_TRUE(SameFog(gFog, c.after));
  }
}

TEST_F(GlLayerTest, UploadsWaitForTheEndOfAScriptsDisplayList) {
  unsigned char pixels[8 * 8] = {0};
  Image image(pixels, 8, 8, 8);
  Texture texture(&image, GL_LINEAR, GL_LINEAR);
  texture.gl_id_ = 5;  // as if uploaded
  GlSetScriptListOpen(true);
  texture.UploadRows(2, 4);
  EXPECT_EQ(Count("TexSubImage2D"), 0);
  GlSetScriptListOpen(false);
  ASSERT_EQ(Count("TexSubImage2D"), 1);
  for (const Call& c : gCalls) {
    if (c.name != "TexSubImage2D") continue;
    EXPECT_EQ(c.a, 2);  // from row 2
    EXPECT_EQ(c.b, 2);  // two rows
  }
  // A texture deleted while its upload waits is simply not uploaded.
  gCalls.clear();
  {
    Texture gone(&image, GL_LINEAR, GL_LINEAR);
    gone.gl_id_ = 6;
    GlSetScriptListOpen(true);
    gone.UploadRows(0, 8);
  }
  GlSetScriptListOpen(false);
  EXPECT_EQ(Count("TexSubImage2D"), 0);
  texture.gl_id_ = 0;
}
// Saving the client array state copies all of it; it is done only once scripts set arrays of
// their own (this test runs last: the scripts' use lasts for the process). Few quads go vertex
// by vertex, many through arrays.
TEST_F(GlLayerTest, ClientArraysAreSavedOnlyForScriptsThatSetTheirOwn) {
  AddQuads(Textured(3), 100);  // enough to go through arrays
  GlFlush();
  EXPECT_EQ(Count("DrawArrays"), 1);
  EXPECT_EQ(Count("PushClientAttrib"), 0);
  GlScriptsUseClientArrays();
  AddQuads(Textured(3), 100);
  GlFlush();
  EXPECT_EQ(Count("DrawArrays"), 2);
  EXPECT_EQ(Count("PushClientAttrib"), 1);
  EXPECT_EQ(Count("PopClientAttrib"), 1);
}
}  // namespace
