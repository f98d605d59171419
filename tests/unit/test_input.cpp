// Key states, events, derived keys and the OS sample stream, driven with synthetic samples.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/BrixFrameBase.h"
#include "Brix/BrixWindow.h"
#include "Brix/Input.h"
#include "Brix/OsSdl.h"

namespace {

// Samples, joysticks and cursor calls under the test's control.
struct FakeSource : InputSource {
  // Samples handed to Input on its next GetOsEvents call; Rig::Step fills it before each Think.
  std::vector<OsKeyEvent> next;
  int joysticks = 0;
  bool changed = false;
  int refreshes = 0;
  int origin_x = 0, origin_y = 0;
  std::vector<bool> cursor_calls;
  // The swap hands the queued batch over whole, and the clear then drops whatever the caller's
  // vector held before, so each batch is delivered exactly once.
  void GetOsEvents(std::vector<OsKeyEvent>* events) override {
    events->swap(next);
    next.clear();
  }
  void RefreshJoysticks() override { refreshes++; }
  int GetNumJoysticks() override { return joysticks; }
  // Reports a change once and then resets, so setting changed = true asks for exactly one check of
  // the joystick count.
  bool JoysticksChanged() override {
    bool c = changed;
    changed = false;
    return c;
  }
  void GetClientOrigin(int* x, int* y) override {
    *x = origin_x;
    *y = origin_y;
  }
  // Each ShowCursor argument is recorded in call order, so a test can check that no call was made
  // at all.
  void ShowCursor(bool shown) override { cursor_calls.push_back(shown); }
};

// Indexed by KeyEvent::type in Describe, so the five names must follow the order of the type
// values 0 to 4.
const char* kTypeNames[] = {"nothing", "release", "press", "repeat", "double"};

// Builds the strings the tests compare against: the type name, a space, then every key name joined
// by "+". A left shift press naming its derived key gives "press Left shift+Shift", and an event
// with no keys gives the type name alone.
std::string Describe(const KeyEvent& e) {
  std::string s = kTypeNames[e.type];
  for (size_t i = 0; i < e.keys.size(); i++) s += (i ? "+" : " ") + GetName(e.keys[i]);
  return s;
}

// Records every event but the time-passed ones, which it counts.
struct Recorder : KeyListener {
  std::vector<std::string> events;
  int nothings = 0;
  void OnKeyEvent(const KeyEvent& e) override {
    // Only a Nothing event with no keys counts as time passing; a Nothing event that carries keys
    // would still be recorded.
    if (e.type == KeyEvent::Nothing && e.keys.empty()) nothings++;
    else events.push_back(Describe(e));
  }
  // Returns everything recorded so far and leaves the list empty, so each assertion sees only the
  // events since the previous Take.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }
};

// Amount 1 is a press and 0 a release, and fractions are axis values; a kNoKey sample only moves
// time forward, but it can still carry cursor, motion and lock fields.
OsKeyEvent S(int time, Key key, float amount = 0) {
  OsKeyEvent s;
  s.key = key;
  s.amount = amount;
  s.time = time;
  return s;
}

// One window's input with a fake device.
struct Rig {
  BrixWindow w;
  FakeSource src;
  Recorder rec;
  // Taken from the window w, which is a member of the same Rig, so the pointer is usable for as
  // long as the Rig exists.
  Input* in;
  explicit Rig(int joysticks = 0) {
    // Set before the first Think so that Input's first refresh already sees the joysticks.
    src.joysticks = joysticks;
    in = w.input();
    // The source is installed before listening starts and before any Think, so every step reads
    // the fake rather than a real device.
    in->SetSource(&src);
    rec.StartListening(in);
    // The first step finds the joysticks, which drops that step's samples.
    if (joysticks) Step({S(0, kNoKey)});
  }
  // Loads one batch into the fake and runs a single Think with dt milliseconds; release_all is
  // passed straight through.
  void Step(std::vector<OsKeyEvent> samples, bool release_all = false, int dt = 16) {
    src.next = samples;
    in->Think(release_all, dt);
  }
  // One step per 10 ms from..to (inclusive), each with only a time sample.
  void Run(int from, int to) {
    for (int t = from; t <= to; t += 10) Step({S(t, kNoKey)});
  }
};

typedef std::vector<std::string> Events;

class InputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Death tests below match their patterns against stderr, which is where this handler writes
    // the message. InitDerivedKeys runs once for the whole suite, before any Rig is built, so that
    // derived keys such as Shift exist.
    SetFatalErrorHandler([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); }, false);
    InitDerivedKeys();
  }
};

// kB is the index right after kKeyA, which GetName reports as "B" in the expected events.
const Key kA(kKeyA), kB(kKeyA + 1), kTab(kKeyTab), kLShift(kKeyLeftShift), kRShift(kKeyRightShift);

// ----- Key state transitions -----

TEST_F(InputTest, PressAndReleaseWithinOnePollGiveBothEventsInOrder) {
  Rig r;
  // The first step only sets the time base; no key changes in it.
  r.Step({S(1000, kNoKey)});
  // Both the press and the release come in the same batch: the events keep sample order, and the
  // frame-level queries still remember the press after the key is up.
  r.Step({S(1004, kA, 1), S(1004, kA, 0), S(1010, kNoKey)});
  EXPECT_EQ((Events{"press A", "release A"}), r.rec.Take());
  EXPECT_FALSE(r.in->IsKeyDownNow(kA));
  EXPECT_TRUE(r.in->IsKeyDownFrame(kA));
  EXPECT_TRUE(r.in->WasKeyPressed(kA));
  // The next frame forgets it.
  r.Step({S(1020, kNoKey)});
  EXPECT_FALSE(r.in->IsKeyDownFrame(kA));
  EXPECT_FALSE(r.in->WasKeyPressed(kA));
}

TEST_F(InputTest, SecondPressWithin200msIsADoublePress) {
  struct Case {
    int gap;
    const char* second;
  };
  // Here the gap is measured from the first press at 1000 to the second: 150 and 190 fall inside
  // 200 ms and give a double press, while 250 does not.
  for (const Case& c : {Case{150, "double A"}, Case{250, "press A"}, Case{190, "double A"}}) {
    Rig r;
    r.Step({S(1000, kA, 1), S(1050, kA, 0), S(1000 + c.gap, kA, 1), S(1000 + c.gap + 20, kA, 0)});
    EXPECT_EQ((Events{"press A", "release A", c.second, "release A"}), r.rec.Take()) << c.gap;
  }
  // A press right after a double press is plain again: the timer was cleared.
  Rig r;
  // The press at 1150 is only 150 ms after the first press and 50 ms after the double press, yet
  // it is a plain press.
  r.Step({S(1000, kA, 1), S(1010, kA, 0), S(1100, kA, 1), S(1110, kA, 0), S(1150, kA, 1)});
  EXPECT_EQ((Events{"press A", "release A", "double A", "release A", "press A"}), r.rec.Take());
  EXPECT_TRUE(r.in->WasKeyPressed(kA));
}

TEST_F(InputTest, HeldKeyRepeatsAfter500msThenEvery60msOfSampleTime) {
  Rig r;
  std::vector<int> repeat_times;
  r.Step({S(1000, kA, 1)});
  r.rec.Take();
  // 10 ms steps up to 700 ms after the press: repeats come at 500, 560, 620 and 680, and the next
  // one would be at 740, which is past the end.
  for (int t = 1010; t <= 1700; t += 10) {
    r.Step({S(t, kNoKey)});
    for (const std::string& e : r.rec.Take()) {
      EXPECT_EQ("repeat A", e);
      repeat_times.push_back(t - 1000);
    }
  }
  EXPECT_EQ((std::vector<int>{500, 560, 620, 680}), repeat_times);
  // Frame rate does not matter: the same span in one step gives the same count.
  Rig one;
  // A single step that spans 1000 to 1700 has to reach the same four repeats as the 70 small steps
  // above.
  one.Step({S(1000, kA, 1), S(1700, kNoKey)});
  EXPECT_EQ(5u, one.rec.Take().size());  // the press and four repeats
  EXPECT_EQ(70, one.rec.nothings);       // one time-passed event per 10 ms tick
}

TEST_F(InputTest, ShiftKeysNameTheDerivedShiftInTheSameEvent) {
  Rig r;
  r.Step({S(1000, kLShift, 1)});
  r.Step({S(1300, kLShift, 0)});
  EXPECT_EQ((Events{"press Left shift+Shift", "release Left shift+Shift"}), r.rec.Take());
  EXPECT_FALSE(r.in->IsKeyDownNow(kKeyEitherShift));

  // Both held: releasing one leaves the derived key down with amount 1.
  r.Step({S(2000, kLShift, 1), S(2010, kRShift, 1)});
  // The derived key's amount is the sum of its sources: 1 from each shift gives 2.
  EXPECT_EQ(2.0f, r.in->GetPressAmount(kKeyEitherShift));
  r.Step({S(2100, kLShift, 0)});
  // The release of left shift names only "Left shift", because the derived Shift is still held by
  // right shift.
  EXPECT_EQ((Events{"press Left shift+Shift", "press Right shift+Shift", "release Left shift"}), r.rec.Take());
  EXPECT_TRUE(r.in->IsKeyDownNow(kKeyEitherShift));
  EXPECT_EQ(1.0f, r.in->GetPressAmount(kKeyEitherShift));
}

TEST_F(InputTest, TabNamesSelectNextOrPrevByModifiers) {
  struct Case {
    std::vector<Key> held;
    const char* tab_event;
  };
  // Either shift turns select next into select prev, any Alt removes the Gui binding altogether,
  // and Control has no effect on it.
  const Case cases[] = {
      {{}, "press Tab+Gui select next"},
      {{kLShift}, "press Tab+Gui select prev"},
      {{kRShift}, "press Tab+Gui select prev"},
      {{Key(kKeyLeftAlt)}, "press Tab"},
      {{kLShift, Key(kKeyRightAlt)}, "press Tab"},
      {{Key(kKeyLeftControl)}, "press Tab+Gui select next"},
  };
  for (const Case& c : cases) {
    Rig r;
    std::vector<OsKeyEvent> samples;
    // Modifiers are pressed at 1000 and Tab at 1100 in the same batch, so the Tab event is the
    // last one recorded.
    for (const Key& k : c.held) samples.push_back(S(1000, k, 1));
    samples.push_back(S(1100, kTab, 1));
    r.Step(samples);
    Events events = r.rec.Take();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(c.tab_event, events.back()) << events.size();
    // WasKeyPressed on select next must agree with the name in the event: true only for the cases
    // that name "next".
    EXPECT_EQ(std::string(c.tab_event).find("next") != std::string::npos,
              r.in->WasKeyPressed(kGuiKeySelectNext));
  }
}

TEST_F(InputTest, WheelNotchesRepeatAndReleaseTheirKeys150msAfterTheLast) {
  Rig r;
  const Key down(kKeyMouseWheelDown);
  // A wheel notch comes as a press and a release at the same time, yet the key stays down.
  r.Step({S(1000, down, 1), S(1000, down, 0)});
  EXPECT_EQ((Events{"press Mouse wheel down+Gui scroll down"}), r.rec.Take());
  // A second notch while the key is still held gives a repeat rather than a new press.
  r.Step({S(1100, down, 1), S(1100, down, 0)});
  EXPECT_EQ((Events{"repeat Mouse wheel down+Gui scroll down"}), r.rec.Take());
  EXPECT_EQ(1.0f, r.in->GetPressAmount(down));  // keeps its amount while held
  // At 1240 the last notch is 140 ms old and the key is still down; at 1250 it is 150 ms old and
  // the key is released.
  r.Step({S(1240, kNoKey)});
  EXPECT_TRUE(r.in->IsKeyDownNow(kGuiKeyScrollDown));
  r.Step({S(1250, kNoKey)});
  EXPECT_EQ((Events{"release Mouse wheel down+Gui scroll down"}), r.rec.Take());
  EXPECT_FALSE(r.in->IsKeyDownNow(down));
}

TEST_F(InputTest, MouseMotionBecomesMotionKeysAndCursorBecomesWindowPosition) {
  Rig r;
  r.src.origin_x = 100;
  r.src.origin_y = 50;
  OsKeyEvent m = S(1000, kNoKey);
  m.dx = 10;
  m.dy = -4;
  m.cursor_x = 130;
  m.cursor_y = 70;
  // The window position is the cursor minus the client origin: 130 - 100 = 30 and 70 - 50 = 20.
  r.Step({m});
  EXPECT_EQ(30, r.in->GetMouseX());
  EXPECT_EQ(20, r.in->GetMouseY());
  // The motion becomes key amounts at the next tick.
  r.Step({S(1010, kNoKey)});
  // dy = -4 becomes Mouse up and dx = 10 becomes Mouse right, which is why both come as presses.
  EXPECT_EQ((Events{"press Mouse up", "press Mouse right"}), r.rec.Take());
  // The expected amounts are 0.3 per unit of motion: 10 gives 3.0 and 4 gives 1.2.
  EXPECT_NEAR(3.0f, r.in->GetPressAmount(Key(kKeyMouseRight)), 1e-5);
  EXPECT_NEAR(1.2f, r.in->GetPressAmount(Key(kKeyMouseUp)), 1e-5);
  EXPECT_EQ(0.0f, r.in->GetPressAmount(Key(kKeyMouseLeft)));
  // This sample leaves cursor_x and cursor_y at their defaults, so the position follows each
  // sample rather than holding the last real one.
  EXPECT_EQ(-100, r.in->GetMouseX());  // cursor (0, 0) minus the client origin
  EXPECT_EQ(-50, r.in->GetMouseY());
  // Held 100 ms after the motion stops.
  r.Step({S(1110, kNoKey)});
  EXPECT_TRUE(r.in->IsKeyDownNow(Key(kKeyMouseRight)));
  r.Step({S(1130, kNoKey)});
  EXPECT_EQ((Events{"release Mouse up", "release Mouse right"}), r.rec.Take());
}

TEST_F(InputTest, JoystickAxesHaveADeadZoneAndAnyJoystickKeysSumAllJoysticks) {
  Rig r(2);
  r.Step({S(1000, kNoKey)});
  EXPECT_EQ(2, r.in->GetNumJoysticks());
  const Key right0(kJoyRight, 0);
  // 0.2 is not enough to press the key.
  r.Step({S(1010, right0, 0.2f)});
  EXPECT_FALSE(r.in->IsKeyDownNow(right0));
  r.Step({S(1020, right0, 0.6f)});
  // The expected 0.5 matches (0.6 - 0.2) / (1 - 0.2), so the range above the dead zone is scaled
  // back out to 1. The any-joystick key reports the same value while only joystick 0 moves.
  EXPECT_NEAR(0.5f, r.in->GetPressAmount(right0), 1e-5);
  EXPECT_NEAR(0.5f, r.in->GetPressAmount(Key(kJoyRight, kDeviceAnyJoystick)), 1e-5);
  // A value of -1 on the right key puts the axis on the other side, so right is no longer down.
  r.Step({S(1030, right0, -1)});
  EXPECT_FALSE(r.in->IsKeyDownNow(right0));
  r.rec.Take();

  const Key b0(kJoyFirstButton, 0), b1(kJoyFirstButton, 1), any(kJoyFirstButton, kDeviceAnyJoystick);
  r.Step({S(1100, b0, 1), S(1110, b1, 1)});
  // Button 1 is held on both joysticks, so the any-joystick key sums to 2.
  EXPECT_EQ(2.0f, r.in->GetPressAmount(any));
  EXPECT_TRUE(r.in->WasKeyPressed(any));
  r.Step({S(1200, b0, 0)});
  // Joystick 1 still holds the button, so the any-joystick key stays down, and joystick 0's
  // release below names only its own key.
  EXPECT_TRUE(r.in->IsKeyDownNow(any));
  r.Step({S(1300, b1, 0)});
  EXPECT_EQ((Events{"press Joystick #1 button #1+Joystick button #1",
                    "press Joystick #2 button #1+Joystick button #1", "release Joystick #1 button #1",
                    "release Joystick #2 button #1+Joystick button #1"}),
            r.rec.Take());
  // Samples of a joystick this input has no states for are ignored.
  r.Step({S(1400, Key(kJoyFirstButton, 5), 1)});
  EXPECT_FALSE(r.in->IsKeyDownNow(Key(kJoyFirstButton, 5)));
  EXPECT_FALSE(r.in->IsKeyDownNow(any));
}

TEST_F(InputTest, ReleaseAllLetsEveryHeldKeyGoAndDropsTheFramesSamples) {
  Rig r(1);
  // Holds a keyboard key, a modifier with its derived key, and a joystick button with its
  // any-joystick key.
  r.Step({S(1000, kLShift, 1), S(1000, kA, 1), S(1000, Key(kJoyFirstButton + 2, 0), 1)});
  r.rec.Take();
  OsKeyEvent last = S(1100, kNoKey);
  last.cursor_x = 7;
  last.cursor_y = 9;
  last.caps_lock = true;
  // release_all drops this batch's key samples, so B never goes down, but the last sample's cursor
  // position and caps lock still take effect.
  r.Step({S(1050, kB, 1), last}, true);
  Events events = r.rec.Take();
  // Held keys are released in the order A, Left shift, then the joystick button, each naming the
  // derived or any-joystick key it releases.
  EXPECT_EQ((Events{"release A", "release Left shift+Shift", "release Joystick #1 button #3+Joystick button #3"}),
            events);
  for (Key k : {kA, kB, kLShift, Key(kKeyEitherShift)}) EXPECT_FALSE(r.in->IsKeyDownNow(k)) << GetName(k);
  EXPECT_FALSE(r.in->IsKeyDownFrame(kA));
  EXPECT_EQ(7, r.in->GetMouseX());
  EXPECT_EQ(9, r.in->GetMouseY());
  EXPECT_TRUE(r.in->IsCapsLockSet());
  // Still-held keys send nothing more: the next real press starts afresh.
  r.Step({S(1300, kA, 1)});
  EXPECT_EQ((Events{"press A"}), r.rec.Take());
}

TEST_F(InputTest, TimePassedEventReachesTheFocusFrameAndListenersEveryTick) {
  // A frame that counts time-passed events and all the other events, and returns false so that it
  // takes none of them.
  struct Counter : BrixFrame {
    int nothings = 0, presses = 0;
    void Render() const override {}
    bool OnKeyEvent(const KeyEvent& e, bool) override {
      (e.type == KeyEvent::Nothing ? nothings : presses)++;
      return false;
    }
  };
  Rig r;
  // The window must be in focus for its focus frame to receive events.
  r.w.SetInFocusForTesting(true);
  auto* counter = new Counter();
  r.w.AddFrame(new FocusFrame(counter), 0, 0, 0, 0, 0);
  Recorder second;
  second.StartListening(r.in);
  r.Step({S(1000, kNoKey)});
  // The step at 1000 only set the time base, so this step covers ten ticks, and the one press of A
  // reaches both the frame and the listeners.
  r.Step({S(1003, kA, 1), S(1100, kNoKey)});  // ticks 1000 ... 1090
  EXPECT_EQ(10, counter->nothings);
  EXPECT_EQ(1, counter->presses);
  EXPECT_EQ(10, r.rec.nothings);
  EXPECT_EQ(10, second.nothings);
  EXPECT_EQ(1u, second.events.size());
  // After StopListening the second recorder stays at 10, while the first one gets the ten ticks
  // from 1100 to 1190.
  second.StopListening();
  r.Step({S(1200, kNoKey)});
  EXPECT_EQ(10, second.nothings);
  EXPECT_EQ(20, r.rec.nothings);
}

TEST_F(InputTest, LongAbsencesReplayOnlyABoundedNumberOfTicks) {
  const int kHour = 3600 * 1000;
  struct Case {
    const char* what;
    bool released;  // the window was out of focus meanwhile
    int gap;
    int ticks;
  };
  // When the window was out of focus even one second is capped at kMaxTicksAfterRelease, while 30
  // ms gives its 3 ticks in full. In focus, the 700 ms frame gives all 70 ticks, so
  // kMaxTicksPerGap is at least 70.
  const Case cases[] = {
      {"an hour out of focus", true, kHour, Input::kMaxTicksAfterRelease},
      {"a second out of focus", true, 1000, Input::kMaxTicksAfterRelease},
      {"a short time out of focus", true, 30, 3},
      {"an hour-long stall in focus", false, kHour, Input::kMaxTicksPerGap},
      {"a slow frame", false, 700, 70},
  };
  for (const Case& c : cases) {
    Rig r;
    r.Step({S(1000, kA, 1), S(1000, kA, 0)});
    // A release_all step at 1005 stands for the window having lost focus.
    if (c.released) r.Step({S(1005, kNoKey)}, true);
    int before = r.rec.nothings;
    r.Step({S(1000 + c.gap, kNoKey)});
    EXPECT_EQ(c.ticks, r.rec.nothings - before) << c.what;
    // Input goes on as usual afterwards.
    r.rec.Take();
    r.Step({S(1000 + c.gap + 10, kB, 1), S(1000 + c.gap + 20, kNoKey)});
    EXPECT_EQ((Events{"press B"}), r.rec.Take()) << c.what;
    // The 20 ms after the gap give exactly 2 ticks, so the tick clock picks up at the new time and
    // does not owe the skipped ticks.
    EXPECT_EQ(2, r.rec.nothings - before - c.ticks) << c.what;
  }
}

// ----- Characters and names -----

TEST_F(InputTest, AsciiValueFollowsShiftLocksAndModifiers) {
  struct Case {
    int index;
    std::vector<Key> held;
    bool caps, num;
    char expected;
  };
  const Key ctrl(kKeyRightControl), alt(kKeyLeftAlt);
  // Caps lock flips letters and shift flips them back; caps does not change digits; Control or Alt
  // gives 0; pad keys need num lock; Enter and pad enter both give '\r'; shifted grave stays '`';
  // F keys and mouse buttons give 0.
  const Case cases[] = {
      {kKeyA, {}, false, false, 'a'},          {kKeyA, {kLShift}, false, false, 'A'},
      {kKeyA, {}, true, false, 'A'},           {kKeyA, {kLShift}, true, false, 'a'},
      {'1', {}, true, false, '1'},             {'1', {kRShift}, false, false, '!'},
      {'1', {ctrl}, false, false, 0},          {kKeyA, {alt}, false, false, 0},
      {kKeyPad0 + 7, {}, false, true, '7'},    {kKeyPad0 + 7, {}, false, false, 0},
      {kKeyGrave, {kLShift}, false, false, '`'}, {kKeySemicolon, {kLShift}, false, false, ':'},
      {'/', {kLShift}, false, false, '?'},     {kKeyEnter, {}, false, false, '\r'},
      {kKeyPadEnter, {}, false, false, '\r'},  {kKeySpace, {kLShift}, false, false, ' '},
      {kKeyF5, {}, false, false, 0},           {kKeyMouseLeftButton, {}, false, false, 0},
  };
  for (const Case& c : cases) {
    Rig r;
    std::vector<OsKeyEvent> samples;
    for (const Key& k : c.held) samples.push_back(S(1000, k, 1));
    // The lock states travel on a kNoKey sample that comes after the held modifiers.
    OsKeyEvent locks = S(1000, kNoKey);
    locks.caps_lock = c.caps;
    locks.num_lock = c.num;
    samples.push_back(locks);
    r.Step(samples);
    EXPECT_EQ(c.expected, r.in->GetAsciiValue(Key(c.index))) << GetName(Key(c.index)) << " " << c.held.size();
  }
  Rig r;
  // A joystick key on a window with no joysticks, and kNoKey, both give 0.
  EXPECT_EQ(0, r.in->GetAsciiValue(Key(kJoyFirstButton, 0)));
  EXPECT_EQ(0, r.in->GetAsciiValue(kNoKey));
}

TEST_F(InputTest, KeyNames) {
  struct Case {
    Key key;
    const char* name;
  };
  // Joystick indices as the names show them: 2 is up, 5 is axis #3 minus and 10 is axis #6 plus,
  // 13 is hat #1 right and 27 is hat #4 left, and 28 to 59 are buttons #1 to #32. Any-joystick
  // keys drop the "#n", and keyboard indices with no name give "".
  const Case cases[] = {
      {Key(2, 0), "Joystick #1 up"},
      {Key(13, kDeviceAnyJoystick), "Joystick hat #1 right"},
      {Key(28, 1), "Joystick #2 button #1"},
      {Key(5, 0), "Joystick #1 axis #3 -"},
      {Key(10, 3), "Joystick #4 axis #6 +"},
      {Key(27, 0), "Joystick #1 hat #4 left"},
      {Key(59, 0), "Joystick #1 button #32"},
      {Key(97), "A"},
      {Key('0'), "0"},
      {Key(kKeyBackslash), "\\"},
      {kNoKey, "None"},
      {kAnyKey, "Any"},
      {Key(kKeySpace), "Space bar"},
      {Key(kKeyF12), "F12"},
      {Key(kKeyPadEnter), "Key pad enter"},
      {Key(kKeyPad0 + 9), "Key pad 9"},
      {Key(kKeyPageDown), "Page down"},
      {Key(kKeyRightGui), "Right gui"},
      {Key(kKeyMouseWheelUp), "Mouse wheel up"},
      {Key(kKeyMouseButton8), "Mouse button #8"},
      {Key(100 + 100), ""},
      {Key(kNumKeyboardKeys), ""},
      {Key(15, kDeviceDerived), "Gui confirm"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.name, GetName(c.key));
  // Index 60 is past the last joystick button (59), so GetName exits with code 255 and a message
  // that contains "false.".
  EXPECT_EXIT(GetName(Key(60, 0)), ::testing::ExitedWithCode(255), "false\\.");
}

// ----- Derived keys -----

TEST_F(InputTest, BasicDerivedKeysHaveTheirNamesAndIndices) {
  // The basic derived keys take indices 0 to kNumBasicDerivedKeys - 1 in this order.
  const char* names[] = {"Shift", "Control", "Alt", "Gui page up", "Gui page right", "Gui page down",
                         "Gui page left", "Gui scroll up", "Gui scroll right", "Gui scroll down",
                         "Gui scroll left", "Gui up", "Gui right", "Gui down", "Gui left", "Gui confirm",
                         "Gui cancel", "Gui primary click", "Gui secondary click", "Gui select next",
                         "Gui select prev"};
  ASSERT_GE(GetNumDerivedKeys(), kNumBasicDerivedKeys);
  for (int i = 0; i < kNumBasicDerivedKeys; i++) EXPECT_EQ(names[i], GetName(Key(i, kDeviceDerived)));
  InitDerivedKeys();  // a second call changes nothing
  EXPECT_EQ("Gui select prev", GetName(kGuiKeySelectPrev));
  // Key pad keys are bound whatever num lock says; page right has no binding.
  Rig r;
  // Pad 8 is pressed with num lock on and still triggers Gui up.
  OsKeyEvent kp = S(1000, Key(kKeyPad0 + 8), 1);
  kp.num_lock = true;
  r.Step({kp});
  EXPECT_EQ((Events{"press Key pad 8+Gui up"}), r.rec.Take());
  EXPECT_TRUE(GetDerivedKeyBindings(kGuiKeyPageRight).empty());
}

TEST_F(InputTest, BindingAssertions) {
  // The pattern is a regular expression, so the parentheses are escaped. The fixed derived keys
  // such as Shift and Alt can be neither bound nor cleared.
  const char* index_text = "index >= kNumFixedDerivedKeys && index < GetNumDerivedKeys\\(\\)";
  EXPECT_EXIT(BindDerivedKey(kKeyEitherShift, Key(kKeyA)), ::testing::ExitedWithCode(255), index_text);
  EXPECT_EXIT(ClearDerivedKeyBindings(kKeyEitherAlt), ::testing::ExitedWithCode(255), index_text);
  EXPECT_EXIT(BindDerivedKey(Key(kKeyA), kB), ::testing::ExitedWithCode(255),
              "derived_key.device == kDeviceDerived");
  // The modifiers and down lists must have the same length: here one modifier is given with no
  // down flag.
  EXPECT_EXIT(BindDerivedKey(kGuiKeyConfirm, Key(kKeyA), {kKeyEitherShift}, {}), ::testing::ExitedWithCode(255),
              "modifiers.size\\(\\) == down.size\\(\\)");
  // A derived key used as a modifier must have a lower index than the key bound to it; "Extra" is
  // allocated after page right, so it fails. EXPECT_EXIT runs this in a child process, so the
  // allocation does not change the count the other tests see.
  auto later_modifier = [] {
    Key extra = AllocateDerivedKey("Extra");
    BindDerivedKey(kGuiKeyPageRight, Key(kKeyA), {extra}, {true});
  };
  EXPECT_EXIT(later_modifier(), ::testing::ExitedWithCode(255),
      "modifiers\\[i\\].device != kDeviceDerived \\|\\| modifiers\\[i\\].index < index");
}

TEST_F(InputTest, NewDerivedKeyWithModifierAndRebindingTakesEffectNextStep) {
  // The derived key table is global and lasts across tests, so the new key's index is whatever the
  // count is at this point, not a fixed number.
  int before = GetNumDerivedKeys();
  Key save = AllocateDerivedKey("Save");
  EXPECT_EQ(Key(before, kDeviceDerived), save);
  EXPECT_EQ(before + 1, GetNumDerivedKeys());
  // Save is bound to 's', but only while Either control is down.
  BindDerivedKey(save, Key('s'), {kKeyEitherControl}, {true});
  Rig r;
  r.Step({S(1000, Key('s'), 1), S(1010, Key('s'), 0)});
  r.Step({S(1300, Key(kKeyLeftControl), 1), S(1310, Key('s'), 1)});
  // 's' alone gives a plain "press S"; once left control is held, the same key also presses Save.
  EXPECT_EQ((Events{"press S", "release S", "press Left control+Control", "press S+Save"}), r.rec.Take());
  EXPECT_TRUE(r.in->WasKeyPressed(save));
  // Losing its binding releases it at the start of the next step.
  ClearDerivedKeyBindings(save);
  r.Step({S(1400, kNoKey)});
  EXPECT_EQ((Events{"release Save"}), r.rec.Take());
  EXPECT_TRUE(r.in->IsKeyDownNow(Key('s')));
}

// ----- Failures -----

TEST_F(InputTest, OutOfRangeKeysAndBadSampleListsAreFatal) {
  Rig r(1);
  r.Step({S(1000, kNoKey)});
  // Rig(1) created states for device 0 only.
  EXPECT_FALSE(r.in->IsKeyDownNow(Key(0, 1)));  // a joystick that is not there: no state
  EXPECT_EQ(nullptr, r.in->GetKeyState(Key(0, 1)));
  struct Case {
    Key key;
    const char* text;
  };
  const Case cases[] = {
      {Key(kNumKeyboardKeys), "key.index >= 0 && key.index < kNumKeyboardKeys"},
      {Key(-5), "key.index >= 0 && key.index < kNumKeyboardKeys"},
      {Key(60, kDeviceAnyJoystick), "key.index >= 0 && key.index < kNumJoystickKeys"},
      {Key(GetNumDerivedKeys(), kDeviceDerived), "key.index >= 0 && key.index < GetNumDerivedKeys\\(\\)"},
      {Key(60, 0), "key.device >= 0 && key.index >= 0 && key.index < kNumJoystickKeys"},
      {Key(0, -4), "key.device >= 0 && key.index >= 0 && key.index < kNumJoystickKeys"},
  };
  for (const Case& c : cases) EXPECT_EXIT(r.in->IsKeyDownNow(c.key), ::testing::ExitedWithCode(255), c.text);
  EXPECT_EXIT(r.Step({}), ::testing::ExitedWithCode(255), "n > 0");
  EXPECT_EXIT(r.Step({S(1010, kKeyEitherShift, 1)}), ::testing::ExitedWithCode(255),
              "!os_events\\[i\\].key.IsDerivedKey\\(\\)");
  EXPECT_EXIT(r.Step({S(1010, Key(kJoyFirstButton, kDeviceAnyJoystick), 1)}), ::testing::ExitedWithCode(255),
              "!os_events\\[i\\].key.IsDerivedKey\\(\\)");
  // Index 400 is out of range for the keyboard, so this sample is fatal too.
  EXPECT_EXIT(r.Step({S(1010, Key(400), 1)}), ::testing::ExitedWithCode(255), "kNumKeyboardKeys");
}

// ----- Joystick refresh and listeners -----

TEST_F(InputTest, JoysticksAreRefreshedFirstAndThenOnlyWhenPluggedWithAQuarterSecondBetween) {
  Rig r(1);
  r.Step({S(1000, kNoKey)});
  // The one refresh comes from the Rig's first step; the step at 1000 adds none.
  EXPECT_EQ(1, r.src.refreshes);
  const Key button(kJoyFirstButton, 0);
  r.Step({S(1010, button, 1)});
  for (int i = 0; i < 20; i++) r.Step({S(1020 + i, kNoKey)});
  EXPECT_EQ(1, r.src.refreshes);  // nothing asked for one
  r.rec.Take();

  // Same count: a refresh, but states and numbers stay.
  r.src.changed = true;
  // The change flag causes a refresh, and with the count unchanged the held button stays down.
  r.Step({S(1100, kNoKey)});
  EXPECT_EQ(2, r.src.refreshes);
  EXPECT_TRUE(r.in->IsKeyDownNow(button));

  // Unplugged: its held keys are released (with their any-joystick key) before its states go.
  r.src.joysticks = 0;
  r.src.changed = true;
  r.Step({S(1110, kNoKey)});
  // From the refresh at 1100 to the one at 1200 the sample times move only 100 ms, while the
  // seventeen steps of dt = 16 add up to 272 ms.
  EXPECT_EQ(2, r.src.refreshes);  // too soon after the last one
  for (int i = 0; i < 15; i++) r.Step({S(1120 + i, kNoKey)});
  EXPECT_EQ(2, r.src.refreshes);
  r.Step({S(1200, kNoKey)});
  EXPECT_EQ(3, r.src.refreshes);
  EXPECT_EQ(0, r.in->GetNumJoysticks());
  // Unplugging releases the held button together with its any-joystick key, and the joystick count
  // drops to 0.
  EXPECT_EQ((Events{"release Joystick #1 button #1+Joystick button #1"}), r.rec.Take());
  EXPECT_FALSE(r.in->IsKeyDownNow(Key(kJoyFirstButton, kDeviceAnyJoystick)));
}

TEST_F(InputTest, ListenersRegisterOnceAndOutliveTheirInputSafely) {
  Recorder outliving;
  {
    Rig r;
    outliving.StartListening(r.in);
    // A second StartListening on the same Input is ignored: the press below is recorded once.
    outliving.StartListening(r.in);  // already registered: no second registration
    r.Step({S(1000, kA, 1)});
    EXPECT_EQ(1u, outliving.events.size());
    EXPECT_TRUE(outliving.IsListening());
  }
  // When the Rig and its Input are destroyed, the listener is unregistered, and a later
  // StopListening is still allowed.
  EXPECT_FALSE(outliving.IsListening());
  outliving.StopListening();
}

TEST_F(InputTest, HiddenCursorIsOnlyHiddenOverTheFocusedWindow) {
  Rig r;
  // Hiding the cursor while out of focus makes no ShowCursor call, and the cursor is still
  // reported as shown.
  r.in->SetMouseCursorVisible(false);  // window not in focus
  EXPECT_TRUE(r.src.cursor_calls.empty());
  EXPECT_TRUE(r.in->IsMouseCursorShown());
  r.w.SetInFocusForTesting(true);
  // In focus, the cursor at (0, 0) lies outside the empty client area, so the cursor still is not
  // hidden.
  r.Step({S(1000, kNoKey)});  // mouse at (0, 0), but this window has no client area
  EXPECT_TRUE(r.src.cursor_calls.empty());
}

// ----- The SDL half -----

TEST_F(InputTest, ScancodesMapToTheKeyTable) {
  struct Case {
    int scancode;
    Key key;
  };
  // Letter scancodes map to lowercase ASCII and digits to '0' to '9'. Left gui, pad equals,
  // unknown and out-of-range codes at either end all map to kAnyKey.
  const Case cases[] = {
      {SDL_SCANCODE_A, Key('a')},           {SDL_SCANCODE_Z, Key('z')},
      {SDL_SCANCODE_1, Key('1')},           {SDL_SCANCODE_0, Key('0')},
      {SDL_SCANCODE_RETURN, Key(13)},       {SDL_SCANCODE_KP_ENTER, Key(174)},
      {SDL_SCANCODE_LALT, Key(159)},        {SDL_SCANCODE_PRINTSCREEN, Key(153)},
      {SDL_SCANCODE_PAGEUP, Key(194)},      {SDL_SCANCODE_F1, Key(129)},
      {SDL_SCANCODE_F12, Key(140)},         {SDL_SCANCODE_LEFT, Key(167)},
      {SDL_SCANCODE_DOWN, Key(169)},        {SDL_SCANCODE_KP_0, Key(177)},
      {SDL_SCANCODE_KP_9, Key(186)},        {SDL_SCANCODE_KP_PERIOD, Key(175)},
      {SDL_SCANCODE_GRAVE, Key('`')},       {SDL_SCANCODE_APOSTROPHE, Key('\'')},
      {SDL_SCANCODE_RSHIFT, Key(156)},      {SDL_SCANCODE_CAPSLOCK, Key(150)},
      {SDL_SCANCODE_LGUI, kAnyKey},         {SDL_SCANCODE_KP_EQUALS, kAnyKey},
      {SDL_SCANCODE_UNKNOWN, kAnyKey},      {-1, kAnyKey},
      {SDL_NUM_SCANCODES, kAnyKey},
  };
  for (const Case& c : cases) EXPECT_EQ(c.key, OsKeyFromScancode(c.scancode)) << c.scancode;
}

TEST_F(InputTest, HatPositionsBecomeDirectionAmounts) {
  struct Case {
    int angle;
    float up, right, down, left;
  };
  // Angles are in hundredths of a degree, with 0 straight up, and each direction's opposite always
  // gets the negated amount. The four diagonals give full amounts on both sides, and between them
  // the values are interpolated: 2250, halfway from up to up-right, gives right 0.5.
  const Case cases[] = {
      {0, 1, 0, -1, 0},         {4500, 1, 1, -1, -1},    {9000, 0, 1, 0, -1},   {13500, -1, 1, 1, -1},
      {18000, -1, 0, 1, 0},     {22500, -1, -1, 1, 1},   {27000, 0, -1, 0, 1},  {31500, 1, -1, -1, 1},
      {2250, 1, 0.5f, -1, -0.5f}, {kOsHatCentred, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    float a[4];
    OsHatAmounts(c.angle, a);
    EXPECT_FLOAT_EQ(c.up, a[0]) << c.angle;
    EXPECT_FLOAT_EQ(c.right, a[1]) << c.angle;
    EXPECT_FLOAT_EQ(c.down, a[2]) << c.angle;
    EXPECT_FLOAT_EQ(c.left, a[3]) << c.angle;
  }
  // OsHatAngle turns SDL's hat bit mask into the same angles, with SDL_HAT_CENTERED giving
  // kOsHatCentred.
  EXPECT_EQ(kOsHatCentred, OsHatAngle(SDL_HAT_CENTERED));
  EXPECT_EQ(0, OsHatAngle(SDL_HAT_UP));
  EXPECT_EQ(13500, OsHatAngle(SDL_HAT_RIGHTDOWN));
  EXPECT_EQ(31500, OsHatAngle(SDL_HAT_LEFTUP));
}

// The samples of one window's device record for a list of SDL events, sentinel excluded.
std::vector<OsKeyEvent> SamplesOf(OsWindowData* data, const std::vector<SDL_Event>& events) {
  // Every SDL event goes through the handler before the samples are read, and each batch ends with
  // a kNoKey time sample, which is checked here and removed.
  for (const SDL_Event& e : events) OsInputHandleEvent(data, &e);
  std::vector<OsKeyEvent> out;
  GetOsEvents(data, &out);
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(kNoKey, out.back().key);
  out.pop_back();
  return out;
}

TEST_F(InputTest, SdlKeyboardAndMouseEventsBecomeSamples) {
  // x and y are the window's position, which is added to the mouse event coordinates below.
  OsWindowData data;
  data.x = 100;
  data.y = 40;
  OsInputCreateDevices(&data);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.timestamp = SDL_GetTicks();
  key.key.keysym.scancode = SDL_SCANCODE_B;
  key.key.keysym.mod = KMOD_CAPS;
  SDL_Event repeat = key;
  repeat.key.repeat = 1;
  SDL_Event up = key;
  up.type = SDL_KEYUP;
  SDL_Event gui = key;
  gui.key.keysym.scancode = SDL_SCANCODE_LGUI;
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.button = SDL_BUTTON_RIGHT;
  button.button.x = 5;
  button.button.y = 6;
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = -1;
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 8;
  motion.motion.y = 9;
  motion.motion.xrel = 3;
  motion.motion.yrel = -2;
  std::vector<OsKeyEvent> s = SamplesOf(&data, {key, repeat, gui, up, button, wheel, motion});
  // Seven events give six samples: the key repeat and the unmapped left gui give none, and the
  // wheel notch gives two.
  ASSERT_EQ(6u, s.size());
  EXPECT_EQ(Key('b'), s[0].key);
  EXPECT_EQ(1.0f, s[0].amount);
  // The caps lock state is read from KMOD_CAPS on the key event.
  EXPECT_TRUE(s[0].caps_lock);
  EXPECT_EQ(Key('b'), s[1].key);
  EXPECT_EQ(0.0f, s[1].amount);
  EXPECT_EQ(Key(kKeyMouseRightButton), s[2].key);
  // The cursor is the event position plus the window position: 5 + 100 = 105 and 6 + 40 = 46.
  EXPECT_EQ(105, s[2].cursor_x);
  EXPECT_EQ(46, s[2].cursor_y);
  EXPECT_EQ(Key(kKeyMouseWheelDown), s[3].key);  // a notch: pressed, then at once let go
  EXPECT_EQ(1.0f, s[3].amount);
  EXPECT_EQ(Key(kKeyMouseWheelDown), s[4].key);
  EXPECT_EQ(0.0f, s[4].amount);
  EXPECT_EQ(kNoKey, s[5].key);
  EXPECT_EQ(3, s[5].dx);
  EXPECT_EQ(-2, s[5].dy);
  // 8 + 100 = 108, the same offset as for the button.
  EXPECT_EQ(108, s[5].cursor_x);
  // The sample times never go backwards.
  for (size_t i = 1; i < s.size(); i++) EXPECT_GE(s[i].time, s[i - 1].time);
  // The queue was emptied.
  EXPECT_TRUE(SamplesOf(&data, {}).empty());
  OsInputDestroyDevices(&data);
}

// A virtual joystick driven through SDL: events, states, plugging and unplugging.
TEST_F(InputTest, VirtualJoystickReachesKeysThroughSdl) {
  OsWindowData data;
  OsInputCreateDevices(&data);
  // The virtual device has 6 axes, 12 buttons and 1 hat.
  int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 12, 1);
  ASSERT_GE(device, 0) << SDL_GetError();
  auto pump = [&] {
    SDL_PumpEvents();
    SDL_Event e;
    std::vector<SDL_Event> events;
    while (SDL_PollEvent(&e)) events.push_back(e);
    return events;
  };
  for (const SDL_Event& e : pump()) OsInputHandleEvent(&data, &e);
  // Plugging it in raises the change flag once, and reading the flag clears it.
  EXPECT_TRUE(OsJoysticksChanged(&data));
  EXPECT_FALSE(OsJoysticksChanged(&data));
  RefreshJoysticks(&data);
  ASSERT_EQ(1, GetNumJoysticks(&data));
  SDL_Joystick* joy = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
  ASSERT_NE(nullptr, joy);

  // The input step of a window sees it through the same record.
  struct DataSource : InputSource {
    OsWindowData* data;
    void GetOsEvents(std::vector<OsKeyEvent>* events) override { ::GetOsEvents(data, events); }
    void RefreshJoysticks() override { ::RefreshJoysticks(data); }
    int GetNumJoysticks() override { return ::GetNumJoysticks(data); }
    bool JoysticksChanged() override { return OsJoysticksChanged(data); }
    void GetClientOrigin(int* x, int* y) override { *x = *y = 0; }
    void ShowCursor(bool) override {}
  } source;
  source.data = &data;
  BrixWindow w;
  Input* in = w.input();
  in->SetSource(&source);
  Recorder rec;
  rec.StartListening(in);
  in->Think(false, 16);
  EXPECT_EQ(1, in->GetNumJoysticks());

  // -32768 is the axis fully to one side: left gets 1.0 and right is not down.
  SDL_JoystickSetVirtualAxis(joy, 0, -32768);  // fully left
  SDL_JoystickSetVirtualHat(joy, 0, SDL_HAT_RIGHTDOWN);
  SDL_JoystickSetVirtualButton(joy, 3, SDL_PRESSED);
  for (const SDL_Event& e : pump()) OsInputHandleEvent(&data, &e);
  in->Think(false, 16);
  EXPECT_NEAR(1.0f, in->GetPressAmount(Key(kJoyLeft, 0)), 1e-4);
  EXPECT_FALSE(in->IsKeyDownNow(Key(kJoyRight, 0)));
  // SDL_HAT_RIGHTDOWN is 13500 from OsHatAngle, which presses both hat right and hat down.
  EXPECT_TRUE(in->IsKeyDownNow(Key(kJoyFirstHat + 1, 0)));  // hat 1 right
  EXPECT_TRUE(in->IsKeyDownNow(Key(kJoyFirstHat + 2, 0)));  // hat 1 down
  EXPECT_FALSE(in->IsKeyDownNow(Key(kJoyFirstHat, 0)));
  // Virtual button 3 is kJoyFirstButton + 3, which is named "button #4".
  EXPECT_TRUE(in->WasKeyPressed(Key(kJoyFirstButton + 3, 0)));
  EXPECT_TRUE(in->IsKeyDownNow(Key(kJoyFirstButton + 3, kDeviceAnyJoystick)));

  // Every frame carries the states of every joystick key too.
  std::vector<OsKeyEvent> samples;
  GetOsEvents(&data, &samples);
  // Each batch has one sample per joystick key for joystick 0, in key order, plus the trailing
  // time sample.
  ASSERT_EQ((size_t)kNumJoystickKeys + 1, samples.size());
  for (int i = 0; i < kNumJoystickKeys; i++) EXPECT_EQ(Key(i, 0), samples[i].key);
  // Fully left puts -1 on the right key, the sign that the left key reads as 1.
  EXPECT_EQ(-1.0f, samples[kJoyRight].amount);
  EXPECT_EQ(1.0f, samples[kJoyFirstButton + 3].amount);

  // Unplugged: found again after the quarter-second pause, and nothing stays down.
  rec.Take();
  SDL_JoystickDetachVirtual(device);
  for (const SDL_Event& e : pump()) OsInputHandleEvent(&data, &e);
  // Twenty Thinks of 16 ms add up to 320 ms, more than the quarter second between refreshes.
  for (int i = 0; i < 20; i++) in->Think(false, 16);
  EXPECT_EQ(0, in->GetNumJoysticks());
  EXPECT_FALSE(in->IsKeyDownNow(Key(kJoyFirstButton + 3, kDeviceAnyJoystick)));
  Events events = rec.Take();
  EXPECT_NE(events.end(), std::find(events.begin(), events.end(),
                                    "release Joystick #1 button #4+Joystick button #4"));
  rec.StopListening();
  OsInputDestroyDevices(&data);
}

TEST_F(InputTest, ThePumpReportsWindowChangesAndTheCloseRequestWithoutActingOnThem) {
  OsWindowData data;
  data.window_id = 7;
  OsInputCreateDevices(&data);  // starts SDL's event queue
  auto window_event = [](uint32_t id, int what, int a, int b) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = (Uint8)what;
    e.window.data1 = a;
    e.window.data2 = b;
    return e;
  };
  auto push = [](std::vector<SDL_Event> events) {
    for (SDL_Event& e : events) ASSERT_EQ(1, SDL_PushEvent(&e)) << SDL_GetError();
  };
  SDL_Event quit{};
  quit.type = SDL_QUIT;

  // Only window 7's events change this record: it moves to (30, 40), takes the size 300 by 200,
  // and becomes minimised. Window 8's resize is ignored.
  push({window_event(7, SDL_WINDOWEVENT_MOVED, 30, 40), window_event(7, SDL_WINDOWEVENT_SIZE_CHANGED, 300, 200),
        window_event(8, SDL_WINDOWEVENT_SIZE_CHANGED, 1, 1), window_event(7, SDL_WINDOWEVENT_MINIMIZED, 0, 0)});
  EXPECT_FALSE(OsPumpMessages(&data));
  OsWindowGeometry g = OsGetWindowGeometry(&data);
  EXPECT_EQ(30, g.x);
  EXPECT_EQ(40, g.y);
  EXPECT_EQ(300, g.width);  // the other window's size is not this one's
  EXPECT_EQ(200, g.height);
  EXPECT_TRUE(g.minimised);

  // Closing is reported, and what follows it in the queue is dropped: the window is about to go.
  push({window_event(7, SDL_WINDOWEVENT_CLOSE, 0, 0), window_event(7, SDL_WINDOWEVENT_RESTORED, 0, 0)});
  EXPECT_TRUE(OsPumpMessages(&data));
  // The restore after the close was dropped, so the window is still minimised.
  EXPECT_TRUE(OsGetWindowGeometry(&data).minimised);
  push({quit, window_event(7, SDL_WINDOWEVENT_RESTORED, 0, 0)});
  // SDL_QUIT is reported as a close too, and it drops what follows it in the same way.
  EXPECT_TRUE(OsPumpMessages(&data));
  EXPECT_TRUE(OsGetWindowGeometry(&data).minimised);
  // Without a window the queue is only emptied.
  push({quit});
  // The quit is removed from the queue but not reported, so the next pump finds nothing and also
  // returns false.
  EXPECT_FALSE(OsPumpMessages(nullptr));
  EXPECT_FALSE(OsPumpMessages(&data));
  OsInputDestroyDevices(&data);
}

// Fullscreen scales the picture into the screen with its shape kept: the rectangle it fills,
// and screen positions taken back to the window's client size through it.
TEST(FitWithBars, FillsTheLimitingSideAndCentresTheOther) {
  struct Case {
    int width, height, area_width, area_height;
    OsRect want;
  };
  // The scale comes from the side that limits. For 1280 by 1024, the width gives 1280 / 1024 =
  // 1.25, so the picture is 960 rows tall and leaves (1024 - 960) / 2 = 32 rows above and below.
  // For 1001 by 1000, the height is 1001 * 768 / 1024 = 750.75, which becomes 751 rows, and the
  // 249 rows left over split into 124 above.
  const Case cases[] = {
      {1024, 768, 1280, 1024, {0, 32, 1280, 960}},    // taller screen: bars above and below
      {1024, 768, 1920, 1080, {240, 0, 1440, 1080}},  // wider screen: bars left and right
      {1024, 768, 2048, 1536, {0, 0, 2048, 1536}},    // same shape: no bars
      {1024, 768, 1024, 768, {0, 0, 1024, 768}},      // same size
      {1024, 768, 800, 601, {0, 0, 800, 600}},        // odd leftover row: bars of 0 and 1
      {640, 480, 1366, 768, {171, 0, 1024, 768}},     // odd leftover columns split down
      {1024, 768, 1001, 1000, {0, 124, 1001, 751}},   // 750.75 rows round to nearest, not down
      {0, 768, 1280, 1024, {0, 0, 0, 0}},             // nothing to scale
      {1024, 768, 1280, 0, {0, 0, 0, 0}},             // no screen
  };
  for (const Case& c : cases) {
    const OsRect r = OsFitWithBars(c.width, c.height, c.area_width, c.area_height);
    EXPECT_EQ(std::vector<int>({c.want.x, c.want.y, c.want.width, c.want.height}),
              std::vector<int>({r.x, r.y, r.width, r.height}))
        << c.width << "x" << c.height << " in " << c.area_width << "x" << c.area_height;
  }
}

TEST(FitWithBars, ScreenPositionsMapBackToTheClientSizeOnlyWhileFullscreen) {
  // The fit for 1024 by 768 in 1280 by 1024 is {0, 32, 1280, 960}, with a scale of 0.8 back to the
  // client.
  OsWindowData data;
  data.width = 1024;
  data.height = 768;
  data.screen_width = 1280;
  data.screen_height = 1024;
  struct Case {
    bool full;
    int x, y, want_x, want_y;
  };
  // (640, 512) becomes (640 * 0.8, (512 - 32) * 0.8) = (512, 384); (640, 5) gives (5 - 32) * 0.8 =
  // -21.6, expected as -22, and (640, 1000) gives 774.4, expected as 774.
  const Case cases[] = {
      {true, 640, 512, 512, 384}, {true, 0, 32, 0, 0},       {true, 1279, 991, 1023, 767},
      {true, 100, 132, 80, 80},   {true, 640, 5, 512, -22},  // on the top bar: above the client area
      {true, 640, 1000, 512, 774},                           // on the bottom bar: below it
      {false, 640, 512, 640, 512},                           // windowed: untouched
  };
  for (const Case& c : cases) {
    data.desktop_full_screen = c.full;
    int x = c.x, y = c.y;
    OsDrawableToClient(&data, &x, &y);
    EXPECT_EQ(std::make_pair(c.want_x, c.want_y), std::make_pair(x, y)) << c.x << "," << c.y << " full=" << c.full;
  }
}

}  // namespace
