// A window without an OS window for GUI tests: frames are added at its top-left corner and
// driven through its real input step and focus routing with recorded samples.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/BrixFrameBase.h"
#include "Brix/BrixFrameWidgets.h"
#include "Brix/BrixWindow.h"
#include "Brix/Font.h"
#include "Brix/Input.h"
#include "Brix/InputStream.h"

// A fixed-size leaf that remembers the size it was last recommended.
struct Leaf : BrixFrame {
  Leaf(int w, int h) : w_(w), h_(h) {}
  void Render() const override {}
  void RecomputeSize(int rw, int rh) override {
    rec_w = rw;
    rec_h = rh;
    width_ = w_ < 0 ? rw : w_;
    height_ = h_ < 0 ? rh : h_;
  }
  int w_, h_;  // -1: take the recommendation
  int rec_w = -1, rec_h = -1;
};

struct SampleSource : InputSource {
  std::vector<OsKeyEvent> next;
  void GetOsEvents(std::vector<OsKeyEvent>* events) override {
    if (next.empty()) {  // the input step needs one sample: the current time and cursor
      OsKeyEvent idle;
      idle.time = time;
      idle.cursor_x = x;
      idle.cursor_y = y;
      next.push_back(idle);
    }
    events->swap(next);
    next.clear();
  }
  void RefreshJoysticks() override {}
  int GetNumJoysticks() override { return 0; }
  bool JoysticksChanged() override { return false; }
  void GetClientOrigin(int* ox, int* oy) override { *ox = *oy = 0; }
  void ShowCursor(bool) override {}
  void TakeFrameInput(std::vector<OsKeyboardEvent>* keys, std::vector<std::string>* typed,
                      std::vector<OsGamepadEvent>* pads) override {
    keys->clear();
    pads->clear();
    typed->swap(text);
    text.clear();
  }
  bool IsTextInputOn() override { return text_input; }
  // A sample marking where typed text arrived (10 ms after the last sample).
  OsKeyEvent Text(const std::string& typed) {
    OsKeyEvent e = Sample(kNoKey, 0, 10);
    e.text = (int)text.size();
    text.push_back(typed);
    return e;
  }
  // Samples far apart never make a double press; a key held for a second repeats.
  OsKeyEvent Sample(Key key, float amount, int gap = 1000) {
    OsKeyEvent e;
    e.key = key;
    e.amount = amount;
    e.time = time += gap;
    e.cursor_x = x;
    e.cursor_y = y;
    return e;
  }
  int time = 1000;
  int x = 0, y = 0;
  bool text_input = false;
  std::vector<std::string> text;  // this frame's typed text
};

class GuiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetFatalErrorHandler([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); }, false);
    InitDerivedKeys();
    font_ = Font::Load(OpenFileStream("../../data/Sansation_Regular.ttf"));
    ASSERT_NE(nullptr, font_);
    InitDefaultGuiStyle(font_);
  }
  static void TearDownTestSuite() {
    FreeDefaultGuiStyle();
    delete font_;
    font_ = nullptr;
  }
  void SetUp() override {
    w.SetInFocusForTesting(true);
    w.input()->SetSource(&source);
  }
  // Puts a frame (wrapped in a focus frame unless it is one) at the window's top-left corner.
  FocusFrame* Add(BrixFrame* f) {
    FocusFrame* focus = dynamic_cast<FocusFrame*>(f);
    if (!focus) focus = new FocusFrame(f);
    ids.push_back(w.AddFrame(focus, 0, 0, 0, 0, 0));
    LayOut();
    return focus;
  }
  void LayOut() {
    w.GetRoot()->UpdateSize(width, height);
    w.GetRoot()->SetPosition(0, 0, 0, 0, width - 1, height - 1);
    ProcessPings(&w);
  }
  // One window step: think, input, layout, pings.
  void RunFrame(const std::vector<OsKeyEvent>& samples, int dt = 16) {
    w.GetRoot()->Think(dt);
    source.next = samples;
    w.input()->Think(false, dt);
    LayOut();
  }
  // A key pressed and released, 10 ms apart (the samples are 10 ms after the last ones).
  void Tap(int key_index) {
    RunFrame({source.Sample(Key(key_index), 1, 10), source.Sample(Key(key_index), 0, 10)});
  }
  void Hold(int key_index, bool down) { RunFrame({source.Sample(Key(key_index), down ? 1 : 0, 10)}); }
  // Types text of lower-case letters, digits, spaces and '-'.
  void Type(const std::string& text) {
    for (char c : text) Tap(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  // Moves the mouse as the OS reports it: a motion sample, then time passing so that the
  // motion reaches the frames with the new position.
  void MoveTo(int x, int y) {
    OsKeyEvent motion = source.Sample(kNoKey, 0, 10);
    motion.dx = x - source.x;
    motion.dy = y - source.y;
    motion.cursor_x = source.x = x;
    motion.cursor_y = source.y = y;
    RunFrame({motion, source.Sample(kNoKey, 0, 20)});
  }
  void Click(int x, int y) {
    source.x = x;
    source.y = y;
    RunFrame({source.Sample(Key(kKeyMouseLeftButton), 1, 10)});
    RunFrame({source.Sample(Key(kKeyMouseLeftButton), 0, 50)});
  }

  static Font* font_;
  BrixWindow w;
  SampleSource source;
  std::vector<ListId> ids;
  int width = 400, height = 300;
};

Font* GuiTest::font_ = nullptr;
