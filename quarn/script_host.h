// The script host: the one script state of the host and its lifecycle. It starts the scripts
// (bootstrap, wrap_init, de_fuckshit and the Layer they draw through), restarts them with the
// state they hand over, closes them, and calls their entry points; a failing entry point takes
// the one failure road here: the end of the process, or under --watch the error screen.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "Brix/BrixFrameBase.h"

struct lua_State;
class ErrorScreen;
class Layer;
class TableauFrame;

// One argument of an entry point: a number or a string.
struct ScriptArg {
  bool is_number;
  double number;
  std::string text;
  ScriptArg(double n) : is_number(true), number(n) {}
  ScriptArg(int n) : is_number(true), number(n) {}
  ScriptArg(const std::string& s) : is_number(false), number(0), text(s) {}
  ScriptArg(const char* s) : is_number(false), number(0), text(s) {}
};

// How a failing entry point is reported. kImmediate: start-up and fuckshit (no state is asked
// for); kReported: UI_Key and render; kReportedAfterCrash: UI_Loop and gcstep (after a "Crash"
// line); kBootstrap: data/wrap.lua, whose error is logged already.
enum class FailureRoad { kImmediate, kReported, kReportedAfterCrash, kBootstrap };

class ScriptHost {
 public:
  // argc/argv: the arguments wrap_init gets. The Layer and the error screen go into `tableau`.
  ScriptHost(int argc, char** argv, TableauFrame* tableau);
  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // The host that runs now (null outside its lifetime).
  static ScriptHost* current();

  // A fresh script state with the engine's globals and classes, the bootstrap, wrap_init, then
  // de_fuckshit with the saved state when there is one, and the Layer.
  void Start();
  // The running scripts hand over their state (fuckshit) and start again with it.
  void Restart();
  // Stops the profiler when the scripts run one, closes the state and deletes the Layer.
  void Close();
  // Asks the running scripts for their state (fuckshit) and keeps it for the next start.
  void SaveState();
  // The state the next start hands to de_fuckshit (a replay that starts at a snapshot).
  void SetSavedState(const std::string& state) { saved_state_ = state; }
  // The replay ring's snapshot: fuckshit("snapshot") without a restart. False (and nothing kept)
  // when the scripts define no fuckshit, it fails or it gives neither a string nor a number.
  bool SnapshotState(std::string* state);

  // generic_wrap(<global name>, args...) under a protected call; on failure the error value is
  // left on top of the stack.
  bool Call(const char* name, const ScriptArg* args, size_t nargs, int nresults);
  // Call, and on failure the failure road: returns false, and the scripts are not to be called
  // again (under --watch they wait for the end of the pass; otherwise the process ends).
  bool CallOrFail(FailureRoad road, const char* name, std::initializer_list<ScriptArg> args, int nresults = 0);
  // The failure road for the error value on top of the stack.
  void Fail(FailureRoad road, const char* entry_point);
  // The reported road without --watch: the scripts hand over their state, then the process ends.
  [[noreturn]] void ReportFailure();

  // The error screen (--watch): at the end of a pass in which the scripts failed, close them and
  // show what went wrong; when a saved fix compiles, take it away and start again.
  void ShowErrorScreen();
  void HideErrorScreen();
  bool ShowsErrorScreen() const { return error_screen_ != nullptr; }
  void StartAfterFix();

  lua_State* state() const { return state_; }
  // Whether the scripts define a global function of that name (optional entry points).
  bool Defines(const char* name) const;
  // The entry points that hand over and take back the state: fuckshit and de_fuckshit, or the
  // plain save_state and restore_state of scripts that define those and not the former.
  const char* SaveEntryPoint() const;
  const char* RestoreEntryPoint() const;
  bool running() const { return state_ && !failed_; }
  bool failed() const { return failed_; }
  // The error value on top of the script stack as log text.
  std::string ErrorText() const;

 private:
  void OpenState();
  void LoadBootstrap();
  void TakeStateOfFailedScripts();
  void KeepStateOnTop();
  std::string ExplainFailure() const;
  // The immediate road: the unconditional check line, the error value, the crash road. why_text,
  // when given, replaces the explanation of the error value.
  [[noreturn]] void ImmediateFailure(const std::string& why_text = "");
  static int RememberTraceback(lua_State* state);
  int PushTracebackHandler();

  int argc_;
  char** argv_;
  TableauFrame* tableau_;
  lua_State* state_ = nullptr;
  // What the scripts handed over at their last fuckshit; de_fuckshit gets it at the next start.
  std::string saved_state_;
  Layer* layer_ = nullptr;
  // Under --watch a failing entry point does not end the process: the failure is recorded here,
  // the scripts are closed at the end of the pass and the error screen waits for a saved fix.
  bool failed_ = false;
  std::string failure_text_;
  ErrorScreen* error_screen_ = nullptr;
  ListId error_screen_id_ = 0;
  // From the creation of the script state to the end of de_fuckshit.
  bool starting_ = false;
  // The stack where the last entry point call failed, for error values that carry none.
  std::string last_traceback_;
};

// For the engine's other modules, through the current host.
void SaveScriptState();
// Logs what, then where the running scripts are: the script stack from the innermost script
// function that called into the engine, when scripts run.
void LogScriptCaller(const char* what);
