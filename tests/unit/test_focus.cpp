// Focus rings, layers and key routing of a window without an OS window.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/BrixFrameBase.h"
#include "Brix/BrixWindow.h"
#include "Brix/Input.h"

namespace {

typedef std::vector<std::string> Log;

// A fixed-size leaf that logs the key events it gets, time-passed ones aside ("name", or
// "name*" when the event brought it focus), and may attract focus for one key.
struct Leaf : BrixFrame {
  Leaf(Log* log, const std::string& name, int w = 50, int h = 50) : log_(log), name_(name), w_(w), h_(h) {}
  void Render() const override {}
  void RecomputeSize(int, int) override {
    width_ = w_;
    height_ = h_;
  }
  bool OnKeyEvent(const KeyEvent& e, bool gained_focus) override {
    if (e.type != KeyEvent::Nothing) log_->push_back(name_ + (gained_focus ? "*" : ""));
    return handles;
  }
  bool IsFocusMagnet(const KeyEvent& e) override { return magnet != kNoKey && e.Contains(magnet); }
  Log* log_;
  std::string name_;
  int w_, h_;
  bool handles = false;
  Key magnet = kNoKey;
};

// A tableau of a fixed size, to hold nested focus frames.
struct Box : TableauFrame {
  void RecomputeSize(int, int) override { TableauFrame::RecomputeSize(200, 100); }
};

// Samples for the window's input, to put the mouse somewhere and click.
struct ClickSource : InputSource {
  std::vector<OsKeyEvent> next;
  void GetOsEvents(std::vector<OsKeyEvent>* events) override {
    events->swap(next);
    next.clear();
  }
  void RefreshJoysticks() override {}
  int GetNumJoysticks() override { return 0; }
  bool JoysticksChanged() override { return false; }
  void GetClientOrigin(int* x, int* y) override { *x = *y = 0; }
  void ShowCursor(bool) override {}
};

class FocusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetFatalErrorHandler([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); }, false);
    InitDerivedKeys();
  }
  void SetUp() override {
    w.SetInFocusForTesting(true);
    w.input()->SetSource(&source);
  }
  FocusFrame* Add(const std::string& name, float rel_x = 0, float rel_y = 0) {
    leaves.push_back(new Leaf(&log, name));
    auto* f = new FocusFrame(leaves.back());
    ids.push_back(w.AddFrame(f, rel_x, rel_y, 0, 0, 0));
    return f;
  }
  // Container C (200 x 100 at the origin) holding I1 at (0, 0) and I2 at (100, 0), then A at (0, 150).
  void BuildNested() {
    auto* box = new Box();
    c = new FocusFrame(box);
    ids.push_back(w.AddFrame(c, 0, 0, 0, 0, 0));
    i1 = new FocusFrame(new Leaf(&log, "I1"));
    i2 = new FocusFrame(new Leaf(&log, "I2"));
    box->AddChild(i1, 0, 0, 0, 0, 0);
    box->AddChild(i2, 0.5f, 0, 0, 0, 0);
    a = Add("A", 0, 0.5f);
    w.GetRoot()->UpdateSize(400, 300);
    w.GetRoot()->SetPosition(0, 0, 0, 0, 399, 299);
  }
  void Route(std::vector<Key> keys, int type = KeyEvent::Press) { w.RouteKeyEvent(KeyEvent(keys, type)); }
  // A left click at (x, y), through the window's input.
  void Click(int x, int y) {
    OsKeyEvent down;
    down.key = Key(kKeyMouseLeftButton);
    down.amount = 1;
    down.time = time_ += 100;
    down.cursor_x = x;
    down.cursor_y = y;
    OsKeyEvent up = down;
    up.amount = 0;
    source.next = {down, up};
    w.input()->Think(false, 16);
  }
  Log Take() {
    Log out;
    out.swap(log);
    return out;
  }

  BrixWindow w;
  ClickSource source;
  Log log;
  std::vector<Leaf*> leaves;
  std::vector<ListId> ids;
  FocusFrame *c = nullptr, *i1 = nullptr, *i2 = nullptr, *a = nullptr;
  int time_ = 1000;
};

const std::vector<Key> kTabNext = {Key(kKeyTab), kGuiKeySelectNext};
const std::vector<Key> kTabPrev = {Key(kKeyTab), kGuiKeySelectPrev};

TEST_F(FocusTest, RingFollowsRegistrationAndSelectKeysWalkIt) {
  FocusFrame* fa = Add("A");
  FocusFrame* fb = Add("B");
  FocusFrame* fc = Add("C");
  EXPECT_EQ(fa, w.GetFocusFrame());
  EXPECT_EQ(fb, BrixWindow::NextPrimaryFocus(fa));
  EXPECT_EQ(fc, BrixWindow::NextPrimaryFocus(fb));
  EXPECT_EQ(fa, BrixWindow::NextPrimaryFocus(fc));
  EXPECT_EQ(fc, BrixWindow::PrevPrimaryFocus(fa));

  int pings = GetNumQueuedPings();
  Route(kTabNext);  // unhandled: moves on and hands the same event to the new focus
  EXPECT_EQ(fb, w.GetFocusFrame());
  EXPECT_EQ((Log{"A", "B*"}), Take());
  EXPECT_TRUE(fb->GetIsInFocus());
  EXPECT_FALSE(fa->GetIsInFocus());
  EXPECT_EQ(pings + 1, GetNumQueuedPings());  // a user's move asks to be brought into view

  Route(kTabNext, KeyEvent::RepeatPress);
  EXPECT_EQ(fc, w.GetFocusFrame());
  Route(kTabNext);
  EXPECT_EQ(fa, w.GetFocusFrame());
  Route(kTabPrev);
  EXPECT_EQ(fc, w.GetFocusFrame());
  Route(kTabNext, KeyEvent::Release);
  Route({Key(kKeyTab), kGuiKeySelectNext, kGuiKeySelectPrev});  // both: stays
  EXPECT_EQ(fc, w.GetFocusFrame());
  Take();

  leaves[2]->handles = true;  // a handled key moves nothing
  Route(kTabNext);
  EXPECT_EQ(fc, w.GetFocusFrame());
  EXPECT_EQ((Log{"C"}), Take());

  pings = GetNumQueuedPings();
  fb->DemandFocus();  // not the user's doing: no ping
  EXPECT_EQ(fb, w.GetFocusFrame());
  EXPECT_EQ(pings, GetNumQueuedPings());
}

TEST_F(FocusTest, TabThroughTheInputMovesFocusAndShiftTabMovesBack) {
  FocusFrame* fa = Add("A");
  FocusFrame* fb = Add("B");
  OsKeyEvent tab;
  tab.key = Key(kKeyTab);
  tab.amount = 1;
  tab.time = 1000;
  OsKeyEvent tab_up = tab;
  tab_up.amount = 0;
  OsKeyEvent shift = tab;
  shift.key = Key(kKeyLeftShift);
  source.next = {tab, tab_up};
  w.input()->Think(false, 16);
  EXPECT_EQ(fb, w.GetFocusFrame());
  source.next = {shift, tab, tab_up};
  w.input()->Think(false, 16);
  EXPECT_EQ(fa, w.GetFocusFrame());
}

TEST_F(FocusTest, ChooseFocusPrefersInnermostCandidates) {
  BuildNested();
  struct Case {
    FocusFrame* current;
    std::vector<FocusFrame*> candidates;
    FocusFrame* chosen;
  };
  const Case cases[] = {
      {a, {}, a},
      {a, {c, i2}, i2},      // the container encloses I2: I2 is the innermost
      {a, {i2, c}, i2},
      {a, {c}, i2},          // the first frame inside C along the ring from C
      {i1, {c}, i1},         // already inside C: stays
      {i1, {c, i2}, i2},
      {a, {a, i1}, i1},      // a later innermost candidate replaces an earlier one
      {a, {i1, a}, a},
  };
  for (const Case& k : cases) EXPECT_EQ(k.chosen, BrixWindow::ChooseFocus(k.current, k.candidates));
}

TEST_F(FocusTest, ClicksMoveFocusToTheInnermostFrameUnderTheMouse) {
  BuildNested();
  a->DemandFocus();
  Take();
  Click(120, 20);  // on I2, inside the unfocused container
  EXPECT_EQ(i2, w.GetFocusFrame());
  EXPECT_TRUE(i2->GetIsInFocus());
  EXPECT_TRUE(c->GetIsInFocus());
  EXPECT_FALSE(a->GetIsInFocus());
  EXPECT_EQ((Log{"A", "I2*", "I2"}), Take());  // the press (delivered twice), then the release

  Click(20, 170);  // on A
  EXPECT_EQ(a, w.GetFocusFrame());
  EXPECT_FALSE(c->GetIsInFocus());
  Take();

  Click(60, 70);  // on the container between its inner frames: its first inner frame
  EXPECT_EQ(i2, w.GetFocusFrame());
  Click(20, 20);
  EXPECT_EQ(i1, w.GetFocusFrame());
  Take();
  Click(60, 70);  // already inside: stays, and gets the click a second time
  EXPECT_EQ(i1, w.GetFocusFrame());
  EXPECT_EQ((Log{"I1", "I1", "I1"}), Take());

  Click(350, 250);  // nothing there
  EXPECT_EQ(i1, w.GetFocusFrame());
  EXPECT_EQ((Log{"I1", "I1", "I1"}), Take());
}

TEST_F(FocusTest, MagnetsPullFocusOnPresses) {
  FocusFrame* fa = Add("A");
  FocusFrame* fm = Add("M");
  leaves[1]->magnet = Key('x');
  Route({Key('x')}, KeyEvent::Release);
  Route({Key('y')});
  EXPECT_EQ(fa, w.GetFocusFrame());
  Take();
  int pings = GetNumQueuedPings();
  Route({Key('x')}, KeyEvent::DoublePress);
  EXPECT_EQ(fm, w.GetFocusFrame());
  EXPECT_EQ((Log{"A", "M*"}), Take());
  EXPECT_EQ(pings + 1, GetNumQueuedPings());
  // A focus that handles the key keeps it.
  fa->DemandFocus();
  leaves[0]->handles = true;
  Route({Key('x')});
  EXPECT_EQ(fa, w.GetFocusFrame());
}

TEST_F(FocusTest, LayersPushAndPopAroundADialog) {
  FocusFrame* fa = Add("A");
  FocusFrame* fb = Add("B");
  w.PushFocus();
  EXPECT_EQ(2, w.GetNumFocusLayers());
  EXPECT_EQ(nullptr, w.GetFocusFrame());
  EXPECT_FALSE(fa->GetIsInFocus());
  FocusFrame* d1 = Add("D1");
  FocusFrame* d2 = Add("D2");
  EXPECT_EQ(1, d1->layer_);
  EXPECT_EQ(d1, w.GetFocusFrame());
  EXPECT_TRUE(d1->GetIsInFocus());
  Route(kTabNext);  // walks the dialog's ring only
  EXPECT_EQ(d2, w.GetFocusFrame());
  Route(kTabNext);
  EXPECT_EQ(d1, w.GetFocusFrame());

  // The layer beneath loses its focus frame: its new focus is not flagged while covered.
  w.RemoveFrame(ids[0]);
  EXPECT_FALSE(fb->GetIsInFocus());
  EXPECT_TRUE(d1->GetIsInFocus());

  EXPECT_EXIT(w.PopFocus(), ::testing::ExitedWithCode(255),
              "focus_stack_.size\\(\\) > 1 && focus_stack_\\[focus_stack_.size\\(\\) - 1\\] == 0");
  w.RemoveFrame(ids[2]);
  w.RemoveFrame(ids[3]);
  w.PopFocus();
  EXPECT_EQ(1, w.GetNumFocusLayers());
  EXPECT_EQ(fb, w.GetFocusFrame());
  EXPECT_TRUE(fb->GetIsInFocus());
  EXPECT_EXIT(w.PopFocus(), ::testing::ExitedWithCode(255), "focus_stack_.size\\(\\) > 1");
}

TEST_F(FocusTest, RemovingTheFocusMovesItToThePreviousFrame) {
  FocusFrame* fa = Add("A");
  FocusFrame* fb = Add("B");
  Add("C");
  fb->DemandFocus();
  w.RemoveFrame(ids[1]);
  EXPECT_EQ(fa, w.GetFocusFrame());
  EXPECT_TRUE(fa->GetIsInFocus());
  w.RemoveFrame(ids[0]);
  FocusFrame* last = w.GetFocusFrame();
  ASSERT_NE(nullptr, last);
  EXPECT_TRUE(last->GetIsInFocus());
  w.RemoveFrame(ids[2]);
  EXPECT_EQ(nullptr, w.GetFocusFrame());
}

TEST_F(FocusTest, WithoutWindowFocusMovesLeaveFlagsClear) {
  w.SetInFocusForTesting(false);
  FocusFrame* fa = Add("A");
  FocusFrame* fb = Add("B");
  EXPECT_EQ(fa, w.GetFocusFrame());
  fb->DemandFocus();
  Route(kTabPrev);
  EXPECT_EQ(fa, w.GetFocusFrame());
  EXPECT_FALSE(fa->GetIsInFocus());
  EXPECT_FALSE(fb->GetIsInFocus());
  EXPECT_TRUE(Take().empty());  // a chain out of focus gets no keys
}

TEST_F(FocusTest, FocusOnAFrameHoldingFocusFramesIsFatal) {
  BuildNested();
  EXPECT_EXIT(w.SetFocus(c, true), ::testing::ExitedWithCode(255), "frame->CanBePrimaryFocus\\(\\)");
}

}  // namespace
