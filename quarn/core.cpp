#include "core.h"

#include "Brix/OpenGl.h"

extern "C" {
#include <lua.h>
}

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "Brix/Base.h"
#include "Brix/BrixFrameBase.h"
#include "Brix/BrixFrameWidgets.h"
#include "Brix/BrixWindow.h"
#include "Brix/Font.h"
#include "Brix/Input.h"
#include "Brix/InputStream.h"
#include "Brix/OsSdl.h"
#include "args.h"
#include "core_glutil.h"
#include "core_sound.h"
#include "core_texture.h"
#include "debug.h"
#include "error_screen.h"
#include "os.h"
#include "perfbar.h"
#include "record.h"
#include "script_input.h"
#include "script_window.h"
#include "watch.h"

std::vector<PendingKill> gKillList;

namespace {
int gScreenWidth = 0, gScreenHeight = 0;
TableauFrame* gTableau = nullptr;
ListId gRefusedSaveBar = 0;  // under --watch
bool gExitRequested = false;

const Key kReloadKey(kKeyF12, kDeviceKeyboard);
const Key kEscapeKey(kKeyEscape, kDeviceKeyboard);
const Key kSaveRecordingKey(kKeyF1 + 8, kDeviceKeyboard);  // F9, on the error screen

// Hands key events to the scripts' UI_Key.
class KeyList : public KeyListener {
 public:
  explicit KeyList(ScriptHost* host) : host_(host) { StartListening(); }
  ~KeyList() override {}
  void OnKeyEvent(const KeyEvent& event) override;

 private:
  ScriptHost* host_;
};
}  // namespace

int ScreenWidth() { return gScreenWidth; }
int ScreenHeight() { return gScreenHeight; }
void RequestExit() { gExitRequested = true; }

bool WindowOpenForDrawing() {
  if (window()->IsCreated()) return true;
  static bool said = false;
  if (!said) {
    LOG("Drawing after the window has closed: nothing is drawn");
    said = true;
  }
  return false;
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
  ScriptHost* host = ScriptHost::current();
  if (!host || !host->running()) return;
  // The frames drawn so far reach GL before anything the scripts draw.
  GlBeforeScriptDrawing();
  // A replay's key events of this pass come where the window step's would have: before render.
  if (RecReplaying()) RecDeliverEvents(host, kRecPhaseKeys);
  if (!host->running() || !RecDraws()) return;
  if (!host->CallOrFail(FailureRoad::kReported, "render", {}, 1)) return;
  if (lua_type(host->state(), -1) == LUA_TBOOLEAN && lua_toboolean(host->state(), -1)) {
    // Test pattern: 10 x 4 cells of alternating white and red around the screen centre.
    LayerVertex corners[10 * 4 * 4];
    LayerVertex* v = corners;
    const int s = gScreenWidth / 20, cx = gScreenWidth / 2, cy = gScreenHeight / 2;
    for (int i = -5; i <= 4; ++i)
      for (int j = -2; j <= 1; ++j) {
        const float k = ((i + j) % 2 == 0) ? 1.0f : 0.0f;
        const float l = (float)(cx + i * s), r = (float)(cx + (i + 1) * s);
        const float t = (float)(cy + j * s), b = (float)(cy + (j + 1) * s);
        *v++ = {l, t, 0, 0, 0, 1, k, k, 1};
        *v++ = {r, t, 0, 0, 0, 1, k, k, 1};
        *v++ = {r, b, 0, 0, 0, 1, k, k, 1};
        *v++ = {l, b, 0, 0, 0, 1, k, k, 1};
      }
    GlDrawQuadsNow(corners, 10 * 4);
  }
  lua_pop(host->state(), 1);
}

PerfBarManager::PerfBarManager(float red, float green, float blue) : scope_(new PerfScope(red, green, blue)) {}
PerfBarManager::~PerfBarManager() {}
void PerfBarManager::Destroy() {
  if (!scope_) return;
  delete scope_;
  scope_ = nullptr;
}

// ----- Keys -----
void KeyList::OnKeyEvent(const KeyEvent& event) {
  if (event.keys.empty()) return;
  const Key& key = event.keys[0];
  std::string name = KeyNameForScripts(key);
  char c = input()->GetAsciiValue(key);
  std::string character = c ? std::string(1, c) : std::string();
  if (name.empty() && character.empty()) return;
  if (!host_->running() || RecReplaying()) return;
  const ScriptArg args[] = {name, character, KeyEventKindText(event.type)};
  RecEvent(kRecPhaseKeys, "UI_Key", args, 3);
  host_->CallOrFail(FailureRoad::kReported, "UI_Key", {args[0], args[1], args[2]});
}

// ----- Host -----
namespace {
// The log goes to standard error and the ring of recent lines; the game library's fatal errors
// take the engine's failure road.
void StartLog() {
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
}

void OpenWindow(const std::string& title, int width, int height) {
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
  window()->SetFrameRateCap(MaxFpsOption());
}

// The font from font_name, else from data/; without one the host does not start.
Font* LoadHostFont(const std::string& font_name) {
  Font* font = Font::Load(OpenFileStream(font_name, kFontFileLimit));
  if (!font) font = Font::Load(OpenFileStream("data/" + font_name, kFontFileLimit));
  if (!font) {
    for (const std::string& path : {font_name, "data/" + font_name})
      LOG("Font %s: %s", path.c_str(),
          OpenFileStream(path).IsValid() ? "the file is there but does not load (FreeType's reason above)"
                                         : "no such file (relative to the working directory)");
  }
  CHECK(font);
  return font;
}

// The frame tree: the tableau with the performance bar on top, in a focus frame in the window.
void BuildTableau() {
  gTableau = new TableauFrame();
  ListId perfbar = gTableau->AddChild(new Perfbar(), 0.5f, 0.5f, 0.5f, 0.5f, 0);
  gTableau->SetChildDepth(perfbar, 100000);
  // Over the game and its error screen, beside the performance bar.
  if (ScriptWatchIsOn()) {
    gRefusedSaveBar = gTableau->AddChild(new RefusedSaveBar(), 0.5f, 0.5f, 0.5f, 0.5f, 0);
    gTableau->SetChildDepth(gRefusedSaveBar, 100000);
  }
  window()->AddFrame(new FocusFrame(gTableau), 0.5f, 0.5f, 0.5f, 0.5f, 0);
}

// One pass of the frame loop.
class FrameLoop {
 public:
  explicit FrameLoop(ScriptHost* host)
      : host_(host), previous_(system()->GetTime()), previous_micro_(system()->GetTimeMicro()) {}
  void Run() {
    while (window()->IsCreated()) Pass();
  }

 private:
  void Pass() {
    RecBeginFrame();
    system()->Think();
    // A pass that drew nothing (no Layer) still hands over the replay's key events here.
    if (RecReplaying()) RecDeliverEvents(host_, kRecPhaseKeys);
    DispatchFrameInput(host_);
    const int now = RunLoopEntryPoint();
    RestartWhenAsked();
    RunGcStep();
    if (host_->failed() && !host_->ShowsErrorScreen()) host_->ShowErrorScreen();
    FlushKillList();
    FlushDeadGlObjects();
    GiveBackMemoryAfterSpike();
    FinishPerfPass();
    RecEndFrame(host_);
    CloseWhenAsked();
    previous_ = now;
  }

  // A pass that freed a lot (many textures, a frame of a great many sprites): the allocator
  // would keep the freed pages at the process's peak size; they go back to the system.
  static void GiveBackMemoryAfterSpike() {
    const size_t kSpikeBytes = 32 << 20;
    if (TakeFreedScriptTextureBytes() + GlShrinkBatch() >= kSpikeBytes) OsGiveBackFreedMemory();
  }

  // UI_Loop with the milliseconds since the last pass; returns the time of this one.
  int RunLoopEntryPoint() {
    PerfScope scope(0, 0, 0.5f);
    const int now = system()->GetTime();
    const int64_t now_micro = system()->GetTimeMicro();
    int ms = now - previous_;
    int64_t micro = now_micro - previous_micro_;
    RecElapsed(&ms, &micro);
    SetFrameSeconds((double)micro / 1e6);
    previous_micro_ = now_micro;
    if (host_->running()) host_->CallOrFail(FailureRoad::kReportedAfterCrash, "UI_Loop", {ms});
    return now;
  }

  // F12 (once per press) or a saved script restarts running scripts; on the error screen a
  // saved fix starts them again, F9 saves the recording that led to the error and Escape quits.
  // A replay does what the recorded run did instead.
  void RestartWhenAsked() {
    const bool reload_down = input()->IsKeyDownFrame(kReloadKey);
    const bool scripts_saved = ScriptWatchWantsRestart();
    RecRestart live = RecRestart::kNone;
    if (host_->ShowsErrorScreen()) {
      if (scripts_saved) live = RecRestart::kScriptsSaved;
      else if (input()->IsKeyDownFrame(kEscapeKey)) live = RecRestart::kQuit;
      if (input()->WasKeyPressed(kSaveRecordingKey)) SaveFailureRecording();
    } else if (host_->running() && ((reload_down && !reload_latch_) || scripts_saved)) {
      live = scripts_saved ? RecRestart::kScriptsSaved : RecRestart::kReloadKey;
    }
    reload_latch_ = reload_down;
    switch (RecRestartPoint(live)) {
      case RecRestart::kScriptsSaved:
      case RecRestart::kReloadKey:
        if (host_->ShowsErrorScreen()) host_->StartAfterFix();
        else if (host_->running()) host_->Restart();
        break;
      case RecRestart::kQuit:
        window()->Destroy();
        break;
      case RecRestart::kNone:
        break;
    }
  }

  static void SaveFailureRecording() {
    std::string path;
    if (RecSaveFailureRecording(&path)) LOG("Saved the recording that led to the error to %s", path.c_str());
    else LOG("No recording saved: %s", path.c_str());
  }

  void RunGcStep() {
    PerfScope scope(0, 0.5f, 0);
    if (host_->running()) host_->CallOrFail(FailureRoad::kReportedAfterCrash, "gcstep", {});
  }

  // A termination signal or the scripts' TriggerExit closes the window, which ends the loop.
  void CloseWhenAsked() {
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
  }

  ScriptHost* host_;
  int previous_;
  int64_t previous_micro_;
  bool reload_latch_ = false;
};
}  // namespace

namespace {
// Everything before the scripts: the log, the System, the options, the window, the font, the
// GUI style and the frame tree. Returns the font, which the shutdown deletes.
Font* StartUp(const std::string& title, const std::string& font_name, int width, int height, int* argc,
              char*** argv) {
  // First of all: a signal that comes while the rest starts up (which can take a while: the
  // sound devices, the window) ends the host as at any other time, not by the default action.
  InstallTerminationSignals();
  gScreenWidth = width;
  gScreenHeight = height;
  StartLog();
  System::Init();
  SetSettingsFile("quarn/settings");
  RunInitializers(argc, argv);
  OpenWindow(title, width, height);
  Font* font = LoadHostFont(font_name);
  InitDefaultGuiStyle(font);
  BuildTableau();
  return font;
}

// After the loop: the scripts hand over their state and close, then the rest goes in an order
// that keeps each thing alive while another still uses it. Returns whether the scripts ended
// failed (from the error screen, or fuckshit failed just now).
bool ShutDown(std::unique_ptr<ScriptHost> host, Font* font) {
  WritePendingScreenshotsNow();  // a closed window: says which were not written
  if (host->running()) host->SaveState();
  const bool failed = host->failed();
  host.reset();  // closes the scripts and takes the error screen away
  const bool diverged = RecEndSession();
  // The script objects the closed state left behind go now: text frames hold renderers of the
  // font, which must have none when it is deleted.
  FlushKillList();
  ReleaseSounds();
  // The bar holds a renderer of the font, which must have none when it is deleted.
  if (gRefusedSaveBar) gTableau->RemoveChild(gRefusedSaveBar);
  gRefusedSaveBar = 0;
  // Before the System shuts FreeType down, which would take the font's face with it.
  FreeDefaultGuiStyle();
  delete font;
  System::Shutdown();
  LOG("exiting");
  return failed || diverged;
}
}  // namespace

void RunHost(const std::string& title, const std::string& font_name, int width, int height, int argc,
             char** argv) {
  Font* font = StartUp(title, font_name, width, height, &argc, &argv);
  std::string start_state;
  RecStartSession(&argc, &argv, width, height, &start_state);
  std::unique_ptr<ScriptHost> host(new ScriptHost(argc, argv, gTableau));
  if (!start_state.empty()) host->SetSavedState(start_state);
  host->Start();
  RecAfterStart(host.get());
  StartScriptWatch();
  if (host->failed()) host->ShowErrorScreen();
  {
    KeyList key_list(host.get());
    FrameLoop(host.get()).Run();
  }
  if (ShutDown(std::move(host), font)) exit(1);
}

// ----- The failure roads' checks -----
// Both roads of a failed script end in the engine's unconditional check, and its line names
// this file, whichever part of the host the failure came through.
void ScriptHost::ImmediateFailure(const std::string& why_text) {
  const int line = __LINE__;  // the check line and the crash report name the same place
  LogWrite(VEX_SOURCE_FILE, line, "Error at %s:%d - %s\n", VEX_SOURCE_FILE, line, "0");
  LOG("%s", ErrorText().c_str());
  std::string why = why_text.empty() ? ExplainFailure() : why_text;
  if (!why.empty()) LOG("%s", why.c_str());
  HandleCrash(VEX_SOURCE_FILE, line);
}

void ScriptHost::ReportFailure() {
  SaveState();
  CHECK(0);
  abort();  // not reached: a failed check never returns
}
