// Cost of the input step of one 16 ms frame: Input::Think on a synthetic sample stream with no
// joystick and with four joysticks, and the same with the OS layer's GetOsEvents reading four
// SDL virtual joysticks.
//
//   input_bench [frames]       (default 20000 frames per case)
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Brix/Base.h"
#include "Brix/BrixWindow.h"
#include "Brix/Input.h"
#include "Brix/OsSdl.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the OS layer hands over each frame: the events of the frame, the state of every key of
// every joystick, then the sentinel. A key is tapped now and then, the sticks sweep and a
// button changes every few frames, so the step has real work besides the ticks.
struct SyntheticSource : InputSource {
  int joysticks = 0;
  int frame = 0;
  int time = 1000;
  void GetOsEvents(std::vector<OsKeyEvent>* events) override {
    events->clear();
    time += 16;
    frame++;
    OsKeyEvent s;
    s.time = time;
    if (frame % 50 == 0) {
      s.key = Key(kKeyA);
      s.amount = 1;
      events->push_back(s);
    } else if (frame % 50 == 5) {
      s.key = Key(kKeyA);
      s.amount = 0;
      events->push_back(s);
    }
    for (int j = 0; j < joysticks; j++) {
      float x = (float)std::sin(frame * 0.01 + j);
      for (int i = 0; i < kNumJoystickKeys; i++) {
        s.key = Key(i, j);
        s.amount = 0;
        if (i == kJoyRight) s.amount = x;
        if (i == kJoyLeft) s.amount = -x;
        if (i == kJoyFirstButton) s.amount = (frame / 8 + j) % 2 ? 1.0f : 0.0f;
        events->push_back(s);
      }
    }
    s.key = kNoKey;
    s.amount = 0;
    s.dx = frame % 3 == 0 ? 2 : 0;  // the mouse moves now and then
    events->push_back(s);
  }
  void RefreshJoysticks() override {}
  int GetNumJoysticks() override { return joysticks; }
  bool JoysticksChanged() override { return false; }
  void GetClientOrigin(int* x, int* y) override { *x = *y = 0; }
  void ShowCursor(bool) override {}
};

// The real OS layer of a window record, without a window.
struct OsSource : InputSource {
  OsWindowData* data;
  int time = 0;
  void GetOsEvents(std::vector<OsKeyEvent>* events) override { ::GetOsEvents(data, events); }
  void RefreshJoysticks() override { ::RefreshJoysticks(data); }
  int GetNumJoysticks() override { return ::GetNumJoysticks(data); }
  bool JoysticksChanged() override { return false; }
  void GetClientOrigin(int* x, int* y) override { *x = *y = 0; }
  void ShowCursor(bool) override {}
};

struct Counter : KeyListener {
  long events = 0;
  void OnKeyEvent(const KeyEvent&) override { events++; }
};

// Microseconds per frame of `frames` input steps, after a warm-up.
double PerFrame(Input* in, int frames, void (*before_step)(void*) = nullptr, void* arg = nullptr) {
  for (int i = 0; i < 200; i++) {
    if (before_step) before_step(arg);
    in->Think(false, 16);
  }
  Clock::time_point start = Clock::now();
  for (int i = 0; i < frames; i++) {
    if (before_step) before_step(arg);
    in->Think(false, 16);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / frames;
}

// Moves the virtual sticks and reads them into SDL's joystick state, as the message pump does.
void MoveVirtualSticks(void* arg) {
  auto* sticks = static_cast<std::vector<SDL_Joystick*>*>(arg);
  static int frame = 0;
  frame++;
  for (size_t j = 0; j < sticks->size(); j++) {
    SDL_JoystickSetVirtualAxis((*sticks)[j], 0, (Sint16)(32767 * std::sin(frame * 0.01 + j)));
    SDL_JoystickSetVirtualButton((*sticks)[j], 0, (frame / 8 + j) % 2 ? SDL_PRESSED : SDL_RELEASED);
  }
  SDL_JoystickUpdate();
}

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? atoi(argv[1]) : 20000;
  if (frames <= 0) frames = 20000;
  InitDerivedKeys();
  LogToFunction([](const std::string&) {}, false);

  for (int joysticks : {0, 4}) {
    BrixWindow w;
    SyntheticSource source;
    source.joysticks = joysticks;
    w.input()->SetSource(&source);
    Counter counter;
    counter.StartListening(w.input());
    double us = PerFrame(w.input(), frames);
    printf("input step, synthetic samples, %d joysticks: %7.2f us per 16 ms frame (%.1f events per frame)\n",
           joysticks, us, (double)counter.events / (frames + 200));
  }

  // The same with the OS layer reading four SDL virtual joysticks.
  OsWindowData data;
  OsInputCreateDevices(&data);
  std::vector<SDL_Joystick*> sticks;
  for (int j = 0; j < 4; j++) {
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 16, 1);
    if (device < 0) {
      printf("no virtual joysticks: %s\n", SDL_GetError());
      return 0;
    }
  }
  RefreshJoysticks(&data);
  SDL_JoystickEventState(SDL_IGNORE);  // no pump drains the queue here; GetOsEvents reads states
  for (int j = 0; j < SDL_NumJoysticks(); j++)
    sticks.push_back(SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(j)));
  {
    BrixWindow w;
    OsSource source;
    source.data = &data;
    w.input()->SetSource(&source);
    double us = PerFrame(w.input(), frames, &MoveVirtualSticks, &sticks);
    printf("input step, GetOsEvents + Think, %d SDL virtual joysticks: %7.2f us per frame "
           "(stick updates included)\n",
           GetNumJoysticks(&data), us);
    Clock::time_point start = Clock::now();
    for (int i = 0; i < frames; i++) MoveVirtualSticks(&sticks);
    double update = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / frames;
    printf("  of which moving the virtual sticks and SDL_JoystickUpdate: %7.2f us per frame\n", update);
  }
  OsInputDestroyDevices(&data);
  return 0;
}
