// The host's layers point one way: a file of quarn/Brix may include the headers of its own layer
// and of the layers below it, never those above, nor anything of the engine layer (quarn/), which
// sits on top and may include the whole library. The library's layers are the table in
// quarn/Brix/layers.txt, from which the build also makes one target per layer; every file of the
// library has to be placed in a layer there, so that a new file is placed on purpose. GL is
// called (and its headers included) only by the drawing layer, OpenGl, inside the library, and in
// the engine layer only by the scripts' `gl` binding (LuaGL_* and the GL handle classes of
// core_glutil): the host draws through the drawing layer's primitives.
// The layers are described for newcomers in the README's "Layout" section.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Tests run in tests/unit of the source tree.
const std::filesystem::path kEngine = "../../quarn";
const std::filesystem::path kLibrary = kEngine / "Brix";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Layer {
  std::string name;
  std::vector<std::string> files;  // names without extension
};

// "name: files" lines, bottom to top; '#' starts a comment line.
std::vector<Layer> ParseLayerTable(const std::string& text) {
  std::vector<Layer> layers;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    Layer layer{line.substr(0, colon), {}};
    std::istringstream files(line.substr(colon + 1));
    for (std::string file; files >> file;) layer.files.push_back(file);
    layers.push_back(layer);
  }
  return layers;
}

const std::vector<Layer>& Layers() {
  static const std::vector<Layer> layers = ParseLayerTable(ReadFile(kLibrary / "layers.txt"));
  return layers;
}

// The engine's place: above every layer of the library.
int EngineLayer() { return (int)Layers().size(); }

// Third-party headers that only one part of the host may include: SDL the OS layer, the sound
// library the sound system, the font rasteriser the fonts ("engine" names the whole engine layer).
const std::vector<std::pair<std::string, std::vector<std::string>>> kPlatformHeaders = {
    {"SDL", {"OsSdl", "OsSdlInput"}},
    {"AL/", {"Sound"}},
    {"ft2build", {"FontFace"}},
    // GL: the drawing layer alone talks to it inside the library; the engine's gl binding too.
    {"epoxy/", {"OpenGl", "engine"}},
    {"GL/", {"OpenGl", "engine"}},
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

// The host's GL callers: the drawing layer, and the scripts' `gl` binding with the GL handle
// classes it keeps.
bool MayCallGl(const std::string& file_stem) {
  return file_stem == "OpenGl" || file_stem.compare(0, 5, "LuaGL") == 0 || file_stem == "core_glutil";
}

// GL calls (glSomething( or gluSomething( outside comments) in a file that is not a GL caller.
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
  for (size_t i = 0; i < Layers().size(); ++i)
    for (const std::string& name : Layers()[i].files)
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

// What is wrong with the includes of one file (empty when nothing is). A file of the library is
// named by its stem ("Font"), a file of the engine by its path from quarn/ ("quarn/core").
std::vector<std::string> Violations(const std::string& file, const std::string& text) {
  std::vector<std::string> out;
  const bool engine = file.compare(0, 6, "quarn/") == 0;
  const int own = engine ? EngineLayer() : LayerOf(file);
  if (own < 0) {
    out.push_back(file + " is in no layer");
    return out;
  }
  if (!engine)
    for (const std::string& call : GlCallsOutsideTheLayer(file, text)) out.push_back(call);
  for (const Include& inc : IncludesOf(text)) {
    if (!inc.quoted) {
      for (const auto& platform : kPlatformHeaders) {
        if (inc.path.compare(0, platform.first.size(), platform.first) != 0) continue;
        bool allowed = false;
        for (const std::string& name : platform.second) allowed = allowed || name == file || (engine && name == "engine");
        if (!allowed) out.push_back(file + " includes the platform header <" + inc.path + ">");
      }
      continue;
    }
    if (inc.path.compare(0, 5, "Brix/") != 0) {
      // The engine's own headers sit beside it; the library knows none of them.
      if (engine && std::filesystem::exists(kEngine / inc.path)) continue;
      out.push_back(file + " includes \"" + inc.path + "\" from outside " + (engine ? "the host" : "the library"));
      continue;
    }
    std::string stem = std::filesystem::path(inc.path.substr(5)).stem().string();
    int layer = LayerOf(stem);
    if (layer < 0) out.push_back(file + " includes \"" + inc.path + "\", which is in no layer");
    else if (layer > own)
      out.push_back(file + " (layer " + Layers()[own].name + ") includes \"" + inc.path + "\" (layer " +
                    Layers()[layer].name + ")");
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
      {"the engine on the whole library and its own headers", "quarn/core",
       "#include \"Brix/System.h\"\n#include \"Brix/Base.h\"\n#include \"core.h\"\n#include \"debug.h\"\n", 0},
      {"the engine on a library header in no layer", "quarn/core", "#include \"Brix/Gadget.h\"\n", 1},
      {"the engine on a header that is nowhere", "quarn/core", "#include \"gadget.h\"\n", 1},
      {"SDL and the font rasteriser in the engine", "quarn/core", "#include <SDL.h>\n#include <ft2build.h>\n", 2},
  };
  for (const CheckerCase& c : cases) EXPECT_EQ(c.violations, (int)Violations(c.file, c.text).size()) << c.name;
}

// What is wrong with the GL use of one engine-layer file (named by its stem): the drawing layer
// gives the engine every primitive it draws with, so GL is the business of the `gl` binding alone
// there.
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

TEST(Layers, TheTableIsReadBottomToTopWithEveryLayerNamed) {
  const std::vector<Layer> layers = ParseLayerTable("# comment: not a layer\nlow: A B\n\nhigh:  C\n");
  ASSERT_EQ(2u, layers.size());
  EXPECT_EQ("low", layers[0].name);
  EXPECT_EQ((std::vector<std::string>{"A", "B"}), layers[0].files);
  EXPECT_EQ("high", layers[1].name);
  EXPECT_EQ((std::vector<std::string>{"C"}), layers[1].files);
  // The library's own table: the log and the OS layer at the bottom, the System on top, and no
  // file in two layers.
  ASSERT_FALSE(Layers().empty()) << std::filesystem::absolute(kLibrary / "layers.txt");
  EXPECT_EQ(0, LayerOf("Base"));
  EXPECT_EQ(EngineLayer() - 1, LayerOf("System"));
  std::map<std::string, int> seen;
  for (const Layer& layer : Layers())
    for (const std::string& file : layer.files) EXPECT_EQ(1, ++seen[file]) << file << " is in two layers";
}

// Every .h and .cpp of a directory with its text; prefix names the engine's files.
std::vector<std::pair<std::string, std::string>> SourceFiles(const std::filesystem::path& dir, const std::string& prefix) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    out.push_back({prefix + entry.path().stem().string(), ReadFile(entry.path())});
  }
  return out;
}

TEST(Layers, EveryFileIncludesOnlyItsOwnLayerAndTheOnesBelow) {
  ASSERT_TRUE(std::filesystem::is_directory(kLibrary)) << std::filesystem::absolute(kLibrary);
  std::vector<std::string> found;
  for (const auto& [dir, prefix] : {std::make_pair(kLibrary, std::string()), std::make_pair(kEngine, std::string("quarn/"))}) {
    const auto files = SourceFiles(dir, prefix);
    // Both the library and the engine have far more files than one layer's worth; an empty or
    // wrong directory must not pass for a clean one.
    EXPECT_GT(files.size(), 20u) << dir;
    for (const auto& [name, text] : files) {
      EXPECT_FALSE(text.empty()) << name;
      for (const std::string& v : Violations(name, text)) found.push_back(v);
    }
  }
  for (const std::string& v : found) ADD_FAILURE() << v;
}

TEST(Layers, OnlyTheGlBindingCallsGlInTheEngineLayer) {
  ASSERT_TRUE(std::filesystem::is_directory(kEngine)) << std::filesystem::absolute(kEngine);
  const auto files = SourceFiles(kEngine, "");
  EXPECT_GT(files.size(), 20u);
  for (const auto& [name, text] : files)
    for (const std::string& v : EngineGlViolations(name, text)) ADD_FAILURE() << v;
}

}  // namespace
