// The game library's layers point one way: a file of quarn/Brix may include the headers of its
// own layer and of the layers below it, never those above, nor anything of the engine layer
// (quarn/). Every file of the library has to be placed in a layer here, so that a new file is
// placed on purpose. GL is called (and its headers included) only by the drawing layer, OpenGl,
// and in the engine layer only by the scripts' `gl` binding (LuaGL_* and the GL handle classes
// of core_glutil): the host draws through the drawing layer's primitives.
// The layers are described for newcomers in the README's "Layout" section.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Bottom to top. A file's name without its extension decides its layer.
const std::vector<std::vector<std::string>> kLayers = {
    // 0: log, checks, clock, formatting, threads and the OS layer (SDL), with the key
    // vocabulary the OS layer samples and the id list everything stores things in.
    {"Base", "IdList", "Keys", "Thread", "OsSdl", "OsSdlInput"},
    // 1: byte streams, pictures, small helpers and the sound system.
    {"InputStream", "Image", "ImageReaders", "ImageBmp", "ImageGif", "ImageJpeg", "ImageTga", "ImagePng", "Utils",
     "Sound"},
    // 2: GL textures and display lists, fonts and text rendering.
    {"OpenGl", "Font", "FontFace", "FontLimits", "FontShelfPacking", "Utf8", "TextRenderer"},
    // 3: the window with its frame tree, focus and input.
    {"Input", "BrixWindow", "BrixFrameBase", "BrixLayoutFrames"},
    // 4: widgets, text frames, scrolling views, menus, the default GUI style.
    {"BrixFrameWidgets", "BrixTextMarkup", "BrixTextFrames", "BrixSlidersAndButtons", "BrixScrollingFrames"},
    // 5: the System's set-up and frame step, which builds all of the above.
    {"System"},
};

// Third-party headers that only one part of the library may include: SDL the OS layer, the
// sound library the sound system, the font rasteriser the fonts.
const std::vector<std::pair<std::string, std::vector<std::string>>> kPlatformHeaders = {
    {"SDL", {"OsSdl", "OsSdlInput"}},
    {"AL/", {"Sound"}},
    {"ft2build", {"FontFace"}},
    // GL: the drawing layer alone talks to it.
    {"epoxy/", {"OpenGl"}},
    {"GL/", {"OpenGl"}},
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// GL calls (glSomething( or gluSomething( outside comments) in a file that is not among the host's GL callers:
// the drawing layer, and the scripts' `gl` binding with the GL handle classes it keeps.
bool MayCallGl(const std::string& file_stem) {
  return file_stem == "OpenGl" || file_stem.compare(0, 5, "LuaGL") == 0 || file_stem == "core_glutil";
}

std::vector<std::string> GlCallsOutsideTheLayer(const std::string& file_stem, const std::string& text) {
  std::vector<std::string> out;
  if (MayCallGl(file_stem)) return out;
  for (std::string line : Lines(text)) {
    const size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    for (size_t i = 0; i + 3 < line.size(); ++i) {
      if (line.compare(i, 2, "gl") != 0) continue;
      // GL's own functions (glX) and its utility library's (gluX).
      const size_t name = line.compare(i, 3, "glu") == 0 ? i + 3 : i + 2;
      if (name >= line.size() || !isupper((unsigned char)line[name])) continue;
      if (i > 0 && (isalnum((unsigned char)line[i - 1]) || line[i - 1] == '_')) continue;
      size_t j = i + 2;
      while (j < line.size() && (isalnum((unsigned char)line[j]) || line[j] == '_')) ++j;
      size_t k = line.find_first_not_of(" \t", j);
      if (k != std::string::npos && line[k] == '(')
        out.push_back(file_stem + " calls " + line.substr(i, j - i) + " outside the drawing layer");
      i = j;
    }
  }
  return out;
}

int LayerOf(const std::string& stem) {
  for (size_t i = 0; i < kLayers.size(); ++i)
    for (const std::string& name : kLayers[i])
      if (name == stem) return (int)i;
  return -1;
}

struct Include {
  bool quoted;       // "..." rather than <...>
  std::string path;  // as written
};

std::vector<Include> IncludesOf(const std::string& text) {
  std::vector<Include> out;
  for (std::string line : Lines(text)) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, 8, "#include") != 0) continue;
    size_t open = line.find_first_of("\"<", i + 8);
    if (open == std::string::npos) continue;
    char close = line[open] == '"' ? '"' : '>';
    size_t shut = line.find(close, open + 1);
    if (shut == std::string::npos) continue;
    out.push_back({close == '"', line.substr(open + 1, shut - open - 1)});
  }
  return out;
}

// What is wrong with the includes of one library file (empty when nothing is).
std::vector<std::string> Violations(const std::string& file_stem, const std::string& text) {
  std::vector<std::string> out;
  int own = LayerOf(file_stem);
  if (own < 0) {
    out.push_back(file_stem + " is in no layer");
    return out;
  }
  for (const std::string& call : GlCallsOutsideTheLayer(file_stem, text)) out.push_back(call);
  for (const Include& inc : IncludesOf(text)) {
    if (!inc.quoted) {
      for (const auto& platform : kPlatformHeaders) {
        if (inc.path.compare(0, platform.first.size(), platform.first) != 0) continue;
        bool allowed = false;
        for (const std::string& name : platform.second) allowed = allowed || name == file_stem;
        if (!allowed) out.push_back(file_stem + " includes the platform header <" + inc.path + ">");
      }
      continue;
    }
    if (inc.path.compare(0, 5, "Brix/") != 0) {
      out.push_back(file_stem + " includes \"" + inc.path + "\" from outside the library");
      continue;
    }
    std::string stem = std::filesystem::path(inc.path.substr(5)).stem().string();
    int layer = LayerOf(stem);
    if (layer < 0) out.push_back(file_stem + " includes \"" + inc.path + "\", which is in no layer");
    else if (layer > own)
      out.push_back(file_stem + " (layer " + std::to_string(own) + ") includes \"" + inc.path + "\" (layer " +
                    std::to_string(layer) + ")");
  }
  return out;
}

// A file's text and how many faults a checker should find in it.
struct CheckerCase {
  const char* name;
  const char* file;
  const char* text;
  int violations;
};

TEST(Layers, TheCheckerTellsUpwardAndForeignIncludesFromAllowedOnes) {
  const CheckerCase cases[] = {
      {"own layer and below", "BrixWindow",
       "#include \"Brix/BrixWindow.h\"\n#include \"Brix/OpenGl.h\"\n  #include \"Brix/Base.h\"\n#include <vector>\n", 0},
      {"one layer up", "Font", "#include \"Brix/Font.h\"\n#include \"Brix/BrixWindow.h\"\n", 1},
      {"the base reaching the top", "Base", "#include \"Brix/System.h\"\n#include \"Brix/BrixFrameWidgets.h\"\n", 2},
      {"the engine layer", "Image", "#include \"core.h\"\n", 1},
      {"a header in no layer", "Sound", "#include \"Brix/Gadget.h\"\n", 1},
      {"a file in no layer", "Gadget", "#include \"Brix/Base.h\"\n", 1},
      {"SDL outside the OS layer", "BrixWindow", "#include <SDL.h>\n", 1},
      {"SDL in the OS layer", "OsSdlInput", "#include <SDL.h>\n#include \"Brix/OsSdl.h\"\n", 0},
      {"a commented-out include counts as none", "Base", "// #include \"Brix/BrixWindow.h\"\n", 0},
      {"GL headers outside the drawing layer", "BrixWindow", "#include <epoxy/gl.h>\n#include <GL/glu.h>\n", 2},
      {"GL called outside the drawing layer", "Font",
       "  glBegin(GL_QUADS);\n  x = glIsEnabled (GL_FOG); // glEnd();\n  GlSetColor(c); myglFoo(); glyph(1);\n", 2},
      {"the drawing layer's own GL", "OpenGl", "#include <epoxy/gl.h>\n  glDrawArrays(GL_QUADS, 0, 4);\n", 0},
  };
  for (const CheckerCase& c : cases) EXPECT_EQ(c.violations, (int)Violations(c.file, c.text).size()) << c.name;
}

// What is wrong with the GL use of one engine-layer file (quarn/): the drawing layer gives the
// engine every primitive it draws with, so GL is the business of the `gl` binding alone there.
std::vector<std::string> EngineGlViolations(const std::string& file_stem, const std::string& text) {
  std::vector<std::string> out = GlCallsOutsideTheLayer(file_stem, text);
  if (MayCallGl(file_stem)) return out;
  for (const Include& inc : IncludesOf(text))
    if (!inc.quoted && (inc.path.compare(0, 6, "epoxy/") == 0 || inc.path.compare(0, 3, "GL/") == 0))
      out.push_back(file_stem + " includes the GL header <" + inc.path + ">");
  return out;
}

TEST(Layers, TheCheckerTellsTheEnginesOwnGlFromTheBindings) {
  const CheckerCase cases[] = {
      {"raw GL in the engine", "perfbar", "  glBegin(GL_QUADS);\n  glVertex2f(0, 1);\n  glEnd();\n", 3},
      {"a GLU call in the engine", "core_bindings", "  gluPerspective(fovy, aspect, z_near, z_far);\n", 1},
      {"GL headers in the engine", "core", "#include <epoxy/gl.h>\n#include <GL/glu.h>\n", 2},
      {"the drawing layer's primitives and GL constants", "core_texture",
       "#include \"Brix/OpenGl.h\"\n  GlDrawQuadsNow(c, 1);\n  GLenum f = GL_LINEAR;\n", 0},
      {"the gl binding", "LuaGL_funcs", "#include <epoxy/gl.h>\n  glBegin(mode);\n", 0},
      {"the GL handle classes", "core_glutil", "#include <epoxy/gl.h>\n  glDeleteTextures(1, &id);\n", 0},
  };
  for (const CheckerCase& c : cases) EXPECT_EQ(c.violations, (int)EngineGlViolations(c.file, c.text).size()) << c.name;
}

// Every violation `check` finds in the .h and .cpp files of `dir`; `files` counts the files.
template <typename Check>
std::vector<std::string> ViolationsIn(const std::filesystem::path& dir, Check check, int* files) {
  std::vector<std::string> found;
  *files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(text.empty()) << entry.path();
    for (const std::string& v : check(entry.path().stem().string(), text)) found.push_back(v);
    ++*files;
  }
  return found;
}

TEST(Layers, EveryLibraryFileIncludesOnlyItsOwnLayerAndTheOnesBelow) {
  // Tests run in tests/unit of the source tree.
  const std::filesystem::path library = "../../quarn/Brix";
  ASSERT_TRUE(std::filesystem::is_directory(library)) << std::filesystem::absolute(library);
  int files = 0;
  const std::vector<std::string> found = ViolationsIn(library, Violations, &files);
  // The library has far more files than one layer's worth; an empty or wrong directory must
  // not pass for a clean one.
  EXPECT_GT(files, 20);
  for (const std::string& v : found) ADD_FAILURE() << v;
}

TEST(Layers, OnlyTheGlBindingCallsGlInTheEngineLayer) {
  const std::filesystem::path engine = "../../quarn";
  ASSERT_TRUE(std::filesystem::is_directory(engine)) << std::filesystem::absolute(engine);
  int files = 0;
  const std::vector<std::string> found = ViolationsIn(engine, EngineGlViolations, &files);
  EXPECT_GT(files, 20);
  for (const std::string& v : found) ADD_FAILURE() << v;
}

}  // namespace
