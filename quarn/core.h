// The host: entry, frame loop, deferred destruction and the frame scripts draw through. The
// script state and its entry points are the script host's (script_host.h).
#pragma once

#include <string>
#include <vector>

#include "Brix/BrixFrameBase.h"
#include "Brix/Input.h"
#include "script_host.h"
#include "script_keys.h"

struct lua_State;
class PerfScope;

// The window's size as the host opened it.
int ScreenWidth();
int ScreenHeight();
// Closes the window at the end of the pass (the scripts' TriggerExit).
void RequestExit();

void RunHost(const std::string& title, const std::string& font_name, int width, int height, int argc,
             char** argv);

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

// Scoped performance-bar segment owned by a script.
class PerfBarManager {
 public:
  PerfBarManager(float red, float green, float blue);
  ~PerfBarManager();
  void Destroy();
 private:
  PerfScope* scope_;
};

// Registers the engine functions and script classes in the global namespace (luabind).
void RegisterEngineBindings(lua_State* state);
