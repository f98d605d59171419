#include "script_host.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "LuaGL_common.h"
#include "LuaGL_ext.h"
#include "core.h"
#include "core_glutil.h"
#include "core_sound.h"
#include "debug.h"
#include "error_screen.h"
#include "record.h"
#include "script_globals.h"
#include "script_input.h"
#include "util.h"
#include "watch.h"

namespace {
ScriptHost* gCurrent = nullptr;

const char kMissingGenericWrap[] =
    "generic_wrap is not defined: the bootstrap script (data/wrap.lua) must define the function "
    "generic_wrap(f, ...), through which the host calls every entry point f with its arguments";
}  // namespace

ScriptHost::ScriptHost(int argc, char** argv, TableauFrame* tableau) : argc_(argc), argv_(argv), tableau_(tableau) {
  CHECK(gCurrent == nullptr);
  gCurrent = this;
}

ScriptHost::~ScriptHost() {
  if (state_) Close();
  HideErrorScreen();
  gCurrent = nullptr;
}

ScriptHost* ScriptHost::current() { return gCurrent; }

// ----- Lifecycle -----
void ScriptHost::OpenState() {
  state_ = luaL_newstate();
  luaL_openlibs(state_);
  OpenGlTable(state_);
  OpenGlExtTable(state_);
  lua_settop(state_, 0);  // both leave the gl table on the stack
  ReplaceScriptGlobals(state_);
  RegisterEngineBindings(state_);
  RegisterInputFunctions(state_);
  RegisterGlHandleClasses(state_);
  InstallScriptLoaders(state_);
}

void ScriptHost::Start() {
  OpenState();
  starting_ = true;
  LoadBootstrap();
  if (failed_) return;

  std::vector<ScriptArg> args;
  args.push_back("cygwin");
  for (int i = 0; i < argc_; ++i) args.push_back(argv_[i]);
  if (!Call("wrap_init", args.data(), args.size(), 0)) return Fail(FailureRoad::kImmediate, "wrap_init");
  if (!saved_state_.empty() && !CallOrFail(FailureRoad::kImmediate, RestoreEntryPoint(), {saved_state_})) return;
  starting_ = false;

  layer_ = new Layer();
  layer_->tableau_id_ = tableau_->AddChild(layer_, 0.5f, 0.5f, 0.5f, 0.5f, 0);
}

// Scripts are read through LoadScriptFile: only regular files, never blocking, and under live
// reload the checked copy of a saved script rather than the file again.
void ScriptHost::LoadBootstrap() {
  const int handler = PushTracebackHandler();
  int status = LoadScriptFile(state_, "data/wrap.lua");
  if (status == 0) status = lua_pcall(state_, 0, 0, handler);
  if (handler) lua_remove(state_, handler);
  if (status == 0) return;
  // The game's own bootstrap failed: say why before falling back, or the developer never learns.
  std::string game_error = ErrorText();
  LOG("%s", game_error.c_str());
  // Under --watch a game that is there but broken waits for its fix on the error screen.
  if (status != LUA_ERRFILE && ScriptWatchIsOn()) return Fail(FailureRoad::kBootstrap, "data/wrap.lua");
  lua_pop(state_, 1);
  if (LoadScriptFile(state_, "quarn/wrap.lua") == 0 && lua_pcall(state_, 0, 0, 0) == 0) return;
  // The fallback's own error is rarely the one to fix: end with the game's.
  ImmediateFailure(
      "No bootstrap ran: the fallback quarn/wrap.lua failed too (above); the game's data/wrap.lua failed with: " +
      game_error);
}

void ScriptHost::Restart() {
  SaveState();
  if (failed_) return;
  Close();
  Start();
}

void ScriptHost::Close() {
  lua_State* L = state_;
  CHECK(!(luaL_loadstring(L, StringPrintf("if pepperfish_profiler then pepperfish_profiler:stop()  local outfile = io.open(\"profile_%d.txt\", \"w\") pepperfish_profiler:report(outfile) outfile:close() end", (int)time(__null)).c_str()) || lua_pcall(L, 0, (-1), 0)));
  StopScriptSounds();
  LOG("lua closing");
  lua_close(L);
  LOG("lua closed");
  DropTextDrawTexts();
  state_ = nullptr;
  if (layer_) {
    delete layer_;
    layer_ = nullptr;
  }
}

bool ScriptHost::Defines(const char* name) const {
  if (!state_) return false;
  lua_getglobal(state_, name);
  const bool defined = lua_isfunction(state_, -1);
  lua_pop(state_, 1);
  return defined;
}

namespace {
// The plain name when the scripts define it and leave the original name undefined.
const char* EntryPointName(const ScriptHost* host, const char* original, const char* plain) {
  if (!host->state()) return original;
  lua_getglobal(host->state(), original);
  const bool original_defined = !lua_isnil(host->state(), -1);
  lua_pop(host->state(), 1);
  return !original_defined && host->Defines(plain) ? plain : original;
}
}  // namespace

const char* ScriptHost::SaveEntryPoint() const { return EntryPointName(this, "fuckshit", "save_state"); }
const char* ScriptHost::RestoreEntryPoint() const { return EntryPointName(this, "de_fuckshit", "restore_state"); }

void ScriptHost::SaveState() {
  if (!CallOrFail(FailureRoad::kImmediate, SaveEntryPoint(), {}, 1)) return;
  KeepStateOnTop();
}

bool ScriptHost::SnapshotState(std::string* state) {
  const char* save = SaveEntryPoint();
  if (!Defines(save)) return false;
  const ScriptArg why("snapshot");
  if (!Call(save, &why, 1, 1)) {
    LOG("Replay ring: %s(\"snapshot\") failed: %s", save, ErrorText().c_str());
    lua_pop(state_, 1);
    return false;
  }
  const int t = lua_type(state_, -1);
  const bool kept = t == LUA_TSTRING || t == LUA_TNUMBER;
  if (kept) state->assign(lua_tostring(state_, -1), lua_objlen(state_, -1));
  lua_pop(state_, 1);
  return kept;
}

// The state fuckshit left on top of the stack becomes the saved one when it is a string or a
// number (anything else leaves the saved one as it was); popped either way.
void ScriptHost::KeepStateOnTop() {
  int t = lua_type(state_, -1);
  if (t == LUA_TSTRING || t == LUA_TNUMBER) saved_state_.assign(lua_tostring(state_, -1), lua_objlen(state_, -1));
  lua_pop(state_, 1);
}

// ----- Entry points -----
int ScriptHost::RememberTraceback(lua_State* state) {
  ScriptHost* host = static_cast<ScriptHost*>(lua_touserdata(state, lua_upvalueindex(1)));
  luaL_traceback(state, state, nullptr, 1);
  host->last_traceback_.assign(lua_tostring(state, -1), lua_objlen(state, -1));
  lua_pop(state, 1);
  return 1;  // the error value as it came: callers and the log see the same text as without
}

// Under --watch the error screen shows where an error came from, also when the bootstrap's
// generic_wrap adds no traceback, or the error comes from the bootstrap's own top level; the
// handler leaves the error value as it is. Returns its stack index, or 0 without --watch.
int ScriptHost::PushTracebackHandler() {
  if (!ScriptWatchIsOn()) return 0;
  lua_pushlightuserdata(state_, this);
  lua_pushcclosure(state_, &RememberTraceback, 1);
  return lua_gettop(state_);
}

bool ScriptHost::Call(const char* name, const ScriptArg* args, size_t nargs, int nresults) {
  RecMixCall(name);
  const int handler = PushTracebackHandler();
  lua_getglobal(state_, "generic_wrap");
  lua_getglobal(state_, name);
  for (size_t i = 0; i < nargs; ++i) {
    if (args[i].is_number) lua_pushnumber(state_, args[i].number);
    else lua_pushlstring(state_, args[i].text.data(), args[i].text.size());
  }
  bool ok = lua_pcall(state_, 1 + (int)nargs, nresults, handler) == 0;
  if (handler) lua_remove(state_, handler);
  return ok;
}

bool ScriptHost::CallOrFail(FailureRoad road, const char* name, std::initializer_list<ScriptArg> args, int nresults) {
  if (Call(name, args.begin(), args.size(), nresults)) return true;
  Fail(road, name);
  return false;
}

// ----- The failure road -----
std::string ScriptHost::ErrorText() const {
  if (!state_ || lua_gettop(state_) == 0) return "(no error value)";
  if (lua_type(state_, -1) == LUA_TSTRING || lua_type(state_, -1) == LUA_TNUMBER) return lua_tostring(state_, -1);
  return std::string("(error object is a ") + luaL_typename(state_, -1) + " value)";
}

// Why a failure happened, when the error value alone does not say: a call through a missing
// generic_wrap fails with "attempt to call a nil value", naming nothing. Empty otherwise.
std::string ScriptHost::ExplainFailure() const {
  if (!state_) return "";
  lua_getglobal(state_, "generic_wrap");
  bool missing = !lua_isfunction(state_, -1);
  lua_pop(state_, 1);
  return missing ? kMissingGenericWrap : "";
}

// ImmediateFailure and ReportFailure, the roads' unconditional checks, stand in core.cpp: the
// check line of a failed script names the core's file.

// One road for every failing entry point, with its error value on top of the script stack.
// Without --watch it ends the process as it always has. Under --watch it logs the same lines,
// takes the state to hand over and returns; the caller leaves the scripts alone from then on.
void ScriptHost::Fail(FailureRoad road, const char* entry_point) {
  RecNoteFailure();
  if (road == FailureRoad::kReportedAfterCrash) LOG("Crash\n");
  if (road == FailureRoad::kReported || road == FailureRoad::kReportedAfterCrash) {
    LOG("%s", ErrorText().c_str());
    std::string why = ExplainFailure();
    if (!why.empty()) LOG("%s", why.c_str());
  }
  if (!ScriptWatchIsOn()) {
    if (road == FailureRoad::kImmediate || road == FailureRoad::kBootstrap) ImmediateFailure();
    ReportFailure();
  }
  std::string error = ErrorText();
  if (road == FailureRoad::kImmediate) {
    LOG("%s", error.c_str());
    std::string why = ExplainFailure();
    if (!why.empty()) LOG("%s", why.c_str());
  }
  failure_text_ = std::string(entry_point) + " failed:\n" + error;
  // Bootstraps whose generic_wrap decorates the error carry their own traceback.
  if (error.find("stack traceback:") == std::string::npos && !last_traceback_.empty())
    failure_text_ += "\n" + last_traceback_;
  lua_pop(state_, 1);
  // Scripts that failed while starting never got the state (de_fuckshit comes last): asking them
  // would hand over a fresh game's state in place of the developer's. They keep the old one.
  if (!starting_ && strcmp(entry_point, SaveEntryPoint()) != 0) TakeStateOfFailedScripts();
  last_traceback_.clear();
  failed_ = true;
}

// What the failed scripts hand over: what fuckshit gives in the failed state, or, when that
// fails too, the state they started with (saved_state_ still holds it).
void ScriptHost::TakeStateOfFailedScripts() {
  const char* save = SaveEntryPoint();
  if (Call(save, nullptr, 0, 1)) return KeepStateOnTop();
  LOG("The failed scripts give no state (%s failed: %s); the next start gets the state they started with", save,
      ErrorText().c_str());
  lua_pop(state_, 1);
}

// ----- The error screen (--watch) -----
void ScriptHost::ShowErrorScreen() {
  if (state_) Close();
  error_screen_ = new ErrorScreen(failure_text_);
  error_screen_id_ = tableau_->AddChild(error_screen_, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  tableau_->SetChildDepth(error_screen_id_, 99999);
  LOG("The scripts stopped: the error screen waits for a saved script that compiles (Escape quits)");
}

void ScriptHost::HideErrorScreen() {
  if (!error_screen_) return;
  tableau_->RemoveChild(error_screen_id_);
  error_screen_ = nullptr;
  error_screen_id_ = 0;
}

// Failed scripts: a save that compiles starts them again with the state they handed over.
void ScriptHost::StartAfterFix() {
  HideErrorScreen();
  failed_ = false;
  Start();
}

// ----- For the other modules -----
void SaveScriptState() {
  CHECK(gCurrent);
  gCurrent->SaveState();
}

void LogScriptCaller(const char* what) {
  lua_State* state = gCurrent ? gCurrent->state() : nullptr;
  if (!state) return;
  luaL_traceback(state, state, nullptr, 1);
  LOG("%s at:\n%s", what, lua_tostring(state, -1));
  lua_pop(state, 1);
}
