// Sliders, their arrow buttons and push buttons: geometry, keys and mouse, driven through a
// window's focus routing and input step without an OS window.
#include "gui_harness.h"

namespace {

class WidgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetFatalErrorHandler([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); }, false);
    InitDerivedKeys();
    CreateDefaultSliderAndButtonViews();
  }
  static void TearDownTestSuite() { FreeDefaultSliderAndButtonViews(); }
  void SetUp() override {
    w.SetInFocusForTesting(true);
    w.input()->SetSource(&source);
  }
  // Adds a focus frame around the frame at the window's top-left corner and lays out.
  FocusFrame* Add(BrixFrame* f) {
    FocusFrame* focus = new FocusFrame(f);
    ids.push_back(w.AddFrame(focus, 0, 0, 0, 0, 0));
    LayOut();
    return focus;
  }
  void LayOut() {
    w.GetRoot()->UpdateSize(400, 300);
    w.GetRoot()->SetPosition(0, 0, 0, 0, 399, 299);
  }
  void Route(std::vector<Key> keys, int type) { w.RouteKeyEvent(KeyEvent(keys, type)); }
  // One window step's worth of input and thinking, as the window runs them.
  void RunFrame(const std::vector<OsKeyEvent>& samples) {
    w.GetRoot()->Think(16);
    source.next = samples;
    w.input()->Think(false, 16);
    LayOut();
  }
  // Moves the mouse; the frames see it at the next frame's Think.
  void MoveTo(int x, int y) {
    source.x = x;
    source.y = y;
    RunFrame({source.Sample(kNoKey, 0)});
    w.GetRoot()->Think(16);
  }
  void Press(int x, int y) {
    source.x = x;
    source.y = y;
    RunFrame({source.Sample(Key(kKeyMouseLeftButton), 1)});
  }
  // Soon after the press: before the button repeats.
  void Release() { RunFrame({source.Sample(Key(kKeyMouseLeftButton), 0, 50)}); }
  void Click(int x, int y) {
    Press(x, y);
    Release();
  }

  BrixWindow w;
  SampleSource source;
  std::vector<ListId> ids;
};

// Outside a window the default slider is 9 pixels thick with 9 x 9 arrow buttons.
const int kThick = 9;

// ----- Slider geometry -----

TEST_F(WidgetTest, SliderTabLengthAndOffsetFollowTheSizes) {
  struct Case {
    int length, total, tab, position;
    int tab_length, clamped, offset;
  };
  const Case cases[] = {
      // Tab as large as the total: no free track, the tab fills it and stays at 0.
      {118, 100, 100, 50, 100, 0, 0},
      {118, 100, 150, 10, 100, 0, 0},
      {118, 1000, 100, 450, 9, 450, 45},  // 100 x 99 / 1000; 450 x 91 / 900
      {118, 1000, 100, 900, 9, 900, 91},
      {118, 1000, 100, 5000, 9, 900, 91},  // clamped to total - tab
      {118, 1000, 100, -5, 9, 0, 0},
      {118, 1000, 1, 999, 2, 999, 98},  // the view's minimum tab length
      {118, 10, 0, 3, 2, 3, 29},
      {118, 0, 0, 3, 100, 0, 0},
      {10, 1000, 100, 500, 0, 500, 0},  // no room for a track at all
  };
  for (const Case& k : cases) {
    DummySliderFrame s(true);
    s.UpdateSize(k.length, 50);
    s.SetTotalSize(k.total);
    s.SetTabSize(k.tab);
    s.SetTabPosition(k.position);
    EXPECT_EQ(std::max(k.length - 2 * kThick, 0), s.GetTrackLength()) << k.length;
    EXPECT_EQ(kThick, s.GetHeight());
    EXPECT_EQ(k.tab_length, s.GetTabLength()) << k.total << "/" << k.tab;
    EXPECT_EQ(k.clamped, s.GetTabPosition()) << k.total << "/" << k.tab << " at " << k.position;
    EXPECT_EQ(k.offset, s.GetTabOffset()) << k.total << "/" << k.tab << " at " << k.position;
  }
}

TEST_F(WidgetTest, SliderPixelOffsetsMapBackToTheLargestPosition) {
  struct Case {
    int length, total, tab;
  };
  const Case cases[] = {{118, 1000, 100}, {118, 50, 10}, {60, 7, 3}, {300, 100000, 1}};
  for (const Case& k : cases) {
    DummySliderFrame s(false);
    s.UpdateSize(50, k.length);
    s.SetTotalSize(k.total);
    s.SetTabSize(k.tab);
    int range = k.total - k.tab, free = s.GetTrackLength() - s.GetTabLength();
    ASSERT_GT(free, 0);
    for (int offset = -3; offset <= free + 3; offset++) {
      int p = s.PositionForOffset(offset);
      int clamped = std::max(0, std::min(offset, free));
      ASSERT_LE(s.TabOffsetOf(p), clamped) << k.total << " offset " << offset;
      if (p < range) {
        ASSERT_GT(s.TabOffsetOf(p + 1), clamped) << k.total << " offset " << offset;
      }
    }
  }
  // A slider whose tab cannot move keeps its position.
  DummySliderFrame stuck(true);
  stuck.UpdateSize(10, 10);
  stuck.SetTotalSize(100);
  stuck.SetTabSize(10);
  stuck.SetTabPosition(40);
  EXPECT_EQ(40, stuck.PositionForOffset(5));
}

// ----- Slider keys and mouse -----

TEST_F(WidgetTest, SliderKeysPageAndArrowButtonsStep) {
  SliderFrame* s = new SliderFrame(false);
  Add(s);
  s->SetTotalSize(100);
  s->SetTabSize(10);
  s->SetTabPosition(50);
  struct Step {
    std::vector<Key> keys;
    int type;
    int position;
  };
  const Step steps[] = {
      {{Key(kKeyDown), kGuiKeyDown}, KeyEvent::Press, 59},  // (10 x 9 + 9) / 10
      {{Key(kKeyDown), kGuiKeyDown}, KeyEvent::RepeatPress, 68},
      {{Key(kKeyDown), kGuiKeyDown}, KeyEvent::Release, 68},
      {{Key(kKeyUp), kGuiKeyUp}, KeyEvent::DoublePress, 59},
      {{Key(kKeyLeft), kGuiKeyLeft}, KeyEvent::Press, 59},  // not this slider's axis
      {{Key(kKeyDown), kGuiKeyDown}, KeyEvent::Press, 68},
      {{Key(kKeyDown), kGuiKeyDown}, KeyEvent::Press, 77},
      {{Key(kKeyDown), kGuiKeyDown}, KeyEvent::Press, 86},
      {{Key(kKeyDown), kGuiKeyDown}, KeyEvent::Press, 90},  // clamped
  };
  for (const Step& k : steps) {
    Route(k.keys, k.type);
    EXPECT_EQ(k.position, s->GetTabPosition()) << GetName(k.keys[0]) << " " << k.type;
  }
  EXPECT_FALSE(s->OnKeyEvent(KeyEvent({Key(kKeyLeft), kGuiKeyLeft}, KeyEvent::Press), false));
  EXPECT_TRUE(s->OnKeyEvent(KeyEvent({Key(kKeyUp), kGuiKeyUp}, KeyEvent::Press), false));

  // The arrow buttons: a click on the top one steps up by (10 + 9) / 10.
  s->SetTabPosition(50);
  DummySliderFrame* d = s->Slider();
  SliderButtonFrame* up = d->GetButton(0);
  SliderButtonFrame* down = d->GetButton(1);
  EXPECT_EQ(0, up->GetY());
  EXPECT_EQ(300 - kThick, down->GetY());  // a vertical slider takes the whole height given
  Click(4, 4);
  EXPECT_EQ(49, s->GetTabPosition());
  Click(4, 300 - 4);
  Click(4, 300 - 4);
  EXPECT_EQ(51, s->GetTabPosition());
  // Held for a second, the arrow keeps stepping.
  Press(4, 300 - 4);
  RunFrame({source.Sample(Key(kKeyMouseLeftButton), 0, 1000)});
  EXPECT_GT(s->GetTabPosition(), 52);
}

TEST_F(WidgetTest, SliderClicksOnTheTrackPageTowardTheMouseAndTheTabDrags) {
  SliderFrame* s = new SliderFrame(true);
  Add(s);
  s->SetTotalSize(1000);
  s->SetTabSize(100);
  s->SetTabPosition(0);
  DummySliderFrame* d = s->Slider();
  int x1, y1, x2, y2;
  d->GetTabRect(&x1, &y1, &x2, &y2);
  ASSERT_EQ(kThick, x1);
  int track = d->GetTrackLength();  // 400 - 18

  Press(300, 4);  // right of the tab: pages toward the mouse
  EXPECT_EQ(SliderFrame::kPaging, s->GetDragMode());
  EXPECT_EQ(90, s->GetTabPosition());
  Release();
  EXPECT_EQ(SliderFrame::kNoDrag, s->GetDragMode());
  Press(2 + kThick, 4);  // left of the tab now
  EXPECT_EQ(0, s->GetTabPosition());
  Release();

  // Grab the tab two pixels in and drag it: it follows the mouse minus the grab offset.
  d->GetTabRect(&x1, &y1, &x2, &y2);
  Press(x1 + 2, 4);
  EXPECT_EQ(SliderFrame::kDragging, s->GetDragMode());
  EXPECT_EQ(0, s->GetTabPosition());
  MoveTo(x1 + 2 + 100, 4);
  EXPECT_EQ(d->PositionForOffset(100), s->GetTabPosition());
  EXPECT_EQ(100, d->GetTabOffset());
  MoveTo(1000, 50);  // far past the end, and off the slider: still dragging
  EXPECT_EQ(900, s->GetTabPosition());
  EXPECT_EQ(track - d->GetTabLength(), d->GetTabOffset());
  Release();
  EXPECT_EQ(SliderFrame::kNoDrag, s->GetDragMode());
  MoveTo(kThick, 4);
  EXPECT_EQ(900, s->GetTabPosition());

  // A quick flick: the mouse moves and the button comes up within one input step. The drag
  // ends where the mouse was let go.
  s->SetTabPosition(0);
  LayOut();
  d->GetTabRect(&x1, &y1, &x2, &y2);
  Press(x1 + 2, 4);
  source.x = x1 + 2 + 50;
  Release();
  EXPECT_EQ(SliderFrame::kNoDrag, s->GetDragMode());
  EXPECT_EQ(d->PositionForOffset(50), s->GetTabPosition());
}

TEST_F(WidgetTest, SlidersOfAScrollingFrameAnswerTheScrollAndPageKeys) {
  ScrollingFrame* sf = new ScrollingFrame(new Leaf(100, 1000));
  FocusFrame* other = Add(new Leaf(10, 10));
  ids.push_back(w.AddFrame(sf, 0.5f, 0, 0, 0, 0));
  LayOut();
  sf->DemandFocus();
  UnfocusableScrollingFrame* inner = sf->GetInner();
  ASSERT_NE(nullptr, inner->GetVerticalSlider());
  ASSERT_EQ(300, inner->GetViewHeight());
  Route({Key(kKeyMouseWheelDown), kGuiKeyScrollDown}, KeyEvent::Press);
  EXPECT_EQ(270, inner->GetScrollY());  // (300 x 9 + 9) / 10
  Route({Key(kKeyPageDown), kGuiKeyPageDown}, KeyEvent::Press);
  EXPECT_EQ(540, inner->GetScrollY());
  Route({Key(kKeyPageUp), kGuiKeyPageUp}, KeyEvent::RepeatPress);
  EXPECT_EQ(270, inner->GetScrollY());
  other->DemandFocus();  // keys go elsewhere now
  Route({Key(kKeyPageDown), kGuiKeyPageDown}, KeyEvent::Press);
  EXPECT_EQ(270, inner->GetScrollY());
}

// ----- Buttons -----

TEST_F(WidgetTest, HotKeysHoldTheButtonDownAndSetThePressFlags) {
  Leaf* label = new Leaf(40, 20);
  ButtonFrame* b = new ButtonFrame(label, nullptr, {Key('x')});
  Add(b);
  EXPECT_EQ(1, label->GetX());  // default padding outside a window: 1, 1, 2, 2
  EXPECT_EQ(43, b->GetWidth());

  struct Step {
    int type;
    bool down, pressed, active;
  };
  const Step steps[] = {
      {KeyEvent::Press, true, true, true},
      {KeyEvent::RepeatPress, true, false, true},
      {KeyEvent::Release, false, false, false},
      {KeyEvent::DoublePress, true, true, true},
      {KeyEvent::Release, false, false, false},
  };
  for (const Step& k : steps) {
    b->Think(16);  // flags last one frame
    EXPECT_FALSE(b->WasPressed());
    Route({Key('x')}, k.type);
    EXPECT_EQ(k.down, b->IsDown()) << k.type;
    EXPECT_EQ(k.pressed, b->WasPressed()) << k.type;
    EXPECT_EQ(k.active, b->WasActive()) << k.type;
  }
  // A pressed button shows its label one pixel right and down, without a new layout size.
  Route({Key('x')}, KeyEvent::Press);
  LayOut();
  EXPECT_EQ(2, label->GetX());
  EXPECT_EQ(2, label->GetY());
  EXPECT_EQ(43, b->GetWidth());
  b->Think(16);
  b->Think(16);
  EXPECT_EQ(32, b->GetHoldTime());

  // Releasing a button in focus asks to bring it into view.
  int pings = GetNumQueuedPings();
  Route({Key('x')}, KeyEvent::Release);
  EXPECT_EQ(pings + 1, GetNumQueuedPings());
  LayOut();
  EXPECT_EQ(1, label->GetX());
  Route({Key('y')}, KeyEvent::Press);
  EXPECT_FALSE(b->IsDown());
}

TEST_F(WidgetTest, ConfirmPressesOnlyTheButtonInPrimaryFocus) {
  ButtonFrame* b = new ButtonFrame(new Leaf(40, 20));
  FocusFrame* f = Add(b);
  const std::vector<Key> enter = {Key(kKeyEnter), kGuiKeyConfirm};
  ASSERT_TRUE(b->IsPrimaryFocus());
  Route(enter, KeyEvent::Press);
  EXPECT_TRUE(b->IsDown());
  EXPECT_TRUE(b->WasPressed());
  Route(enter, KeyEvent::Release);
  EXPECT_FALSE(b->IsDown());

  // Two buttons in one focus frame: neither is the primary focus.
  ButtonFrame* b1 = new ButtonFrame(new Leaf(40, 20));
  ButtonFrame* b2 = new ButtonFrame(new Leaf(40, 20));
  FocusFrame* pair = Add(new RowFrame({b1, b2}));
  pair->DemandFocus();
  EXPECT_FALSE(b1->IsPrimaryFocus());
  Route(enter, KeyEvent::Press);
  EXPECT_FALSE(b1->IsDown());
  EXPECT_FALSE(b2->IsDown());
  Route(enter, KeyEvent::Release);

  // Losing focus releases a held button.
  f->DemandFocus();
  Route(enter, KeyEvent::Press);
  ASSERT_TRUE(b->IsDown());
  pair->DemandFocus();
  EXPECT_FALSE(b->IsDown());
  f->DemandFocus();
  EXPECT_FALSE(b->IsDown());
}

TEST_F(WidgetTest, MouseClicksPressTheButtonWhileTheMouseStaysOnIt) {
  ButtonFrame* b = new ButtonFrame(new Leaf(40, 20));
  Add(b);
  Press(10, 10);
  EXPECT_TRUE(b->IsDown());
  EXPECT_TRUE(b->WasPressed());
  // Moved off while held: shown released, pressed again on the way back.
  MoveTo(200, 10);
  Route({}, KeyEvent::Nothing);
  EXPECT_EQ(ButtonFrame::kDownOutside, b->GetState());
  MoveTo(10, 10);
  Route({}, KeyEvent::Nothing);
  EXPECT_TRUE(b->IsDown());
  Release();
  EXPECT_EQ(ButtonFrame::kHover, b->GetState());
  EXPECT_FALSE(b->WasPressed());

  Click(200, 200);  // elsewhere
  EXPECT_FALSE(b->IsDown());
  EXPECT_FALSE(b->WasActive());
}

TEST_F(WidgetTest, AnUnknownKeyEventKindIsFatal) {
  ButtonFrame b(new Leaf(10, 10));
  EXPECT_EXIT(b.OnKeyEvent(KeyEvent({Key('x')}, 7), false), ::testing::ExitedWithCode(255), "false");
}

// ----- Arrows -----

TEST_F(WidgetTest, ArrowsAreSquareAndPointWhereTheyAreTold) {
  ArrowFrame a(ArrowView::kRight);
  a.UpdateSize(30, 12);
  EXPECT_EQ(12, a.GetWidth());
  EXPECT_EQ(12, a.GetHeight());
  EXPECT_EQ("ArrowFrame", a.GetType());
  struct Case {
    int direction;
    float c[6];
  };
  // A 20 x 20 box at (0, 0): centre (10, 10), half size int(20 x 0.35 + 0.5) = 7.
  const Case cases[] = {
      {ArrowView::kUp, {10, 3, 17, 17, 3, 17}},
      {ArrowView::kRight, {17, 10, 3, 17, 3, 3}},
      {ArrowView::kDown, {10, 17, 3, 3, 17, 3}},
      {ArrowView::kLeft, {3, 10, 17, 3, 17, 17}},
  };
  for (const Case& k : cases) {
    float c[6];
    ASSERT_TRUE(DefaultArrowView::GetTriangle(0, 0, 19, 19, k.direction, c));
    for (int i = 0; i < 6; i++) EXPECT_EQ(k.c[i], c[i]) << k.direction << " " << i;
  }
  float c[6];
  EXPECT_FALSE(DefaultArrowView::GetTriangle(0, 0, 19, 19, 4, c));
}

TEST_F(WidgetTest, DefaultViewsAreReplacedAndFreed) {
  ArrowView* before = GetDefaultArrowView();
  ASSERT_NE(nullptr, before);
  ButtonFrame b(new Leaf(10, 10));  // looks its view up when needed: survives a replacement
  CreateDefaultSliderAndButtonViews();
  EXPECT_NE(nullptr, GetDefaultSliderView());
  b.UpdateSize(100, 100);
  EXPECT_EQ(13, b.GetWidth());
  FreeDefaultSliderAndButtonViews();
  EXPECT_EQ(nullptr, GetDefaultButtonView());
  b.OnWindowResize(100, 100);  // what makes a tree ask its views again
  b.UpdateSize(100, 100);
  EXPECT_EQ(10, b.GetWidth());  // no view: no padding
  CreateDefaultSliderAndButtonViews();
}

}  // namespace
