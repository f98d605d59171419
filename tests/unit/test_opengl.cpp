// Textures, display lists and the drawing routines in a real window and GL context (the
// test runs under a virtual X server), including a new context that replaces the old one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Brix/Base.h"
#include "Brix/BrixWindow.h"
#include "Brix/OpenGl.h"

namespace {
class CountingList : public DisplayList {
 public:
  int renders = 0;

 protected:
  void Render() override {
    ++renders;
    GlBeforeOtherGl();  // GL called directly, between the library's drawing
    glColor4f(0, 0, 1, 1);
    DrawFilledRectangle(40, 10, 49, 19);
  }
};

void Ortho() {
  GlBeforeOtherGl();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, window()->GetWidth(), window()->GetHeight(), 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_CULL_FACE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

// The back buffer's pixel at window coordinates (origin top-left) as 0xRRGGBB.
unsigned Pixel(int x, int y) {
  unsigned char p[4];
  GlBeforeOtherGl();  // what the library batched is drawn first
  glReadBuffer(GL_BACK);
  glReadPixels(x, window()->GetHeight() - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2];
}

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

void DrawAll(Texture* texture, CountingList* list) {
  Ortho();
  DrawTexturedRectangle(10, 10, 19, 19, 0, 0, 0.25f, 0.25f, true, texture, Color(1, 1, 1, 1));
  list->Call();
  GlBeforeOtherGl();
  glColor4f(0, 1, 0, 1);
  DrawFilledRectangle(7, 32, 3, 34);
}
}  // namespace

TEST(OpenGl, TexturesAndDisplayListsFollowTheContext) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  System::Init();
  unsigned char red[4 * 4 * 3];
  for (int i = 0; i < 16; ++i) red[i * 3] = 255, red[i * 3 + 1] = 0, red[i * 3 + 2] = 0;
  Image image(red, 4, 4, 24);
  Texture before(&image, GL_LINEAR, GL_LINEAR);
  EXPECT_EQ(before.GetGlId(), 0u);  // no context yet
  ASSERT_TRUE(window()->Create(256, 192, false, BrixWindowSettings()));
  EXPECT_NE(before.GetGlId(), 0u);  // uploaded when the window came
  Texture after(&image, GL_LINEAR, GL_LINEAR);
  EXPECT_NE(after.GetGlId(), 0u);  // uploaded at once
  CountingList list;

  DrawAll(&before, &list);
  EXPECT_EQ(Pixel(15, 15), 0xFF0000u);
  EXPECT_EQ(Pixel(45, 15), 0x0000FFu);
  EXPECT_EQ(list.renders, 1);
  // A filled rectangle covers both corners given in any order, inclusive.
  EXPECT_EQ(Pixel(3, 32), 0x00FF00u);
  EXPECT_EQ(Pixel(7, 34), 0x00FF00u);
  EXPECT_EQ(Pixel(8, 33), 0u);
  EXPECT_EQ(Pixel(5, 35), 0u);
  DrawAll(&before, &list);
  EXPECT_EQ(list.renders, 1);  // replayed, not recorded again
  EXPECT_EQ(Pixel(45, 15), 0x0000FFu);

  // Another size makes a new window and context: every texture is uploaded again and the
  // list compiles again on its next call.
  ASSERT_TRUE(window()->Create(320, 240, false, BrixWindowSettings()));
  EXPECT_NE(before.GetGlId(), 0u);
  EXPECT_NE(after.GetGlId(), 0u);
  DrawAll(&before, &list);
  EXPECT_EQ(list.renders, 2);
  EXPECT_EQ(Pixel(15, 15), 0xFF0000u);
  EXPECT_EQ(Pixel(45, 15), 0x0000FFu);
  EXPECT_EQ(GetNumTextures(), 2);
  EXPECT_EQ(GetNumDisplayLists(), 1);

  // The icon reaches the desktop as a 32 x 32 picture (here scaled up from the 4 x 4 red one).
  window()->SetIcon(&image);
  window()->PumpMessages();
  std::string id = RunCommand("xdotool search --pid " + std::to_string(getpid()) + " | tail -n 1");
  ASSERT_FALSE(id.empty());
  std::string icon = RunCommand("xprop -id " + id.substr(0, id.find('\n')) + " -notype -f _NET_WM_ICON 32c ' = $0+' _NET_WM_ICON");
  EXPECT_EQ(icon.rfind("_NET_WM_ICON = 32, 32, 4294901760, 4294901760,", 0), 0u) << icon;
  window()->SetIcon(nullptr);
}
