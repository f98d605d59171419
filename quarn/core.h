// The host: entry, frame loop, deferred destruction and the frame scripts draw through. The
// script state and its entry points are the script host's (script_host.h).
#pragma once

#include <initializer_list>
#include <memory>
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
// Whether the scripts' drawing calls may reach GL. Once the window has closed (the scripts'
// last fuckshit after TriggerExit, a signal or the player closing it) they do nothing: the
// first such call says so in the log, once.
bool WindowOpenForDrawing();

void RunHost(const std::string& title, const std::string& font_name, int width, int height, int argc,
             char** argv);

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

// Registers the engine functions and script classes in the global namespace (luabind).
void RegisterEngineBindings(lua_State* state);
// Lets go of the texts Text_Draw keeps laid out (when the scripts close: the fonts they drew
// with may go, and the host's own goes at exit).
void DropTextDrawTexts();
