// The host: entry, frame loop, the script state, its entry points and deferred destruction.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Brix/BrixFrameBase.h"
#include "Brix/Input.h"

struct lua_State;
class TableauFrame;
class PerfScope;

extern int gScreenWidth, gScreenHeight;
extern TableauFrame* gTableau;
extern bool gExitRequested;
// The one script state of the host (null while the scripts are closed).
extern lua_State* gScriptState;
extern std::string gSavedState;

void RunHost(const std::string& title, const std::string& font_name, int width, int height, int argc,
             char** argv);

// ----- Scripts -----
struct ScriptArg {
  bool is_number;
  double number;
  std::string text;
  ScriptArg(double n) : is_number(true), number(n) {}
  ScriptArg(int n) : is_number(true), number(n) {}
  ScriptArg(const std::string& s) : is_number(false), number(0), text(s) {}
  ScriptArg(const char* s) : is_number(false), number(0), text(s) {}
};

void StartScripts(int argc, char** argv);
// generic_wrap(<global name>, args...) under a protected call; on failure the error value is
// left on top of the stack.
bool CallEntryPoint(const char* name, const ScriptArg* args, size_t nargs, int nresults);
inline bool CallEntryPoint(const char* name, std::initializer_list<ScriptArg> args, int nresults) {
  return CallEntryPoint(name, args.begin(), args.size(), nresults);
}
inline bool CallEntryPoint(const char* name, const std::vector<ScriptArg>& args, int nresults) {
  return CallEntryPoint(name, args.data(), args.size(), nresults);
}
[[noreturn]] void ReportScriptFailure();
void SaveScriptState();
void CloseScripts();
void LoadBootstrapScript();
// The error value on top of the script stack as log text.
std::string ScriptErrorText();
// Logs what, then where the running scripts are: the script stack from the innermost script
// function that called into the engine, when scripts run.
void LogScriptCaller(const char* what);

// ----- Deferred destruction -----
// One deletion waiting for the end of the frame pass: the object and the function that ends it.
struct PendingKill {
  void* object;
  void (*kill)(void* object);
};

extern std::vector<PendingKill> gKillList;

// The deleter of script-owned objects: instead of deleting, it queues the object for the end
// of the pass, since it runs when the last holder goes, which may be inside the garbage
// collector while the host or the scripts are still inside one of the object's methods.
template <typename T>
struct QueueKill {
  void operator()(T* object) const {
    gKillList.push_back({object, [](void* p) { delete static_cast<T*>(p); }});
  }
};

// Shared holder for script-owned objects: copies share the object, and the last holder to go
// queues it for deletion at the end of the frame pass (QueueKill). Ownership cannot be taken
// out of it (the binding layer refuses to adopt from a shared holder).
template <typename T>
class DontKillMeBro : public std::shared_ptr<T> {
 public:
  DontKillMeBro() = default;
  explicit DontKillMeBro(T* object) : std::shared_ptr<T>(object, QueueKill<T>()) {}
};

template <typename T>
T* get_pointer(const DontKillMeBro<T>& p) {
  return p.get();
}

// Destroys every object queued so far; entries queued meanwhile wait for the next pass.
void FlushKillList();

// A frame that detaches itself from gTableau when deleted.
template <typename Base>
class Destroyable : public Base {
 public:
  ~Destroyable() override;
  ListId tableau_id_ = 0;
};

class Layer : public Destroyable<BrixFrame> {
 public:
  void Render() const override;
};

extern Layer* gLayer;

// Scoped performance-bar segment owned by a script.
class PerfBarManager {
 public:
  PerfBarManager(float red, float green, float blue);
  ~PerfBarManager();
  PerfBarManager(const PerfBarManager&) = delete;
  PerfBarManager& operator=(const PerfBarManager&) = delete;
  void Destroy();
 private:
  PerfScope* scope_;
};

// Script key names for the key queries.
Key ScriptKeyFromName(const std::string& id);

// Registers the engine functions and script classes in the global namespace (luabind).
void RegisterEngineBindings(lua_State* state);
// Entry-point names for key events, "" when the key has none.
std::string KeyNameForScripts(const Key& key);
const char* KeyEventKindText(int type);
