// Engine functions and script classes registered with luabind. Kept apart from core.cpp
// because luabind translation units are heavy to compile.

#include "Brix/OpenGl.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include <luabind/detail/class_rep.hpp>
#include <luabind/exception_handler.hpp>
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>

#include <ostream>

#include "Brix/Base.h"
#include "Brix/BrixFrameWidgets.h"
#include "Brix/BrixWindow.h"
#include "Brix/Input.h"
#include "core.h"
#include "core_save.h"
#include "core_sound.h"
#include "core_texture.h"
#include "os.h"
#include "perfbar.h"
#include "script_input.h"
#include "script_stack.h"
#include "record.h"
#include "script_window.h"

namespace {
int GetScreenX() { return ScreenWidth(); }
int GetScreenY() { return ScreenHeight(); }
int GetMouseX() { return RecInt(RecSource::kMouseX, input()->GetMouseX()); }
int GetMouseY() { return RecInt(RecSource::kMouseY, input()->GetMouseY()); }
void ShowMouseCursor(bool shown) { input()->SetMouseCursorVisible(shown); }
bool IsKeyDownFrame(const std::string& name) {
  WarnOfKeyNameTrap("IsKeyDownFrame", name);
  return RecBool(RecSource::kKeyDownFrame, input()->IsKeyDownFrame(ScriptKeyFromName(name)));
}
bool WasKeyPressed_Frame(const std::string& name) {
  WarnOfKeyNameTrap("WasKeyPressed_Frame", name);
  return RecBool(RecSource::kKeyPressedFrame, input()->WasKeyPressed(ScriptKeyFromName(name)));
}
void TriggerExit() { RequestExit(); }
// The per-user directories differ from one machine to the next: a replay gets the recorded ones.
std::string RecordedDirectory(RecSource source, std::string dir) {
  RecText(source, &dir, true);
  return dir;
}
std::string ScriptConfigDirectory() { return RecordedDirectory(RecSource::kConfigDirectory, GetConfigDirectory()); }
std::string ScriptDesktopDirectory() { return RecordedDirectory(RecSource::kDesktopDirectory, GetDesktopDirectory()); }
void ScriptGluPerspective(double fovy, double aspect, double z_near, double z_far) {
  if (!WindowOpenForDrawing()) return;
  GlPerspective(fovy, aspect, z_near, z_far);
}
std::string GetMidName() { return "VEX"; }

// Scripts' strings may hold NUL bytes, which the file system would take as the end of the name:
// "gem.png\0junk" would open gem.png. Such a name names no file at all.
bool NamesAFile(const std::string& name) { return name.find('\0') == std::string::npos; }
bool ScriptScreenshotTo(const std::string& path) { return NamesAFile(path) && ScreenshotTo(path); }
// A sound that is not found ends the host while the driver runs, so a name that cannot be a
// file is a script error at the call instead, which the script can catch.
void CheckSoundName(lua_State* L, const char* function, const std::string& name) {
  if (!NamesAFile(name)) luaL_error(L, "%s: the sound name holds a NUL byte", function);
}
void ScriptPlaySound(lua_State* L, const std::string& name, float volume) {
  CheckSoundName(L, "PlaySound_Core", name);
  PlaySound_Core(name, volume);
}
SoundSource ScriptControlSound(lua_State* L, const std::string& name, float volume, bool loop) {
  CheckSoundName(L, "ControlSound_Core", name);
  return ControlSound_Core(name, volume, loop);
}
// A player for the script, or nil (the reason is in the log). A name with a NUL byte names no
// file, and says so in the log like any other file that cannot be played.
luabind::object ScriptSoundPlayer(lua_State* L, const char* function, const std::string& file, bool stream) {
  SoundPlayer* player = OpenScriptSound(function, file, stream);
  if (player) return luabind::object(L, DontKillMeBro<SoundPlayer>(player));
  lua_pushnil(L);
  luabind::object nil(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return nil;
}
luabind::object ScriptSoundStream(lua_State* L, const std::string& file) {
  return ScriptSoundPlayer(L, "Sound_Stream", file, true);
}
luabind::object ScriptSoundLoad(lua_State* L, const std::string& file) {
  return ScriptSoundPlayer(L, "Sound_Load", file, false);
}
// Scripts cannot build a Color, so they give its four components. A reference, so that nil is
// the binding's script error rather than a null frame.
void Text_SetColor(TextFrame& frame, float red, float green, float blue, float alpha) {
  frame.SetColor(Color(red, green, blue, alpha));
}

luabind::object ScriptNil(lua_State* L) {
  lua_pushnil(L);
  luabind::object nil(luabind::from_stack(L, -1));
  lua_pop(L, 1);
  return nil;
}

// Another font file for text frames, looked up as the host's font is: the name as given (from
// the game directory), then under data/. One font per file (device and inode), whatever the
// spelling of its name; it goes at the end of a pass in which no script value holds it, no
// text frame draws with it and no text of another font's frame was laid out with it.
struct LoadedFont {
  Font* font;
  unsigned long long device, inode;
  int script_refs = 0;
};
std::vector<LoadedFont*>& LoadedFonts() {
  static auto* fonts = new std::vector<LoadedFont*>();
  return *fonts;
}
bool gFontSweepQueued = false;

void SweepFonts(void*);
void QueueFontSweep() {
  if (gFontSweepQueued) return;
  gFontSweepQueued = true;
  gKillList.push_back({nullptr, &SweepFonts});
}

// Fonts no script holds any more go once nothing draws with them; while a frame still does,
// the look is repeated at the end of every pass (a few fonts at most).
void SweepFonts(void*) {
  gFontSweepQueued = false;
  std::vector<LoadedFont*>& fonts = LoadedFonts();
  bool waiting = false;
  for (size_t i = 0; i < fonts.size();) {
    LoadedFont* f = fonts[i];
    if (f->script_refs == 0 && f->font->GetUses() == 0 && f->font->GetNumRenderers() == 0) {
      delete f->font;
      delete f;
      fonts.erase(fonts.begin() + i);
      continue;
    }
    waiting = waiting || f->script_refs == 0;
    ++i;
  }
  if (waiting) QueueFontSweep();
}

// What script values of a font hold.
class FontRef {
 public:
  FontRef() : f_(nullptr) {}
  explicit FontRef(LoadedFont* f) : f_(f) {
    if (f_) ++f_->script_refs;
  }
  FontRef(const FontRef& o) : FontRef(o.f_) {}
  FontRef& operator=(const FontRef& o) {
    if (o.f_) ++o.f_->script_refs;
    Drop();
    f_ = o.f_;
    return *this;
  }
  ~FontRef() { Drop(); }
  Font* get() const { return f_ ? f_->font : nullptr; }

 private:
  void Drop() {
    // Inside the garbage collector: the font goes at the end of the pass at the earliest.
    if (f_ && --f_->script_refs == 0) QueueFontSweep();
    f_ = nullptr;
  }
  LoadedFont* f_;
};
Font* get_pointer(const FontRef& p) { return p.get(); }

// The loaded font of the file at path, loading it when new; null when it does not load.
LoadedFont* FontOfFile(const std::string& path) {
  FileIdentity id;
  if (!GetRegularFileIdentity(path, &id)) return nullptr;
  for (LoadedFont* f : LoadedFonts())
    if (f->device == id.device && f->inode == id.inode) return f;
  Font* font = nullptr;
  // Out of memory for a font is a font that does not load, not a script error.
  try {
    font = Font::Load(OpenFileStream(path, kFontFileLimit));
  } catch (const std::bad_alloc&) {
    LOG("Font_Load: %s not loaded: out of memory", path.c_str());
    return nullptr;
  }
  if (!font) return nullptr;
  LoadedFonts().push_back(new LoadedFont{font, id.device, id.inode});
  return LoadedFonts().back();
}

luabind::object Font_Load(lua_State* L, const std::string& name) {
  LoadedFont* font = name.empty() ? nullptr : FontOfFile(name);
  if (!font && !name.empty()) font = FontOfFile("data/" + name);
  if (font) {
    // A font nothing held before this value goes once this value does.
    QueueFontSweep();
    return luabind::object(L, FontRef(font));
  }
  LOG("Font_Load: cannot load \"%s\" (not found, or not a scalable font)", name.c_str());
  return ScriptNil(L);
}

// The markup tag that switches rich text to the font.
std::string Font_GetMarkupTag(const Font& font) {
  char tag[32];
  snprintf(tag, sizeof(tag), "\1F%llx\1", (unsigned long long)reinterpret_cast<uintptr_t>(&font));
  return tag;
}

// The frame operations scripts call on text frames. The frame base is not a script class, so
// its members are reached through the frame's own type.
template <class F>
struct FrameMethods {
  static int GetX(const F& f) { return f.GetX(); }
  static int GetY(const F& f) { return f.GetY(); }
  static int GetClipX1(const F& f) { return f.GetClipX1(); }
  static int GetClipY1(const F& f) { return f.GetClipY1(); }
  static int GetClipX2(const F& f) { return f.GetClipX2(); }
  static int GetClipY2(const F& f) { return f.GetClipY2(); }
  static int GetWidth(const F& f) { return f.GetWidth(); }
  static int GetHeight(const F& f) { return f.GetHeight(); }
  static void SetPosition(F& f, int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
    f.SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  }
  static void UpdateSize(F& f, int rec_width, int rec_height) { f.UpdateSize(rec_width, rec_height); }
};
struct TextFrameMethods : FrameMethods<TextFrame> {
  static void Render(const TextFrame& f) {
    if (WindowOpenForDrawing()) f.Render();
  }
};
// A rich text frame draws its pieces as its container base does.
struct FancyTextFrameMethods : FrameMethods<FancyTextFrame> {
  static void Render(const FancyTextFrame& f) {
    if (WindowOpenForDrawing()) f.MultiParentFrame::Render();
  }
};
}  // namespace

namespace {
// The object of a script class at `index`, or null when the value there is not one. Through
// luabind's own instance lookup (its objects are Lua userdata, aligned for Lua, not for C++),
// as its pointer conversion matches a non-const T*, without the reference to the value that a
// luabind::object would take: sprites are drawn by the thousand a frame.
template <class T>
T* ScriptObjectAt(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
  luabind::detail::object_rep* obj = luabind::detail::get_instance(L, index);
  if (!obj || obj->is_const()) return nullptr;
  const std::pair<void*, int> found = obj->get_instance(luabind::detail::registered_class<T>::id);
  return found.second < 0 ? nullptr : static_cast<T*>(found.first);
}

// Text_Draw's laid-out texts: a text frame for each text, pixel size and font drawn lately, so
// that drawing the same text every frame lays it out once. An entry no Text_Draw used in this
// pass or the one before goes at the end of the pass; past kMostCachedTexts the text is laid out,
// drawn and dropped at once.
struct CachedTextKey {
  std::string text;
  int pixel_size;
  Font* font;
  bool operator==(const CachedTextKey& o) const {
    return pixel_size == o.pixel_size && font == o.font && text == o.text;
  }
};
struct CachedTextKeyHash {
  size_t operator()(const CachedTextKey& k) const {
    return std::hash<std::string>()(k.text) ^ ((size_t)k.pixel_size * 0x9e3779b97f4a7c15ull) ^
           std::hash<const void*>()(k.font);
  }
};
struct CachedText {
  std::unique_ptr<TextFrame> frame;
  unsigned pass;  // the last pass that drew it
};
const size_t kMostCachedTexts = 65536;
std::unordered_map<CachedTextKey, CachedText, CachedTextKeyHash>& CachedTexts() {
  static auto* texts = new std::unordered_map<CachedTextKey, CachedText, CachedTextKeyHash>();
  return *texts;
}
unsigned gTextPass = 0;
bool gTextSweepQueued = false;

void SweepCachedTexts(void*) {
  gTextSweepQueued = false;
  auto& texts = CachedTexts();
  bool dropped = false;
  for (auto it = texts.begin(); it != texts.end();) {
    if (it->second.pass + 1 < gTextPass) {
      it = texts.erase(it);
      dropped = true;
    } else {
      ++it;
    }
  }
  ++gTextPass;
  // A font that only cached texts still drew with may go now.
  if (dropped) QueueFontSweep();
  if (!texts.empty()) {
    gTextSweepQueued = true;
    gKillList.push_back({nullptr, &SweepCachedTexts});
  }
}

}  // namespace

void DropTextDrawTexts() {
  if (CachedTexts().empty()) return;
  CachedTexts().clear();
  QueueFontSweep();
}

namespace {
// Text_Draw(text, x, y [, size, r, g, b, a, font]): white, in the default size and font unless
// told otherwise, at whole pixels (rounded down).
int ScriptTextDraw(lua_State* L) {
  size_t length = 0;
  const char* chars = luaL_checklstring(L, 1, &length);
  const lua_Number x = luaL_checknumber(L, 2), y = luaL_checknumber(L, 3);
  const float size = (float)luaL_optnumber(L, 4, kDefaultTextStyle.size);
  const Color color((float)luaL_optnumber(L, 5, 1), (float)luaL_optnumber(L, 6, 1), (float)luaL_optnumber(L, 7, 1),
                    (float)luaL_optnumber(L, 8, 1));
  Font* font = kDefaultTextStyle.font;
  if (!lua_isnoneornil(L, 9)) {
    Font* given = ScriptObjectAt<Font>(L, 9);
    if (!given) luaL_error(L, "Text_Draw: the font must be one Font_Load made");
    font = given;
  }
  if (!(size > 0 && size <= 16)) luaL_error(L, "Text_Draw: the size must be above 0 and at most 16");
  if (!(std::fabs(x) < 1e9 && std::fabs(y) < 1e9)) luaL_error(L, "Text_Draw: the position must be finite");
  if (length == 0 || !WindowOpenForDrawing()) return 0;
  auto& texts = CachedTexts();
  CachedTextKey key{std::string(chars, length), TextPixelSize(size), font};
  auto it = texts.find(key);
  std::unique_ptr<TextFrame> uncached;
  TextFrame* frame;
  if (it != texts.end()) {
    frame = it->second.frame.get();
    it->second.pass = gTextPass;
  } else {
    std::unique_ptr<TextFrame> made(new TextFrame(key.text));
    made->SetTextSize(size);
    made->SetFont(font);
    made->UpdateSize(0, 0);
    frame = made.get();
    if (texts.size() < kMostCachedTexts) {
      texts.emplace(std::move(key), CachedText{std::move(made), gTextPass});
      if (!gTextSweepQueued) {
        gTextSweepQueued = true;
        gKillList.push_back({nullptr, &SweepCachedTexts});
      }
    } else {
      uncached = std::move(made);
    }
  }
  frame->SetColor(color);
  frame->SetPosition((int)std::floor(x), (int)std::floor(y), 0, 0, ScreenWidth() - 1, ScreenHeight() - 1);
  frame->Render();
  return 0;
}
}  // namespace

namespace {
// A script error raised inside a bound function (by the Lua interface, or by a script the
// function calls) unwinds through luabind as an exception of no C++ type, which luabind would
// report as "Unknown C++ exception". The error value is still on top of the calling state, and
// luabind raises whatever lies there once its handlers return: so such an exception is left
// alone, and the script sees its own message.
struct ScriptErrorPassThrough : luabind::detail::exception_handler_base {
  void handle(lua_State* L) const override {
    // Only exceptions thrown by C++ can be held by an exception_ptr.
    if (!std::current_exception()) return;
    try_next(L);
  }
};
}  // namespace

std::ostream& operator<<(std::ostream& out, const WrappedTex& tex) { return out << tex.ToString(); }

namespace {
// Sprite drawing, raw Lua functions for the texture class: a script may leave out trailing
// arguments (angle 0, scale 1, the vertical scale as the horizontal one, origin at the
// top-left), and a game draws thousands a frame, so the call costs as little as it can.
const WrappedTex& SpriteSelf(lua_State* L, const char* method) {
  WrappedTex* tex = ScriptObjectAt<WrappedTex>(L, 1);
  if (!tex) luaL_error(L, "%s: call it on a texture, as tex:%s(...)", method, method);
  return *tex;
}

void DrawSprite(lua_State* L, const WrappedTex& tex, int first, double rx, double ry, double rw, double rh) {
  const double x = luaL_checknumber(L, first), y = luaL_checknumber(L, first + 1);
  const double angle = luaL_optnumber(L, first + 2, 0);
  const double sx = luaL_optnumber(L, first + 3, 1);
  const double sy = luaL_optnumber(L, first + 4, sx);
  const double ox = luaL_optnumber(L, first + 5, 0), oy = luaL_optnumber(L, first + 6, 0);
  tex.DrawRegion(rx, ry, rw, rh, x, y, angle, sx, sy, ox, oy);
}

int TexDraw(lua_State* L) {
  const WrappedTex& tex = SpriteSelf(L, "Draw");
  DrawSprite(L, tex, 2, 0, 0, tex.GetWidth(), tex.GetHeight());
  return 0;
}

int TexDrawRegion(lua_State* L) {
  const WrappedTex& tex = SpriteSelf(L, "DrawRegion");
  const double rx = luaL_checknumber(L, 2), ry = luaL_checknumber(L, 3);
  const double rw = luaL_checknumber(L, 4), rh = luaL_checknumber(L, 5);
  DrawSprite(L, tex, 6, rx, ry, rw, rh);
  return 0;
}

// A text frame's SetPosition and Render, called for every text a frame draws: the common call
// (the frame and six numbers; the frame alone) is taken here at the cost of a sprite's, and
// every other goes to the class's own method (the upvalue), with its conversions and errors.
int CallClassMethod(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int TextFrameSetPosition(lua_State* L) {
  TextFrame* f = lua_gettop(L) == 7 ? ScriptObjectAt<TextFrame>(L, 1) : nullptr;
  bool numbers = f != nullptr;
  for (int i = 2; numbers && i <= 7; ++i) numbers = lua_type(L, i) == LUA_TNUMBER;
  if (!numbers) return CallClassMethod(L);
  const auto at = [L](int i) { return (int)lua_tointeger(L, i); };
  f->SetPosition(at(2), at(3), at(4), at(5), at(6), at(7));
  return 0;
}

int TextFrameRender(lua_State* L) {
  const TextFrame* f = lua_gettop(L) == 1 ? ScriptObjectAt<TextFrame>(L, 1) : nullptr;
  if (!f) return CallClassMethod(L);
  if (WindowOpenForDrawing()) f->Render();
  return 0;
}

// Sets the function `f` as the method `name` of the class on top of the stack, with the
// method the class had as its upvalue.
void OverrideMethod(lua_State* L, const char* name, lua_CFunction f) {
  static_cast<luabind::detail::class_rep*>(lua_touserdata(L, -1))->get_table(L);
  lua_getfield(L, -1, name);
  lua_remove(L, -2);
  lua_pushcclosure(L, f, 1);
  lua_setfield(L, -2, name);
}

int TexSetFilter(lua_State* L) {
  WrappedTex& tex = const_cast<WrappedTex&>(SpriteSelf(L, "SetFilter"));
  const char* filter = luaL_checkstring(L, 2);
  const bool linear = strcmp(filter, "linear") == 0;
  if (!linear && strcmp(filter, "nearest") != 0)
    luaL_error(L, "SetFilter: the filter is \"nearest\" or \"linear\", not \"%s\"", filter);
  tex.SetSmooth(linear);
  return 0;
}

// A whole number argument from 1 to `most`, or a script error naming the function and what it is.
int CheckSide(lua_State* L, int arg, const char* function, const char* what, int least, int most) {
  const lua_Number n = luaL_checknumber(L, arg);
  if (!(n >= least && n <= most) || n != (lua_Number)(int)n)
    luaL_error(L, "%s: the %s must be a whole number from %d to %d, not %s", function, what, least, most,
               lua_tostring(L, arg));
  return (int)n;
}

// The RGBA bytes of a w x h rectangle at argument `arg`, exactly as many as it needs.
const unsigned char* CheckRgba(lua_State* L, int arg, const char* function, int w, int h) {
  size_t length = 0;
  const char* bytes = luaL_checklstring(L, arg, &length);
  const size_t needed = (size_t)w * h * 4;
  if (length != needed)
    luaL_error(L, "%s: %dx%d pixels take %d bytes of RGBA, the string has %d", function, w, h, (int)needed,
               (int)length);
  return reinterpret_cast<const unsigned char*>(bytes);
}

int ScriptTextureFromPixels(lua_State* L) {
  static const char kName[] = "Texture_FromPixels";
  const int w = CheckSide(L, 1, kName, "width", 1, kMaxPixelTextureSide);
  const int h = CheckSide(L, 2, kName, "height", 1, kMaxPixelTextureSide);
  if (PixelTextureBytes(w, h) > kMaxPixelTextureBytes)
    luaL_error(L, "%s: a picture of %dx%d pixels would take more than the %d MB a picture may", kName, w, h,
               (int)(kMaxPixelTextureBytes >> 20));
  const unsigned char* rgba = CheckRgba(L, 3, kName, w, h);
  WrappedTexRef tex = MakePixelTexture(L, w, h, rgba);
  if (!tex.get()) {
    lua_pushnil(L);
    return 1;
  }
  luabind::object(L, tex).push(L);
  return 1;
}

// tex:Replace(rgba [, x, y, w, h]): the whole picture, or the rectangle given.
int TexReplace(lua_State* L) {
  static const char kName[] = "Replace";
  WrappedTex& tex = const_cast<WrappedTex&>(SpriteSelf(L, kName));
  if (!tex.Replaceable()) luaL_error(L, "Replace: only a picture made by Texture_FromPixels can be replaced");
  int x = 0, y = 0, w = tex.GetWidth(), h = tex.GetHeight();
  if (!lua_isnoneornil(L, 3)) {
    x = CheckSide(L, 3, kName, "x", 0, tex.GetWidth() - 1);
    y = CheckSide(L, 4, kName, "y", 0, tex.GetHeight() - 1);
    w = CheckSide(L, 5, kName, "width", 1, tex.GetWidth() - x);
    h = CheckSide(L, 6, kName, "height", 1, tex.GetHeight() - y);
  }
  tex.Replace(x, y, w, h, CheckRgba(L, 2, kName, w, h));
  return 0;
}

luabind::object ScriptTexture(lua_State* L, const std::string& name) {
  WrappedTexRef tex = NamesAFile(name) ? LoadScriptTexture(L, name) : WrappedTexRef();
  if (tex.get()) return luabind::object(L, tex);
  return ScriptNil(L);
}
}  // namespace

void RegisterEngineBindings(lua_State* state) {
  using namespace luabind;
  // luabind keeps one handler chain for the process.
  static const bool kPassThroughRegistered =
      (detail::register_exception_handler(new ScriptErrorPassThrough()), true);
  (void)kPassThroughRegistered;
  open(state);
  module(state)[
    def("GetScreenX", &GetScreenX),
    def("GetScreenY", &GetScreenY),
    def("GetMouseX", &GetMouseX),
    def("GetMouseY", &GetMouseY),
    def("ShowMouseCursor", &ShowMouseCursor),
    def("IsKeyDownFrame", &IsKeyDownFrame),
    def("WasKeyPressed_Frame", &WasKeyPressed_Frame),
    def("TriggerExit", &TriggerExit),
    def("Perfbar_Set", &Perfbar_Set),
    def("gluPerspective", &ScriptGluPerspective),
    def("SetNoTexture", &SetNoTexture),
    def("Texture", &ScriptTexture),
    def("ScreenshotTo", &ScriptScreenshotTo),
    def("PlaySound_Core", &ScriptPlaySound),
    def("ControlSound_Core", &ScriptControlSound),
    def("Sound_Stream", &ScriptSoundStream),
    def("Sound_Load", &ScriptSoundLoad),
    def("MakeConfigDirectory", &MakeConfigDirectory),
    def("GetConfigDirectory", &ScriptConfigDirectory),
    def("GetDesktopDirectory", &ScriptDesktopDirectory),
    def("GetMidName", &GetMidName),
    def("debugstack_annotated", &debugstack_annotated),
    def("get_stack_entry", &get_stack_entry),
    def("Text_SetColor", &Text_SetColor),
    def("Font_Load", &Font_Load),

    class_<PerfBarManager, DontKillMeBro<PerfBarManager> >("Perfbar_Init")
      .def(constructor<float, float, float>())
      .def("Destroy", &PerfBarManager::Destroy),
    class_<TextFrame, DontKillMeBro<TextFrame> >("TextFrame_Make")
      .def(constructor<const std::string&>())
      .def("GetX", &TextFrameMethods::GetX)
      .def("GetY", &TextFrameMethods::GetY)
      .def("GetClipX1", &TextFrameMethods::GetClipX1)
      .def("GetClipY1", &TextFrameMethods::GetClipY1)
      .def("GetClipX2", &TextFrameMethods::GetClipX2)
      .def("GetClipY2", &TextFrameMethods::GetClipY2)
      .def("GetWidth", &TextFrameMethods::GetWidth)
      .def("GetHeight", &TextFrameMethods::GetHeight)
      .def("SetPosition", &TextFrameMethods::SetPosition)
      .def("UpdateSize", &TextFrameMethods::UpdateSize)
      .def("Render", &TextFrameMethods::Render)
      .def("SetTextSize", &TextFrame::SetTextSize)
      .def("SetColor", &TextFrame::SetColor)
      .def("SetText", &TextFrame::SetText)
      .def("GetText", &TextFrame::GetText)
      .def("SetFont", &TextFrame::SetFont),
    // No GetWidth: the width of rich text is not for scripts.
    class_<FancyTextFrame, DontKillMeBro<FancyTextFrame> >("FancyTextFrame_Make")
      .def(constructor<const std::string&>())
      .def("GetX", &FancyTextFrameMethods::GetX)
      .def("GetY", &FancyTextFrameMethods::GetY)
      .def("GetClipX1", &FancyTextFrameMethods::GetClipX1)
      .def("GetClipY1", &FancyTextFrameMethods::GetClipY1)
      .def("GetClipX2", &FancyTextFrameMethods::GetClipX2)
      .def("GetClipY2", &FancyTextFrameMethods::GetClipY2)
      .def("GetHeight", &FancyTextFrameMethods::GetHeight)
      .def("SetPosition", &FancyTextFrame::SetPosition)
      .def("UpdateSize", &FancyTextFrameMethods::UpdateSize)
      .def("Render", &FancyTextFrameMethods::Render)
      .def("SetText", &FancyTextFrame::SetText)
      .def("GetText", &FancyTextFrame::GetText)
      .def("SetFont", &FancyTextFrame::SetFont),
    // Made by Font_Load only (see there for when a font goes).
    class_<Font, FontRef>("Font_Internal")
      .def("GetMarkupTag", &Font_GetMarkupTag),
    class_<WrappedTex, WrappedTexRef>("WrappedTex_Internal")
      .def("GetWidth", &WrappedTex::GetWidth)
      .def("GetHeight", &WrappedTex::GetHeight)
      .def("GetInternalWidth", &WrappedTex::GetInternalWidth)
      .def("GetInternalHeight", &WrappedTex::GetInternalHeight)
      .def("SetTexture", &WrappedTex::SetTexture)
      .def("GetPixel", &WrappedTex::GetPixel)

      .def(tostring(const_self)),
    class_<SoundSource>("SourceSource_Make")
      .def("Stop", &SoundSource::Stop),
    class_<SoundPlayer, DontKillMeBro<SoundPlayer> >("Sound_Source")
      .def("Play", &SoundPlayer::Play)
      .def("Pause", &SoundPlayer::Pause)
      .def("Stop", &SoundPlayer::Stop)
      .def("IsPlaying", &SoundPlayer::IsPlaying)
      .def("IsPaused", &SoundPlayer::IsPaused)
      .def("SetVolume", &SoundPlayer::SetVolume)
      .def("GetVolume", &SoundPlayer::GetVolume)
      .def("SetPitch", &SoundPlayer::SetPitch)
      .def("GetPitch", &SoundPlayer::GetPitch)
      .def("SetPan", &SoundPlayer::SetPan)
      .def("GetPan", &SoundPlayer::GetPan)
      .def("SetLooping", &SoundPlayer::SetLooping)
      .def("IsLooping", &SoundPlayer::IsLooping)
      .def("Tell", &SoundPlayer::Tell)
      .def("Seek", &SoundPlayer::Seek)
      .def("GetDuration", &SoundPlayer::GetDuration)
      .def("IsStreamed", &SoundPlayer::IsStreamed)
  ];
  RegisterSaveFunctions(state);
  RegisterWindowFunctions(state);
  // Functions set on a class become methods of its objects.
  lua_getglobal(state, "WrappedTex_Internal");
  lua_pushcfunction(state, TexDraw);
  lua_setfield(state, -2, "Draw");
  lua_pushcfunction(state, TexDrawRegion);
  lua_setfield(state, -2, "DrawRegion");
  lua_pushcfunction(state, TexSetFilter);
  lua_setfield(state, -2, "SetFilter");
  lua_pushcfunction(state, TexReplace);
  lua_setfield(state, -2, "Replace");
  lua_pop(state, 1);
  lua_getglobal(state, "TextFrame_Make");
  OverrideMethod(state, "SetPosition", TextFrameSetPosition);
  OverrideMethod(state, "Render", TextFrameRender);
  lua_pop(state, 1);
  lua_register(state, "Texture_FromPixels", ScriptTextureFromPixels);
  lua_register(state, "Text_Draw", ScriptTextDraw);
}
