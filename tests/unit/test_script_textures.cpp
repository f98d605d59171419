// Texture for scripts, on a script state of the test's own and without a window (textures then
// wait for a context, so only the pictures and the bookkeeping are made): a texture of its own
// for every call, over pixels decoded once per unchanged file and read again when the file
// changes, freed at the end of the pass once no script value holds it, the memory budget and the
// collection it drives.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "args.h"
#include "core.h"
#include "core_texture.h"
#include "unit_env.h"

namespace {

// An uncompressed 32-bit TGA of one colour (the picture reader tells the format by content).
std::string Tga(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  std::string t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  t += (char)(width & 255);
  t += (char)(width >> 8);
  t += (char)(height & 255);
  t += (char)(height >> 8);
  t += (char)32;
  t += (char)8;
  for (int i = 0; i < width * height; ++i) t += std::string{(char)b, (char)g, (char)r, (char)255};
  return t;
}

std::string gLog;

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

class ScriptTexturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("vextex");
    ASSERT_EQ(getcwd(old_cwd_, sizeof old_cwd_), old_cwd_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ASSERT_EQ(mkdir("data", 0755), 0);
    budget_ = OptionRegistry().at("texturebudgetmb").int_link;
    *budget_ = 1024;
    // The log can be routed once per process, before its first line.
    static const bool kRouted = (LogToFunction([](const std::string& line) { gLog += line; }, false), true);
    (void)kRouted;
    gLog.clear();
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    RegisterEngineBindings(L_);
  }
  void TearDown() override {
    if (L_) lua_close(L_);
    FlushKillList();
    *budget_ = 1024;
    EXPECT_EQ(chdir(old_cwd_), 0);
    EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
  }

  // Runs a chunk that returns one value, as text ("nil", "true" ... or the string).
  std::string Run(const std::string& chunk) {
    int top = lua_gettop(L_);
    if (luaL_loadstring(L_, chunk.c_str()) != 0 || lua_pcall(L_, 0, 1, 0) != 0) {
      ADD_FAILURE() << lua_tostring(L_, -1);
      lua_settop(L_, top);
      return "";
    }
    lua_getglobal(L_, "tostring");
    lua_insert(L_, -2);
    lua_call(L_, 1, 1);
    std::string out = lua_tostring(L_, -1);
    lua_settop(L_, top);
    return out;
  }
  // The end of a frame pass after a full collection: released textures go.
  void EndPass() {
    lua_gc(L_, LUA_GCCOLLECT, 0);
    lua_gc(L_, LUA_GCCOLLECT, 0);
    FlushKillList();
  }

  std::string dir_;
  char old_cwd_[4096];
  int* budget_ = nullptr;
  lua_State* L_ = nullptr;
};

// What a texture of a square picture of `side` pixels counts: GL's mipmap chain at four bytes a
// texel, and the decoded pixels (shared by every texture of one unchanged file).
size_t GlBytes(size_t side) {
  size_t total = 0;
  for (; side >= 1; side /= 2) total += side * side * 4;
  return total;
}
size_t PictureBytes(size_t side) { return side * side * 4; }

TEST_F(ScriptTexturesTest, EveryCallGivesATextureOfItsOwnOverPixelsDecodedOnce) {
  WriteFile("data/gem.png", Tga(64, 64, 255, 0, 0));
  EXPECT_EQ("false", Run("a = Texture('gem') b = Texture('gem') return rawequal(a, b) or a == b"));
  EXPECT_EQ("true", Run("return tostring(a) == tostring(b)"));
  EXPECT_EQ("<texture \"gem>", Run("return tostring(a)"));
  EXPECT_EQ("4278190335", Run("return a:GetPixel(0, 0)"));
  EXPECT_EQ("4278190335", Run("return b:GetPixel(63, 63)"));
  // Two GL textures, one picture.
  EXPECT_EQ(2 * GlBytes(64) + PictureBytes(64), ScriptTextureBytes());
  // Dropping one frees its texture at the end of the pass; the other keeps the picture.
  Run("a = nil return nil");
  EndPass();
  EXPECT_EQ(GlBytes(64) + PictureBytes(64), ScriptTextureBytes());
  EXPECT_EQ("4278190335", Run("return b:GetPixel(0, 0)"));
  Run("b = nil return nil");
  EndPass();
  EXPECT_EQ(0u, ScriptTextureBytes());
}

TEST_F(ScriptTexturesTest, AChangedFileIsReadAgainAndTheOldPictureGoesWithItsLastTexture) {
  WriteFile("data/gem.png", Tga(64, 64, 255, 0, 0));
  Run("old = Texture('gem') return nil");
  // Each kind of change a save makes: new content of the same size (time), another size, and a
  // new file renamed over the old one (inode).
  struct Change {
    const char* what;
    int size;
    unsigned char green;
    bool by_rename;
  } changes[] = {{"rewritten in place", 64, 255, false}, {"resized", 32, 0, false}, {"renamed over", 32, 128, true}};
  int old_size = 64;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    usleep(20000);  // a later modification time even on coarse clocks
    if (c.by_rename) {
      WriteFile("data/new.tmp", Tga(c.size, c.size, 255, c.green, 0));
      ASSERT_EQ(rename("data/new.tmp", "data/gem.png"), 0);
    } else {
      WriteFile("data/gem.png", Tga(c.size, c.size, 255, c.green, 0));
    }
    EXPECT_EQ(std::to_string(255 + c.green * 256 + 255ul * 16777216), Run("new = Texture('gem') return new:GetPixel(0, 0)"));
    // The old one still works for the script that holds it, and still counts with its picture.
    EXPECT_EQ("true", Run("return old:GetWidth() > 0"));
    EXPECT_EQ(GlBytes(old_size) + PictureBytes(old_size) + GlBytes(c.size) + PictureBytes(c.size),
              ScriptTextureBytes());
    Run("old = new new = nil return nil");
    // Collected, but a texture is a GL object: it goes at the end of the pass, not in the
    // collector.
    const size_t both = ScriptTextureBytes();
    lua_gc(L_, LUA_GCCOLLECT, 0);
    lua_gc(L_, LUA_GCCOLLECT, 0);
    EXPECT_EQ(both, ScriptTextureBytes());
    FlushKillList();
    EXPECT_EQ(GlBytes(c.size) + PictureBytes(c.size), ScriptTextureBytes());
    old_size = c.size;
  }
  Run("old = nil return nil");
  EndPass();
  EXPECT_EQ(0u, ScriptTextureBytes());
}

TEST_F(ScriptTexturesTest, ARestartDecodesNothingAgain) {
  WriteFile("data/gem.png", Tga(64, 64, 255, 0, 0));
  Run("keep = Texture('gem') return nil");
  // A restart: the old state closes (its values go in the collector), the new one asks again
  // before the pass ends. The new texture takes the pixels of the old one, which goes.
  lua_close(L_);
  L_ = luaL_newstate();
  luaL_openlibs(L_);
  RegisterEngineBindings(L_);
  EXPECT_EQ("64", Run("keep = Texture('gem') return keep:GetWidth()"));
  EXPECT_EQ(2 * GlBytes(64) + PictureBytes(64), ScriptTextureBytes());  // not decoded a second time
  EndPass();
  EXPECT_EQ(GlBytes(64) + PictureBytes(64), ScriptTextureBytes());
  EXPECT_EQ("4278190335", Run("return keep:GetPixel(0, 0)"));
  ASSERT_EQ(remove("data/gem.png"), 0);
  EXPECT_EQ("nil", Run("return Texture('gem')"));
}

TEST_F(ScriptTexturesTest, TheCandidatesInFrontOfThePictureAreWatchedToo) {
  WriteFile("gem.png", Tga(8, 8, 255, 0, 0));  // the third candidate
  Run("first = Texture('gem') return nil");
  // One in front that does not load changes nothing (the pixels are taken again); one that
  // loads takes over.
  WriteFile("data/gem.jpg", "not a picture");
  EXPECT_EQ("4278190335", Run("again = Texture('gem') return again:GetPixel(0, 0)"));
  EXPECT_EQ(2 * GlBytes(8) + PictureBytes(8), ScriptTextureBytes());
  WriteFile("data/gem.png", Tga(8, 8, 0, 255, 0));
  EXPECT_EQ(std::to_string(255 * 256 + 255ul * 16777216), Run("second = Texture('gem') return second:GetPixel(0, 0)"));
  ASSERT_EQ(remove("data/gem.png"), 0);
  ASSERT_EQ(remove("data/gem.jpg"), 0);
  EXPECT_EQ("4278190335", Run("return Texture('gem'):GetPixel(0, 0)"));
}

TEST_F(ScriptTexturesTest, PastTheBudgetPicturesStillLoadWithOneLogLine) {
  *budget_ = 1;  // MB: room for one 256 x 256 picture with its texture
  for (int i = 0; i < 5; ++i) WriteFile("data/p" + std::to_string(i) + ".png", Tga(256, 256, 0, 0, 255));
  EXPECT_EQ("true", Run("t = {} for i = 0, 4 do t[i] = Texture('p' .. i) end return t[4] ~= nil"));
  EXPECT_EQ(5 * (GlBytes(256) + PictureBytes(256)), ScriptTextureBytes());
  EXPECT_NE(gLog.find("data/p1.png"), std::string::npos) << gLog;
  EXPECT_NE(gLog.find("budget of 1 MB"), std::string::npos) << gLog;
  EXPECT_EQ(1, (int)std::count(gLog.begin(), gLog.end(), '\n')) << gLog;
  // Back under the budget, the line comes again the next time it is passed.
  Run("t = nil return nil");
  EndPass();
  EXPECT_EQ(0u, ScriptTextureBytes());
  gLog.clear();
  EXPECT_EQ("true", Run("t = {Texture('p0'), Texture('p1')} return t[2] ~= nil"));
  EXPECT_EQ(1, (int)std::count(gLog.begin(), gLog.end(), '\n')) << gLog;
}

TEST_F(ScriptTexturesTest, TexturesNoScriptHoldsAreFoundAndFreedInProportionToThoseMade) {
  WriteFile("data/gem.png", Tga(256, 256, 0, 255, 0));
  const size_t one = GlBytes(256);
  // Within one pass, the budget: a full collection frees at once what no script holds.
  *budget_ = 2;
  Run("for i = 1, 100 do Texture('gem') end return nil");
  EXPECT_LE(ScriptTextureBytes(), ((size_t)2 << 20) + one);
  EXPECT_EQ("", gLog);
  EndPass();
  // Across passes, far under the budget: the collection steps the textures drive find the
  // dropped ones, so that they go at the ends of the passes without a full collection.
  *budget_ = 1024;
  size_t most = 0;
  for (int pass = 0; pass < 200; ++pass) {
    Run("for i = 1, 10 do Texture('gem') end return nil");
    most = std::max(most, ScriptTextureBytes());
    FlushKillList();
  }
  EXPECT_LT(most, 100 * one) << "at most " << most / one << " textures at once";
}

}  // namespace
