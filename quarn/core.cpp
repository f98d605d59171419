#include "core.h"

#include <epoxy/gl.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <boost/random/lagged_fibonacci.hpp>

#include "Brix/Base.h"
#include "Brix/BrixFrameBase.h"
#include "Brix/BrixFrameWidgets.h"
#include "Brix/BrixWindow.h"
#include "Brix/Font.h"
#include "Brix/Input.h"
#include "Brix/InputStream.h"
#include "LuaGL_common.h"
#include "LuaGL_ext.h"
#include "args.h"
#include "core_glutil.h"
#include "core_sound.h"
#include "core_texture.h"
#include "debug.h"
#include "error_screen.h"
#include "os.h"
#include "perfbar.h"
#include "util.h"
#include "watch.h"

int gScreenWidth = 0, gScreenHeight = 0;
TableauFrame* gTableau = nullptr;
bool gExitRequested = false;
std::vector<PendingKill> gKillList;
lua_State* gScriptState = nullptr;
std::string gSavedState;
Layer* gLayer = nullptr;

namespace {
boost::random::lagged_fibonacci9689& ScriptRandom() {
  static boost::random::lagged_fibonacci9689 generator((uint32_t)time(nullptr));
  return generator;
}
const bool gScriptRandomSeeded = (ScriptRandom(), true);

// Why a failure happened, when the error value alone does not say: a call through a missing
// generic_wrap fails with "attempt to call a nil value", naming nothing. Empty otherwise.
std::string ExplainScriptFailure() {
  if (!gScriptState) return "";
  lua_getglobal(gScriptState, "generic_wrap");
  bool missing = !lua_isfunction(gScriptState, -1);
  lua_pop(gScriptState, 1);
  if (!missing) return "";
  return "generic_wrap is not defined: the bootstrap script (data/wrap.lua) must define the function "
         "generic_wrap(f, ...), through which the host calls every entry point f with its arguments";
}

// The engine layer's unconditional failure with the error value on top of the script stack.
// why_text, when given, replaces the explanation of the error value.
[[noreturn]] void ImmediateScriptFailure(const char* file, int line, const std::string& why_text = "") {
  LogWrite(file, line, "Error at %s:%d - %s\n", file, line, "0");
  LOG("%s", ScriptErrorText().c_str());
  std::string why = why_text.empty() ? ExplainScriptFailure() : why_text;
  if (!why.empty()) LOG("%s", why.c_str());
  HandleCrash(file, line);
}
#define IMMEDIATE_FAILURE() ImmediateScriptFailure(VEX_SOURCE_FILE, __LINE__)

const Key kReloadKey(kKeyF12, kDeviceKeyboard);
const Key kEscapeKey(kKeyEscape, kDeviceKeyboard);

// ----- The error screen (--watch) -----
// Under --watch a failing entry point does not end the process: the failure is recorded here,
// the scripts are closed at the end of the pass and the error screen waits for a saved fix.
bool gScriptsFailed = false;
std::string gFailureText;
ErrorScreen* gErrorScreen = nullptr;
ListId gErrorScreenId = 0;
// From the creation of the script state to the end of de_fuckshit.
bool gStarting = false;
// The stack where the last entry point call failed, for error values that carry none.
std::string gLastTraceback;

int RememberTraceback(lua_State* state) {
  luaL_traceback(state, state, nullptr, 1);
  gLastTraceback.assign(lua_tostring(state, -1), lua_objlen(state, -1));
  lua_pop(state, 1);
  return 1;  // the error value as it came: callers and the log see the same text as without
}

// What the failed scripts hand over: what fuckshit gives in the failed state, or, when that
// fails too, the state they started with (gSavedState still holds it).
void TakeStateOfFailedScripts() {
  if (!CallEntryPoint("fuckshit", {}, 1)) {
    LOG("The failed scripts give no state (fuckshit failed: %s); the next start gets the state they started with",
        ScriptErrorText().c_str());
  } else {
    int t = lua_type(gScriptState, -1);
    if (t == LUA_TSTRING || t == LUA_TNUMBER) gSavedState.assign(lua_tostring(gScriptState, -1), lua_objlen(gScriptState, -1));
  }
  lua_pop(gScriptState, 1);
}
}  // namespace

// kImmediate: start-up and fuckshit (no state is asked for); kReported: UI_Key and render;
// kReportedAfterCrash: UI_Loop and gcstep; kBootstrap: data/wrap.lua, whose error is logged already.
enum class FailureRoad { kImmediate, kReported, kReportedAfterCrash, kBootstrap };

// One road for every failing entry point, with its error value on top of the script stack.
// Without --watch it ends the process as it always has. Under --watch it logs the same lines,
// takes the state to hand over and returns; the caller leaves the scripts alone from then on.
void ScriptFailure(FailureRoad road, const char* entry_point) {
  if (road == FailureRoad::kReportedAfterCrash) LOG("Crash\n");
  if (road == FailureRoad::kReported || road == FailureRoad::kReportedAfterCrash) {
    LOG("%s", ScriptErrorText().c_str());
    std::string why = ExplainScriptFailure();
    if (!why.empty()) LOG("%s", why.c_str());
  }
  if (!ScriptWatchIsOn()) {
    if (road == FailureRoad::kImmediate || road == FailureRoad::kBootstrap) IMMEDIATE_FAILURE();
    ReportScriptFailure();
  }
  std::string error = ScriptErrorText();
  if (road == FailureRoad::kImmediate) {
    LOG("%s", error.c_str());
    std::string why = ExplainScriptFailure();
    if (!why.empty()) LOG("%s", why.c_str());
  }
  gFailureText = std::string(entry_point) + " failed:\n" + error;
  // Bootstraps whose generic_wrap decorates the error carry their own traceback.
  if (error.find("stack traceback:") == std::string::npos && !gLastTraceback.empty())
    gFailureText += "\n" + gLastTraceback;
  lua_pop(gScriptState, 1);
  // Scripts that failed while starting never got the state (de_fuckshit comes last): asking them
  // would hand over a fresh game's state in place of the developer's. They keep the old one.
  if (!gStarting && strcmp(entry_point, "fuckshit") != 0) TakeStateOfFailedScripts();
  gLastTraceback.clear();
  gScriptsFailed = true;
}

namespace {
// At the end of a pass in which the scripts failed: close them and show what went wrong.
void ShowErrorScreen() {
  if (gScriptState) CloseScripts();
  gErrorScreen = new ErrorScreen(gFailureText);
  gErrorScreenId = gTableau->AddChild(gErrorScreen, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  gTableau->SetChildDepth(gErrorScreenId, 99999);
  LOG("The scripts stopped: the error screen waits for a saved script that compiles (Escape quits)");
}

void HideErrorScreen() {
  if (!gErrorScreen) return;
  gTableau->RemoveChild(gErrorScreenId);
  gErrorScreen = nullptr;
  gErrorScreenId = 0;
}

bool ScriptsRunning() { return gScriptState && !gScriptsFailed; }

class KeyList : public KeyListener {
 public:
  KeyList() { StartListening(); }
  ~KeyList() override {}
  void OnKeyEvent(const KeyEvent& event) override;
};
}  // namespace

std::string ScriptErrorText() {
  if (!gScriptState || lua_gettop(gScriptState) == 0) return "(no error value)";
  if (lua_type(gScriptState, -1) == LUA_TSTRING || lua_type(gScriptState, -1) == LUA_TNUMBER) return lua_tostring(gScriptState, -1);
  return std::string("(error object is a ") + luaL_typename(gScriptState, -1) + " value)";
}

void LogScriptCaller(const char* what) {
  if (!gScriptState) return;
  luaL_traceback(gScriptState, gScriptState, nullptr, 1);
  LOG("%s at:\n%s", what, lua_tostring(gScriptState, -1));
  lua_pop(gScriptState, 1);
}

// ----- Replaced globals -----
namespace {
int ScriptPrint(lua_State* state) {
  int n = lua_gettop(state);
  lua_getglobal(state, "tostring");
  std::string line;
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(state, -1);
    lua_pushvalue(state, i);
    lua_call(state, 1, 1);
    const char* s = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : nullptr;
    if (!s) return luaL_error(state, "'tostring' must return a string to 'print'");
    if (i > 1) line += '\t';
    // A NUL byte would end the logged line there and hide the rest: it is shown as \0.
    const char* end = s + lua_objlen(state, -1);
    for (const char* nul; (nul = static_cast<const char*>(memchr(s, '\0', end - s))) != nullptr; s = nul + 1) {
      line.append(s, nul);
      line += "\\0";
    }
    line.append(s, end);
    lua_pop(state, 1);
  }
  LOG("%s", line.c_str());
  return 0;
}

int ScriptToAddress(lua_State* L) {
  CHECK(lua_gettop(L) == 1);
  lua_pushfstring(L, "%p", lua_topointer(L, 1));
  return 1;
}

int ScriptRandomNumber(lua_State* state) {
  double r = ScriptRandom()();
  switch (lua_gettop(state)) {
    case 0:
      lua_pushnumber(state, r);
      break;
    case 1: {
      int m = luaL_checkint(state, 1);
      luaL_argcheck(state, 1 <= m, 1, "interval is empty");
      lua_pushnumber(state, floor(r * m) + 1);
      break;
    }
    case 2: {
      int l = luaL_checkint(state, 1);
      int u = luaL_checkint(state, 2);
      luaL_argcheck(state, l <= u, 2, "interval is empty");
      lua_pushnumber(state, floor(r * ((double)u - l + 1)) + l);
      break;
    }
    default:
      return luaL_error(state, "wrong number of arguments");
  }
  return 1;
}

int ScriptRandomSeed(lua_State* state) {
  uint32_t seed = (uint32_t)luaL_checkint(state, 1);
  // The generator's seeding refuses seeds that are multiples of its modulus (0 among them);
  // such seeds start the same sequence as 1 instead of ending the process.
  if (seed % 2147483647u == 0) seed = 1;
  ScriptRandom().seed(seed);
  return 0;
}
}  // namespace

// ----- Script state -----
// Scripts are read through LoadScriptFile: only regular files, never blocking, and under live
// reload the checked copy of a saved script rather than the file again.
void LoadBootstrapScript() {
  int status = LoadScriptFile(gScriptState, "data/wrap.lua");
  if (status == 0 && (status = lua_pcall(gScriptState, 0, 0, 0)) == 0) return;
  // The game's own bootstrap failed: say why before falling back, or the developer never learns.
  std::string game_error = ScriptErrorText();
  LOG("%s", game_error.c_str());
  // Under --watch a game that is there but broken waits for its fix on the error screen.
  if (status != LUA_ERRFILE && ScriptWatchIsOn()) return ScriptFailure(FailureRoad::kBootstrap, "data/wrap.lua");
  lua_pop(gScriptState, 1);
  if (LoadScriptFile(gScriptState, "quarn/wrap.lua") == 0 && lua_pcall(gScriptState, 0, 0, 0) == 0) return;
  // The fallback's own error is rarely the one to fix: end with the game's.
  ImmediateScriptFailure(VEX_SOURCE_FILE, __LINE__,
                         "No bootstrap ran: the fallback quarn/wrap.lua failed too (above); the game's data/wrap.lua failed with: " +
                             game_error);
}

bool CallEntryPoint(const char* name, const ScriptArg* args, size_t nargs, int nresults) {
  // Under --watch the error screen shows where an error came from, also when the bootstrap's
  // generic_wrap adds no traceback; the handler leaves the error value as it is.
  int handler = 0;
  if (ScriptWatchIsOn()) {
    lua_pushcfunction(gScriptState, &RememberTraceback);
    handler = lua_gettop(gScriptState);
  }
  lua_getglobal(gScriptState, "generic_wrap");
  lua_getglobal(gScriptState, name);
  for (size_t i = 0; i < nargs; ++i) {
    if (args[i].is_number) lua_pushnumber(gScriptState, args[i].number);
    else lua_pushlstring(gScriptState, args[i].text.data(), args[i].text.size());
  }
  bool ok = lua_pcall(gScriptState, 1 + (int)nargs, nresults, handler) == 0;
  if (handler) lua_remove(gScriptState, handler);
  return ok;
}

void StartScripts(int argc, char** argv) {
  gScriptState = luaL_newstate();
  luaL_openlibs(gScriptState);
  OpenGlTable(gScriptState);
  OpenGlExtTable(gScriptState);
  lua_settop(gScriptState, 0);  // both leave the gl table on the stack
  lua_register(gScriptState, "print", &ScriptPrint);
  lua_register(gScriptState, "toaddress", &ScriptToAddress);
  lua_getglobal(gScriptState, "math");
  lua_pushcfunction(gScriptState, &ScriptRandomNumber);
  lua_setfield(gScriptState, -2, "random");
  lua_pushcfunction(gScriptState, &ScriptRandomSeed);
  lua_setfield(gScriptState, -2, "randomseed");
  lua_pop(gScriptState, 1);
  RegisterEngineBindings(gScriptState);
  RegisterGlHandleClasses(gScriptState);
  InstallScriptLoaders(gScriptState);
  gStarting = true;
  LoadBootstrapScript();
  if (gScriptsFailed) return;

  std::vector<ScriptArg> args;
  args.push_back("cygwin");
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  if (!CallEntryPoint("wrap_init", args, 0)) return ScriptFailure(FailureRoad::kImmediate, "wrap_init");
  if (!gSavedState.empty() && !CallEntryPoint("de_fuckshit", {gSavedState}, 0))
    return ScriptFailure(FailureRoad::kImmediate, "de_fuckshit");
  gStarting = false;

  gLayer = new Layer();
  gLayer->tableau_id_ = gTableau->AddChild(gLayer, 0.5f, 0.5f, 0.5f, 0.5f, 0);
}

void ReportScriptFailure() {
  SaveScriptState();
  CHECK(0);
  abort();  // not reached: a failed check never returns
}

void SaveScriptState() {
  if (!CallEntryPoint("fuckshit", {}, 1)) return ScriptFailure(FailureRoad::kImmediate, "fuckshit");
  int t = lua_type(gScriptState, -1);
  if (t == LUA_TSTRING || t == LUA_TNUMBER) gSavedState.assign(lua_tostring(gScriptState, -1), lua_objlen(gScriptState, -1));
  lua_pop(gScriptState, 1);
}

void CloseScripts() {
  lua_State* L = gScriptState;
  CHECK(!(luaL_loadstring(L, StringPrintf("if pepperfish_profiler then pepperfish_profiler:stop()  local outfile = io.open(\"profile_%d.txt\", \"w\") pepperfish_profiler:report(outfile) outfile:close() end", (int)time(__null)).c_str()) || lua_pcall(L, 0, (-1), 0)));
  LOG("lua closing");
  lua_close(L);
  LOG("lua closed");
  gScriptState = nullptr;
  if (gLayer) {
    delete gLayer;
    gLayer = nullptr;
  }
}

void FlushKillList() {
  std::vector<PendingKill> taken;
  taken.swap(gKillList);
  for (const PendingKill& k : taken) k.kill(k.object);
}

// ----- Frames -----
template <typename Base>
Destroyable<Base>::~Destroyable() {
  // A container that deletes its children detaches them first; only a frame still attached to
  // the tableau has to take itself out.
  if (gTableau && tableau_id_ && this->GetParent() == gTableau) gTableau->RemoveChildNoDelete(tableau_id_);
}
template class Destroyable<BrixFrame>;

void Layer::Render() const {
  PerfScope scope(0.5f, 0, 0);
  if (!ScriptsRunning()) return;
  if (!CallEntryPoint("render", {}, 1)) return ScriptFailure(FailureRoad::kReported, "render");
  if (lua_type(gScriptState, -1) == LUA_TBOOLEAN && lua_toboolean(gScriptState, -1)) {
    // Test pattern: 10 x 4 cells of alternating white and red around the screen centre.
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    int s = gScreenWidth / 20, cx = gScreenWidth / 2, cy = gScreenHeight / 2;
    for (int i = -5; i <= 4; ++i)
      for (int j = -2; j <= 1; ++j) {
        float k = ((i + j) % 2 == 0) ? 1.0f : 0.0f;
        glColor3f(1, k, k);
        glVertex2d(cx + i * s, cy + j * s);
        glVertex2d(cx + (i + 1) * s, cy + j * s);
        glVertex2d(cx + (i + 1) * s, cy + (j + 1) * s);
        glVertex2d(cx + i * s, cy + (j + 1) * s);
      }
    glEnd();
  }
  lua_pop(gScriptState, 1);
}

PerfBarManager::PerfBarManager(float red, float green, float blue) : scope_(new PerfScope(red, green, blue)) {}
PerfBarManager::~PerfBarManager() {}
void PerfBarManager::Destroy() {
  if (!scope_) return;
  delete scope_;
  scope_ = nullptr;
}

// ----- Keys -----
Key ScriptKeyFromName(const std::string& id) {
  static const struct {
    const char* name;
    int index;
  } kNames[] = {
      {"arrow_left", kKeyLeft},          {"arrow_right", kKeyRight},
      {"arrow_up", kKeyUp},              {"arrow_down", kKeyDown},
      {"enter", kKeyEnter},              {"mouse_left", kKeyMouseLeftButton},
      {"mouse_right", kKeyMouseRightButton}, {"mouse_middle", kKeyMouseMiddleButton},
      {"mouse_wheel_up", kKeyMouseWheelUp},  {"mouse_wheel_down", kKeyMouseWheelDown},
      {"shift", kKeyLeftShift},          {"shift_left", kKeyLeftShift},
      {"shift_right", kKeyRightShift},   {"ctrl", kKeyLeftControl},
      {"printscreen", kKeyPrintScreen},  {"escape", kKeyEscape},
  };
  for (const auto& n : kNames)
    if (id == n.name) return Key(n.index, kDeviceKeyboard);
  CHECK(id.size() > 0);
  return Key((signed char)id[0], kDeviceKeyboard);
}

std::string KeyNameForScripts(const Key& key) {
  if (key.device != kDeviceKeyboard) return "";
  switch (key.index) {
    case kKeyMouseLeftButton: return "mouse_left";
    case kKeyMouseRightButton: return "mouse_right";
    case kKeyMouseMiddleButton: return "mouse_middle";
    case kKeyMouseWheelUp: return "mouse_wheel_up";
    case kKeyMouseWheelDown: return "mouse_wheel_down";
    case kKeyLeft: return "arrow_left";
    case kKeyRight: return "arrow_right";
    case kKeyUp: return "arrow_up";
    case kKeyDown: return "arrow_down";
    case 96: return "`";
    case kKeyF2: return "f2";
    case kKeyDelete: return "delete";
    case kKeyPrintScreen: return "printscreen";
    case kKeyEnter: return "enter";
    case kKeyEscape: return "escape";
    default: break;
  }
  if ((key.index >= 97 && key.index <= 122) || (key.index >= 48 && key.index <= 57))
    return std::string(1, (char)key.index);
  return "";
}

const char* KeyEventKindText(int type) {
  switch (type) {
    case KeyEvent::DoublePress: return "press_double";
    case KeyEvent::RepeatPress: return "press_repeat";
    case KeyEvent::Press: return "press";
    case KeyEvent::Release: return "release";
    default: return "nothing";
  }
}

void KeyList::OnKeyEvent(const KeyEvent& event) {
  if (event.keys.empty()) return;
  const Key& key = event.keys[0];
  std::string name = KeyNameForScripts(key);
  char c = input()->GetAsciiValue(key);
  std::string character = c ? std::string(1, c) : std::string();
  if (name.empty() && character.empty()) return;
  if (!ScriptsRunning()) return;
  if (!CallEntryPoint("UI_Key", {name, character, KeyEventKindText(event.type)}, 0))
    ScriptFailure(FailureRoad::kReported, "UI_Key");
}

// ----- Host -----
void RunHost(const std::string& title, const std::string& font_name, int width, int height, int argc,
             char** argv) {
  gScreenWidth = width;
  gScreenHeight = height;
  LogToFunction(
      [](const std::string& line) {
        fputs(line.c_str(), stderr);
        RememberLogLine(line);
      },
      false);
  SetFatalErrorHandler(
      [](const std::string& message) {
        LOG("FATAL EXPLOSION OF FAILURE: %s", message.c_str());
        fflush(stdout);
        CHECK(0);
      },
      false);
  System::Init();
  InstallTerminationSignals();
  SetSettingsFile("quarn/settings");
  RunInitializers(&argc, &argv);
  window()->SetTitle(title);

  BrixWindowSettings gws;
  gws.stencil_bits = 0;
  gws.is_resizable = false;
  gws.min_width = 128;
  gws.min_height = 128;
  gws.min_aspect_ratio = (float)width / height;
  gws.min_inverse_aspect_ratio = (float)height / width;
  CHECK(window()->Create(width, height, false, gws));
  window()->SetVSync(true);

  Font* font = Font::Load(OpenFileStream(font_name));
  if (!font) font = Font::Load(OpenFileStream("data/" + font_name));
  if (!font) {
    for (const std::string& path : {font_name, "data/" + font_name})
      LOG("Font %s: %s", path.c_str(),
          OpenFileStream(path).IsValid() ? "the file is there but does not load (FreeType's reason above)"
                                         : "no such file (relative to the working directory)");
  }
  CHECK(font);
  InitDefaultGuiStyle(font);

  gTableau = new TableauFrame();
  ListId perfbar = gTableau->AddChild(new Perfbar(), 0.5f, 0.5f, 0.5f, 0.5f, 0);
  gTableau->SetChildDepth(perfbar, 100000);
  window()->AddFrame(new FocusFrame(gTableau), 0.5f, 0.5f, 0.5f, 0.5f, 0);

  StartScripts(argc, argv);
  StartScriptWatch();
  if (gScriptsFailed) ShowErrorScreen();
  KeyList* key_list = new KeyList();
  bool reload_latch = false;
  int previous = system()->GetTime();

  while (window()->IsCreated()) {
    system()->Think();
    int now;
    {
      PerfScope scope(0, 0, 0.5f);
      now = system()->GetTime();
      if (ScriptsRunning() && !CallEntryPoint("UI_Loop", {now - previous}, 0))
        ScriptFailure(FailureRoad::kReportedAfterCrash, "UI_Loop");
    }
    bool reload_down = input()->IsKeyDownFrame(kReloadKey);
    bool scripts_saved = ScriptWatchWantsRestart();
    if (gErrorScreen) {
      // Failed scripts: a save that compiles starts them again with the state they handed over.
      if (scripts_saved) {
        HideErrorScreen();
        gScriptsFailed = false;
        StartScripts(argc, argv);
      } else if (input()->IsKeyDownFrame(kEscapeKey)) {
        window()->Destroy();
      }
    } else if (ScriptsRunning() && ((reload_down && !reload_latch) || scripts_saved)) {
      SaveScriptState();
      if (!gScriptsFailed) {
        CloseScripts();
        StartScripts(argc, argv);
      }
    }
    reload_latch = reload_down;
    {
      PerfScope scope(0, 0.5f, 0);
      if (ScriptsRunning() && !CallEntryPoint("gcstep", {}, 0))
        ScriptFailure(FailureRoad::kReportedAfterCrash, "gcstep");
    }
    if (gScriptsFailed && !gErrorScreen) ShowErrorScreen();
    FlushKillList();
    FlushDeadGlObjects();
    FinishPerfPass();
    if (int sig = TerminationSignalReceived()) {
      if (window()->IsCreated()) {
        LOG("Signal %d: closing the scripts and the window", sig);
        // A screenshot asked for in this pass would otherwise wait for a frame never drawn.
        WritePendingScreenshotsNow();
        window()->Destroy();
      }
    } else if (gExitRequested) {
      WritePendingScreenshotsNow();
      window()->Destroy();
    }
    previous = now;
  }

  delete key_list;
  WritePendingScreenshotsNow();  // a closed window: says which were not written
  if (ScriptsRunning()) SaveScriptState();
  if (gScriptState) CloseScripts();
  // Ended from the error screen (Escape or closing the window), or fuckshit failed just now.
  bool failed = gScriptsFailed;
  HideErrorScreen();
  // The script objects the closed state left behind go now: text frames hold renderers of the
  // font, which must have none when it is deleted.
  FlushKillList();
  ReleaseSounds();
  // Before the System shuts FreeType down, which would take the font's face with it.
  FreeDefaultGuiStyle();
  delete font;
  System::Shutdown();
  LOG("exiting");
  if (failed) exit(1);
}

// ----- Stack descriptions for scripts -----
namespace {
std::string DescribeLevel(lua_Debug& ar) {
  std::string out = StringPrintf("%s:", ar.short_src);
  if (ar.currentline > 0) out += StringPrintf("%d:", ar.currentline);
  if (ar.namewhat && *ar.namewhat != '\0') out += StringPrintf(" in function '%s'", ar.name);
  else if (*ar.what == 'm') out += " in main chunk";
  else if (*ar.what == 'C' || *ar.what == 't') out += " ?";
  else out += StringPrintf(" in function <%s:%d>", ar.short_src, ar.linedefined);
  return out;
}
}  // namespace

std::string debugstack_annotated(lua_State* L) {
  std::string out = "stack traceback:";
  lua_Debug ar;
  int level = 1;
  bool first_part = true;
  while (lua_getstack(L, level, &ar)) {
    if (level == 12 && first_part) {
      first_part = false;
      if (lua_getstack(L, 23, &ar)) {
        int deepest = 23;
        while (lua_getstack(L, deepest + 1, &ar)) ++deepest;
        out += "\n\t...";
        level = deepest - 9;
        continue;
      }
      lua_getstack(L, level, &ar);
    }
    lua_getinfo(L, "Snl", &ar);
    out += "\n\t" + DescribeLevel(ar);
    // Methods of frames name the frame they run on: the first local is normally self.
    if (lua_getlocal(L, &ar, 1)) {
      if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "__name");
        if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
          out += std::string(" in frame (") + lua_tostring(L, -1) + ")";
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
    }
    ++level;
  }
  return out;
}

std::string get_stack_entry(lua_State* L, int level) {
  lua_Debug ar;
  CHECK(lua_getstack(L, level, &ar));
  lua_getinfo(L, "Snl", &ar);
  return DescribeLevel(ar);
}
