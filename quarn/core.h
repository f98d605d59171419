// The host: entry, frame loop, the script state, its entry points and deferred destruction.
#pragma once

#include <initializer_list>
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
class DontKillMeBro_KillerBase {
 public:
  virtual ~DontKillMeBro_KillerBase() {}
};

extern std::vector<DontKillMeBro_KillerBase*> gKillList;

template <typename T>
class DontKillMeBro_Killer : public DontKillMeBro_KillerBase {
 public:
  explicit DontKillMeBro_Killer(T* object) : object_(object) {}
  ~DontKillMeBro_Killer() override { delete object_; }
 private:
  T* object_;
};

// Shared holder for script-owned objects: the last holder to go queues the object for deletion
// at the end of the frame pass instead of deleting it inside the garbage collector.
template <typename T>
class DontKillMeBro {
 public:
  DontKillMeBro() : object_(nullptr), count_(nullptr) {}
  explicit DontKillMeBro(T* object) : object_(object), count_(new int(1)) {}
  DontKillMeBro(const DontKillMeBro& o) : object_(o.object_), count_(o.count_) {
    if (count_) ++*count_;
  }
  DontKillMeBro& operator=(const DontKillMeBro& o) {
    if (o.count_) ++*o.count_;
    Drop();
    object_ = o.object_;
    count_ = o.count_;
    return *this;
  }
  ~DontKillMeBro() { Drop(); }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }

 private:
  void Drop() {
    if (count_ && --*count_ == 0) {
      delete count_;
      gKillList.push_back(new DontKillMeBro_Killer<T>(object_));
    }
    count_ = nullptr;
    object_ = nullptr;
  }
  T* object_;
  int* count_;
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
