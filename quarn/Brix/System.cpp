// The top of the game library: the System singleton's set-up and frame step. It builds the
// window, the sound system, the basic derived keys and the default GUI style, runs them every
// frame and takes them down again (freeing the font rasteriser with them). Everything below
// it reaches the System only through the accessors Base declares.
#include "Brix/Base.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Brix/BrixFrameWidgets.h"
#include "Brix/BrixWindow.h"
#include "Brix/Font.h"
#include "Brix/Input.h"
#include "Brix/OsSdl.h"
#include "Brix/Sound.h"

namespace {
void MessageBoxHook(const std::string& message) { System::MessageBox("Fatal Error", message); }

// The product title is shown stylised: its second and third letters become Ø and Я.
std::string ProductTitleStyle(const std::string& title) {
  if (title != "VEX.") return title;
  LOG("vex SetTitle");
  uint32_t codes[4] = {(unsigned char)title[0], 0x00D8, 0x042F, (unsigned char)title[3]};
  LOG("%d %d %d %d", codes[0], codes[1], codes[2], codes[3]);
  std::string utf8;
  for (uint32_t c : codes) {
    if (c < 0x80) {
      utf8 += (char)c;
    } else {
      utf8 += (char)(0xC0 | (c >> 6));
      utf8 += (char)(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}
}  // namespace

System::System() {
  window_ = new BrixWindow();
  window_->SetTitleStyle(&ProductTitleStyle);
  sound_system_ = new SoundSystem();
  start_time_ = RawClockMs();
  last_frame_time_ = start_time_;
  start_time_micro_ = RawClockMicro();
}

System::~System() {
  if (sound_system_) {
    sound_system_->Release();
    delete sound_system_;
    sound_system_ = nullptr;
  }
  delete window_;
  window_ = nullptr;
  ReleaseFontLibrary();
  FreeDefaultGuiStyle();
}

void System::Init() {
  ASSERT(gSystem == nullptr);
  OsTuneAllocator();
  OsInitClock();
  gSystem = new System();
  atexit(&System::Shutdown);
  AllocateBasicDerivedKeys();
  InitDefaultGuiStyle(nullptr);
  InstallFrameTimeLogFormat();
  SetFatalErrorHandler(&MessageBoxHook, true);
}

void System::Shutdown() {
  System* s = gSystem;
  if (!s) return;
  delete s;
  gSystem = nullptr;
}

int System::Think() {
  BrixWindow* w = window_;
  if (refresh_countdown_ <= 0 && w->IsVSyncWanted()) {
    refresh_rate_ = GetRefreshRate();
    refresh_countdown_ = 1000;
  }
  int now = RawClockMs();
  if (w->IsVSyncWanted()) {
    int target = FramePacingTarget(last_frame_time_, last_swap_duration_, refresh_rate_);
    while (now < target) {
      Sleep(target - now);
      now = RawClockMs();
    }
  }
  int dt = now - last_frame_time_;
  last_frame_time_ = now;
  refresh_countdown_ -= dt;
  history_.Sample(now, frame_count_);
  fps_ = history_.fps;
  w->PumpMessages();
  sound_system_->Update();
  last_swap_duration_ = w->Think(dt);
  frame_count_++;
  return dt;
}
