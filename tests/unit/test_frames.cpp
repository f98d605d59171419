/*
 * Tests the frame layer without drawing real pixels: layout sizes, clipping and culling, render
 * order, key routing, focus registration and ping delivery. Probe is a leaf that records each
 * render, size recommendation, key event and focus change, and Counting and PingRecorder wrap any
 * frame class to count or log calls before handing them to the base, so normal behaviour still
 * runs. Children are created with new and handed to a parent, which deletes them with itself;
 * RemoveChildNoDelete gives a child back to the caller, who must delete it. The death tests depend
 * on the stderr handler installed once per suite.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/BrixFrameBase.h"
#include "Brix/BrixWindow.h"

namespace {

// A leaf that records what happens to it.
struct Probe : BrixFrame {
  // A null log makes Render record nothing; a fixed size of -1 means that dimension follows the
  // recommendation.
  explicit Probe(std::vector<std::string>* log = nullptr, const std::string& name = "",
                 int fixed_w = -1, int fixed_h = -1)
      : log_(log), name_(name), fixed_w_(fixed_w), fixed_h_(fixed_h) {}
  void Render() const override {
    if (log_) log_->push_back(name_);
  }
  // Each call's arguments are kept so tests can check which sizes reached the leaf; a fixed
  // dimension wins, e.g. Probe(nullptr, "", 30, 70) offered 300 x 200 ends up 30 x 70.
  void RecomputeSize(int w, int h) override {
    recomputes.push_back({w, h});
    width_ = fixed_w_ >= 0 ? fixed_w_ : w;
    height_ = fixed_h_ >= 0 ? fixed_h_ : h;
  }
  // Returns handles_keys so each test decides whether the event counts as handled.
  bool OnKeyEvent(const KeyEvent&, bool) override {
    key_events++;
    return handles_keys;
  }
  void OnFocusChange() override { focus_changes++; }
  std::vector<std::string>* log_;
  std::string name_;
  int fixed_w_, fixed_h_;
  std::vector<std::pair<int, int>> recomputes;
  int key_events = 0;
  bool handles_keys = false;
  int focus_changes = 0;
};

// Counts RecomputeSize calls of any frame class.
template <class Base>
struct Counting : Base {
  using Base::Base;
  // Counts first, then delegates so the wrapped class still lays out its children.
  void RecomputeSize(int w, int h) override {
    recomputes++;
    Base::RecomputeSize(w, h);
  }
  int recomputes = 0;
};

// Records the pings that reach it, then behaves as usual (climbs further).
template <class Base>
struct PingRecorder : Base {
  using Base::Base;
  struct Rec {
    BrixFrame* child;
    int x1, y1, x2, y2;
    bool center;
  };
  // Delegating after recording lets the ping keep climbing to the next parent.
  void OnChildPing(BrixFrame* child, int x1, int y1, int x2, int y2, bool center) override {
    pings.push_back({child, x1, y1, x2, y2, center});
    Base::OnChildPing(child, x1, y1, x2, y2, center);
  }
  std::vector<Rec> pings;
};

class FramesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Library assertions go to stderr so death tests can match them.
    SetFatalErrorHandler([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); }, false);
  }
};

// ----- Id list -----

TEST_F(FramesTest, IdListKeepsIdsStableReusesFreedOnesAndGrows) {
  IdList<int> list;
  std::vector<int> ids;
  for (int i = 0; i < 9; i++) ids.push_back(list.push_back(100 + i));
  // Nine items fill ten slots because node 0 is the sentinel, which is why the first id is 1.
  EXPECT_EQ(10, list.capacity());
  EXPECT_EQ(1, ids[0]);
  // Id 4 is freed before id 1, so the pushes below get id 1 first and then id 4: the free list is
  // last in, first out.
  list.erase(ids[3]);
  list.erase(ids[0]);
  EXPECT_FALSE(list.IsValid(ids[3]));
  // Last freed is reused first.
  EXPECT_EQ(ids[0], list.push_back(200));
  EXPECT_EQ(ids[3], list.push_back(201));
  // Full at 9 items (node 0 is the sentinel); the next one doubles the storage.
  int grown = list.push_back(300);
  EXPECT_EQ(20, list.capacity());
  EXPECT_EQ(10, grown);
  std::vector<int> values;
  // Iteration follows insertion order, not id order: reused id 1 (value 200) comes after id 9
  // (value 108), and the list ends when next returns 0.
  for (int id = list.first(); id != 0; id = list.next(id)) values.push_back(list[id]);
  EXPECT_EQ((std::vector<int>{101, 102, 104, 105, 106, 107, 108, 200, 201, 300}), values);
  EXPECT_EQ(104, list[ids[4]]);
  EXPECT_EQ(10, list.size());
}

// ----- Layout protocol -----

TEST_F(FramesTest, UpdateSizeIsMemoisedAndClampsToOne) {
  struct Step {
    int rw, rh;
    bool recomputes;
    int ew, eh;  // arguments RecomputeSize should see
  };
  // A request of zero or below is clamped to 1 before RecomputeSize sees it, and repeating the
  // previous request recomputes nothing; the zero expectations in non-recomputing steps are never
  // read.
  const Step steps[] = {
      {0, 0, true, 1, 1},   {0, 0, false, 0, 0},  {-5, 3, true, 1, 3},  {-5, 3, false, 0, 0},
      {40, 30, true, 40, 30}, {40, 30, false, 0, 0}, {40, 31, true, 40, 31}, {0, 0, true, 1, 1},
  };
  Probe p;
  size_t expected = 0;
  for (const Step& s : steps) {
    p.UpdateSize(s.rw, s.rh);
    if (s.recomputes) {
      expected++;
      // ASSERT stops at the first wrong count so back() is never compared against the wrong entry.
      ASSERT_EQ(expected, p.recomputes.size()) << s.rw << "," << s.rh;
      EXPECT_EQ(std::make_pair(s.ew, s.eh), p.recomputes.back());
    } else {
      EXPECT_EQ(expected, p.recomputes.size()) << s.rw << "," << s.rh;
    }
  }
}

TEST_F(FramesTest, DirtySizeRecomputesExactlyThePathToTheDirtyLeaf) {
  auto* root = new Counting<TableauFrame>();
  auto* mid = new Counting<EditableSingleParentFrame>();
  auto* leaf = new Probe();
  auto* sibling = new Probe();
  mid->SetChild(leaf);
  root->AddChild(mid, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  root->AddChild(sibling, 0.5f, 0.5f, 0.5f, 0.5f, 0);

  // The first layout recomputes every frame once, including both children of the tableau.
  root->UpdateSize(100, 80);
  EXPECT_EQ(1, root->recomputes);
  EXPECT_EQ(1, mid->recomputes);
  EXPECT_EQ(1u, leaf->recomputes.size());
  EXPECT_EQ(1u, sibling->recomputes.size());

  root->UpdateSize(100, 80);  // nothing dirty, same size: nothing recomputed
  EXPECT_EQ(1, root->recomputes);
  EXPECT_EQ(1, mid->recomputes);
  EXPECT_EQ(1u, leaf->recomputes.size());

  // Dirtying the leaf forces recomputes along leaf, mid and root even though the requested size is
  // unchanged, while the sibling keeps its cached size.
  leaf->DirtySize();
  root->UpdateSize(100, 80);
  EXPECT_EQ(2, root->recomputes);
  EXPECT_EQ(2, mid->recomputes);
  EXPECT_EQ(2u, leaf->recomputes.size());
  EXPECT_EQ(1u, sibling->recomputes.size());  // not on the dirty path
  // Deleting the root deletes mid, leaf and sibling with it.
  delete root;
}

TEST_F(FramesTest, MultiParentFrameTakesLargestChildAndIsEmptyWithout) {
  // With no children the frame is 0 x 0, unlike a childless single parent, which takes the
  // recommendation.
  MultiParentFrame m;
  m.UpdateSize(300, 200);
  EXPECT_EQ(0, m.GetWidth());
  EXPECT_EQ(0, m.GetHeight());

  ListId a = m.AddChild(new Probe(nullptr, "", 30, 70));
  m.AddChild(new Probe(nullptr, "", 50, 20));
  // Width and height are maxima taken separately: 50 comes from the second child and 70 from the
  // first.
  m.UpdateSize(300, 200);  // same recommendation, but adding dirtied the size
  EXPECT_EQ(50, m.GetWidth());
  EXPECT_EQ(70, m.GetHeight());

  m.RemoveChild(a);  // removing the tallest child must shrink the frame
  m.UpdateSize(300, 200);
  EXPECT_EQ(50, m.GetWidth());
  EXPECT_EQ(20, m.GetHeight());
}

TEST_F(FramesTest, MultiParentFrameCullsChildrenOutsideItsClip) {
  // Clip (100, 100) - (199, 199); children are 10 x 10.
  struct Case {
    int x, y;
    bool hidden;
    bool drawn;
  };
  // The clip is inclusive, so a 10-wide child at x 90 covers 90 to 99 and misses x1 100, while at
  // 91 its last column 100 overlaps.
  const Case cases[] = {
      {90, 150, false, false},   // x + width == clip x1: entirely left
      {91, 150, false, true},    // one column inside
      {199, 150, false, true},   // touches clip x2
      {200, 150, false, false},  // right of the clip
      {150, 90, false, false},   {150, 91, false, true},
      {150, 199, false, true},   {150, 200, false, false},
      {150, 150, true, false},   // hidden children are skipped
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    MultiParentFrame m;
    Probe* p = new Probe(&log, "p");
    m.AddChild(p);
    m.UpdateSize(10, 10);
    // The child's position is set directly after the parent's, so the case's coordinates are the
    // ones Render culls against.
    m.SetPosition(0, 0, 100, 100, 199, 199);
    p->SetPosition(c.x, c.y, 100, 100, 199, 199);
    if (c.hidden) p->Hide();
    m.Render();
    EXPECT_EQ(c.drawn ? 1u : 0u, log.size()) << c.x << "," << c.y;
  }
}

TEST_F(FramesTest, PointVisibilityUsesPositionSizeAndClip) {
  Probe p;
  p.UpdateSize(20, 10);
  // The visible part is the frame's box (10, 10) - (29, 19) cut by the clip from x 15, so x 14
  // fails on the clip, x 30 and y 20 on the size and y 9 on the position.
  p.SetPosition(10, 10, 15, 0, 100, 100);  // visible rectangle (15, 10) - (29, 19)
  struct Case {
    int x, y;
    bool visible;
  };
  const Case cases[] = {{15, 10, true}, {29, 19, true}, {14, 12, false}, {30, 12, false},
                        {20, 9, false}, {20, 20, false}};
  for (const Case& c : cases) EXPECT_EQ(c.visible, p.IsPointVisible(c.x, c.y)) << c.x << "," << c.y;
}

// ----- Single parent and key events -----

TEST_F(FramesTest, KeyEventsDescendButSkipNestedFocusFrames) {
  KeyEvent ev({Key(kKeySpace)}, KeyEvent::Press);
  // A single parent forwards to a plain child.
  auto* leaf = new Probe();
  leaf->handles_keys = true;
  EditableSingleParentFrame single(leaf);
  EXPECT_TRUE(single.OnKeyEvent(ev, false));
  EXPECT_EQ(1, leaf->key_events);

  // A multi parent calls every plain child (no short cut) and skips focus frames.
  MultiParentFrame m;
  auto* a = new Probe();
  auto* b = new Probe();
  auto* inner = new Probe();
  a->handles_keys = true;
  inner->handles_keys = true;
  m.AddChild(a);
  m.AddChild(b);
  m.AddChild(new FocusFrame(inner));
  // Every plain child gets the event even after a handles it, and the result is true if any did;
  // the Probe inside the FocusFrame is never reached.
  EXPECT_TRUE(m.OnKeyEvent(ev, false));
  EXPECT_EQ(1, a->key_events);
  EXPECT_EQ(1, b->key_events);
  EXPECT_EQ(0, inner->key_events);
  a->handles_keys = false;
  // Neither plain child handles the event now, so the result is false.
  EXPECT_FALSE(m.OnKeyEvent(ev, false));

  EditableSingleParentFrame wrapper(new FocusFrame(new Probe()));
  EXPECT_FALSE(wrapper.OnKeyEvent(ev, false));
}

TEST_F(FramesTest, SetChildReplacesAndRemoveChildNoDeleteHandsBack) {
  EditableSingleParentFrame s;
  s.UpdateSize(10, 10);
  EXPECT_EQ(10, s.GetWidth());  // no child: takes the recommendation
  auto* a = new Probe(nullptr, "", 4, 5);
  s.SetChild(a);
  EXPECT_EQ(&s, a->GetParent());
  s.UpdateSize(10, 10);
  EXPECT_EQ(4, s.GetWidth());
  EXPECT_EQ(5, s.GetHeight());
  // The child is unlinked in both directions and ownership returns to the caller, hence the delete
  // below.
  BrixFrame* back = s.RemoveChildNoDelete();
  EXPECT_EQ(a, back);
  EXPECT_EQ(nullptr, a->GetParent());
  EXPECT_EQ(nullptr, s.GetChild());
  delete back;
}

// ----- Clipped frame -----

TEST_F(FramesTest, ClippedFrameIntersectsClipWithItsLimit) {
  struct Case {
    bool own_bounds;
    int rect[4];
    int parent_clip[4];
    int expected[4];
  };
  // The frame is 50 x 40 at (10, 20): own bounds (10, 20) - (59, 59).
  const Case cases[] = {
      {true, {0, 0, 0, 0}, {0, 0, 30, 100}, {10, 20, 30, 59}},
      {true, {0, 0, 0, 0}, {-1000, -1000, 1000, 1000}, {10, 20, 59, 59}},
      {false, {5, 30, 200, 45}, {0, 0, 100, 100}, {5, 30, 100, 45}},
      {false, {200, 200, 300, 300}, {0, 0, 100, 100}, {200, 200, 100, 100}},  // empty
  };
  // With own bounds the clip is the parent clip cut by the frame's box (10, 20) - (59, 59); after
  // SetClipRect the given rectangle replaces that box, so the third case keeps x1 5, left of the
  // frame itself, and the last case stores an empty clip as x1 200 > x2 100 without correcting it.
  for (const Case& c : cases) {
    auto* child = new Probe();
    ClippedFrame f(child);
    if (!c.own_bounds) f.SetClipRect(c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
    EXPECT_EQ(c.own_bounds, f.GetUseOwnBounds());
    f.UpdateSize(50, 40);
    f.SetPosition(10, 20, c.parent_clip[0], c.parent_clip[1], c.parent_clip[2], c.parent_clip[3]);
    // The child receives exactly the frame's position and clip.
    for (BrixFrame* fr : {(BrixFrame*)&f, (BrixFrame*)child}) {
      EXPECT_EQ(10, fr->GetX());
      EXPECT_EQ(20, fr->GetY());
      EXPECT_EQ(c.expected[0], fr->GetClipX1());
      EXPECT_EQ(c.expected[1], fr->GetClipY1());
      EXPECT_EQ(c.expected[2], fr->GetClipX2());
      EXPECT_EQ(c.expected[3], fr->GetClipY2());
    }
  }
}

TEST_F(FramesTest, ClippedFrameWithEmptyClipDrawsNothing) {
  // No GL context exists here: an empty clip must return before any GL call.
  std::vector<std::string> log;
  ClippedFrame f(new Probe(&log, "child"));
  f.UpdateSize(50, 40);
  // The parent clip (100, 0) - (200, 200) cut by the own box (10, 20) - (59, 59) gives x1 100 > x2
  // 59, an empty clip.
  f.SetPosition(10, 20, 100, 0, 200, 200);  // clip x1 100 > own right edge 59
  f.Render();
  EXPECT_TRUE(log.empty());
}

// ----- Tableau -----

TEST_F(FramesTest, TableauRecommendsLargestSizeThatStaysInside) {
  struct Case {
    float pos, justify;
    int expected;  // of 200
  };
  // The child gets the largest square that keeps its anchored box inside 200: at position 0.25
  // with justify 0.5 there are 50 pixels left of the anchor for half the size, so 100; with
  // justify 0.25 at 0.5 the right side limits it to 100 / 0.75 = 133.
  const Case cases[] = {
      {0.5f, 0.5f, 200}, {0.25f, 0.5f, 100}, {0.25f, 0.0f, 150}, {0.25f, 1.0f, 50},
      {0.8f, 0.5f, 79},  // (1 - 0.8f) / 0.5 is just under 0.4 in floats; truncated
      {0.5f, 0.25f, 133}, {0.0f, 0.0f, 200},
  };
  for (const Case& c : cases) {
    TableauFrame t;
    auto* p = new Probe();
    t.AddChild(p, c.pos, c.pos, c.justify, c.justify, 0);
    t.UpdateSize(200, 200);
    // The tableau itself always takes the full recommendation.
    EXPECT_EQ(200, t.GetWidth());
    ASSERT_EQ(1u, p->recomputes.size());
    EXPECT_EQ(std::make_pair(c.expected, c.expected), p->recomputes[0]) << c.pos << " " << c.justify;
  }
}

TEST_F(FramesTest, TableauPlacesChildrenByPositionAndJustification) {
  struct Case {
    float rel_x, rel_y, hj, vj;
    int w, h;  // fixed child size
    int ex, ey;
  };
  // Tableau 200 x 100 at (10, 5).
  const Case cases[] = {
      {0.5f, 0.5f, 0.5f, 0.5f, 40, 20, 10 + 80, 5 + 40},
      {0.0f, 0.0f, 0.0f, 0.0f, 40, 20, 10, 5},
      {1.0f, 1.0f, 1.0f, 1.0f, 40, 20, 10 + 160, 5 + 80},
      {0.25f, 0.75f, 0.5f, 0.5f, 41, 21, 10 + 29, 5 + 64},  // 50 - 20.5 = 29.5 -> 29
  };
  for (const Case& c : cases) {
    TableauFrame t;
    auto* p = new Probe(nullptr, "", c.w, c.h);
    t.AddChild(p, c.rel_x, c.rel_y, c.hj, c.vj, 0);
    t.UpdateSize(200, 100);
    t.SetPosition(10, 5, 0, 0, 500, 500);
    EXPECT_EQ(c.ex, p->GetX()) << c.rel_x;
    EXPECT_EQ(c.ey, p->GetY()) << c.rel_y;
    // The child inherits the tableau's parent clip unchanged.
    EXPECT_EQ(500, p->GetClipX2());
  }
}

TEST_F(FramesTest, TableauRendersByDepthStableAndAfterDepthChanges) {
  std::vector<std::string> log;
  TableauFrame t;
  auto add = [&](const char* name, int depth) {
    return t.AddChild(new Probe(&log, name), 0.5f, 0.5f, 0.5f, 0.5f, depth);
  };
  ListId a = add("a", 0);
  ListId b = add("b", 0);
  ListId c = add("c", 0);
  ListId top = add("top", 5);
  ListId low = add("low", -1);
  auto render = [&]() {
    log.clear();
    t.Render();
    std::string s;
    for (const std::string& n : log) s += n + " ";
    return s;
  };
  // Children render by ascending depth, and equal depths keep insertion order.
  EXPECT_EQ("low a b c top ", render());
  t.SetChildDepth(a, 0);  // same depth: moves after the others of that depth
  EXPECT_EQ("low b c a top ", render());
  t.SetChildDepth(top, -2);
  EXPECT_EQ("top low b c a ", render());
  // Setting c and then b to the same new depth puts them in that call order after a.
  t.SetChildDepth(c, 100000);
  t.SetChildDepth(b, 100000);
  EXPECT_EQ("top low a c b ", render());

  t.RemoveChild(low);
  EXPECT_EQ("top a c b ", render());
  // Removing without deleting must also take the child out of the render order, or the next Render
  // would still visit it.
  BrixFrame* taken = t.RemoveChildNoDelete(c);  // must leave the render order too
  EXPECT_EQ("top a b ", render());
  EXPECT_EQ(nullptr, taken->GetParent());
  delete taken;

  // Freed ids are reused; the new child gets a fresh place in the order.
  ListId d = add("d", 0);
  EXPECT_TRUE(d == low || d == c);
  EXPECT_EQ("top a d b ", render());
  // Hidden children are skipped in the render pass but keep their place.
  t.GetChild(a)->Hide();
  EXPECT_EQ("top d b ", render());
}

// ----- Attaching, windows and focus -----

TEST_F(FramesTest, AttachingRegistersFocusFramesAndDetachingUnregisters) {
  BrixWindow w;
  // Without this the window is not in focus, and none of the focus frames below would report being
  // in focus.
  w.SetInFocusForTesting(true);
  auto* inner_tableau = new TableauFrame();
  auto* outer = new FocusFrame(inner_tableau);
  EXPECT_EQ(outer, outer->GetFocusFrame());
  // Descendants report the nearest enclosing FocusFrame, and a FocusFrame reports itself.
  EXPECT_EQ(outer, inner_tableau->GetFocusFrame());
  ListId outer_id = w.AddFrame(outer, 0.5f, 0.5f, 0.5f, 0.5f, 0);

  EXPECT_EQ(&w, outer->GetWindow());
  EXPECT_EQ(&w, inner_tableau->GetWindow());
  EXPECT_EQ(outer, w.GetFocusFrame());
  EXPECT_TRUE(outer->GetIsInFocus());
  EXPECT_TRUE(outer->CanBePrimaryFocus());
  EXPECT_EQ(0, outer->layer_);

  // A nested focus frame takes focus from the enclosing one, which stays in the chain.
  auto* leaf = new Probe();
  auto* nested = new FocusFrame(leaf);
  // Attaching under outer registers the nested frame with the window through the chain of parents,
  // even though the tableau was added earlier.
  ListId nested_id = inner_tableau->AddChild(nested, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  EXPECT_EQ(&w, leaf->GetWindow());
  EXPECT_EQ(nested, leaf->GetFocusFrame());
  EXPECT_EQ(outer, nested->GetEnclosingFocusFrame());
  EXPECT_EQ(1, outer->GetNumNestedFocusFrames());
  EXPECT_FALSE(outer->CanBePrimaryFocus());
  EXPECT_EQ(nested, w.GetFocusFrame());
  EXPECT_TRUE(nested->GetIsInFocus());
  EXPECT_TRUE(outer->GetIsInFocus());
  EXPECT_TRUE(leaf->IsInFocus());
  EXPECT_GE(leaf->focus_changes, 1);

  // A plain frame attached under an in-focus focus frame is told its focus changed.
  auto* plain = new Probe();
  inner_tableau->AddChild(plain, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  EXPECT_TRUE(plain->IsInFocus());
  EXPECT_EQ(1, plain->focus_changes);

  // Detaching the nested focus frame hands focus back to the outer one.
  BrixFrame* taken = inner_tableau->RemoveChildNoDelete(nested_id);
  EXPECT_EQ(nullptr, taken->GetWindow());
  EXPECT_EQ(nullptr, leaf->GetWindow());
  EXPECT_EQ(0, outer->GetNumNestedFocusFrames());
  EXPECT_EQ(outer, w.GetFocusFrame());
  EXPECT_TRUE(outer->GetIsInFocus());
  EXPECT_FALSE(nested->GetIsInFocus());
  EXPECT_FALSE(leaf->IsInFocus());
  delete taken;

  w.RemoveFrame(outer_id);
  EXPECT_EQ(nullptr, w.GetFocusFrame());
  EXPECT_FALSE(plain == nullptr);
}

TEST_F(FramesTest, DemandFocusMovesFocusWithinTheWindow) {
  BrixWindow w;
  w.SetInFocusForTesting(true);
  auto* a = new FocusFrame(new Probe());
  auto* b = new FocusFrame(new Probe());
  w.AddFrame(a, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  w.AddFrame(b, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  // The first focus frame added gets focus; DemandFocus moves it and clears it on the old one.
  EXPECT_EQ(a, w.GetFocusFrame());
  b->DemandFocus();
  EXPECT_EQ(b, w.GetFocusFrame());
  EXPECT_TRUE(b->GetIsInFocus());
  EXPECT_FALSE(a->GetIsInFocus());
}

TEST_F(FramesTest, IsPrimaryFocusNeedsTheFocusFramesRectangle) {
  BrixWindow w;
  w.SetInFocusForTesting(true);
  auto* leaf = new Probe();
  auto* f = new FocusFrame(leaf);
  w.AddFrame(f, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  f->UpdateSize(30, 20);
  f->SetPosition(5, 6, 0, 0, 100, 100);
  EXPECT_TRUE(leaf->IsPrimaryFocus());
  // Moving the leaf one column off the focus frame's position makes it no longer primary focus.
  leaf->SetPosition(6, 6, 0, 0, 100, 100);
  EXPECT_FALSE(leaf->IsPrimaryFocus());
}

TEST_F(FramesTest, DemandFocusOutsideAWindowAsserts) {
  // The block runs in a child process; the library's assertion prints its text and exits with code
  // 255, which the regex and exit code check.
  EXPECT_EXIT(
      {
        FocusFrame f(nullptr);
        f.DemandFocus();
      },
      ::testing::ExitedWithCode(255), "window_ != 0");
}

// Deleting a frame still attached to a parent trips the assertion before the parent is ever
// destroyed.
TEST_F(FramesTest, DestroyingAnAttachedFrameAsserts) {
  EXPECT_EXIT(
      {
        MultiParentFrame m;
        Probe* p = new Probe();
        m.AddChild(p);
        delete p;
      },
      ::testing::ExitedWithCode(255), "GetParent\\(\\) == 0");
}

// ----- Pings -----

TEST_F(FramesTest, PingsClimbToTheRootInParentCoordinates) {
  BrixWindow w;
  auto* root = new PingRecorder<TableauFrame>();
  auto* mid = new PingRecorder<EditableSingleParentFrame>();
  auto* leaf = new Probe();
  mid->SetChild(leaf);
  root->AddChild(mid, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  // Pings of frames with no window are dropped, so the root must be attached for its children's
  // pings to be delivered.
  root->SetWindow(&w);
  root->UpdateSize(200, 200);
  root->SetPosition(0, 0, 0, 0, 199, 199);
  mid->SetPosition(20, 20, 0, 0, 199, 199);
  leaf->UpdateSize(10, 8);
  leaf->SetPosition(30, 40, 0, 0, 199, 199);

  // The leaf is 10 x 8, so 0 to 1 covers (0, 0) - (9, 7); mid at (20, 20) sees it shifted by the
  // leaf's offset (10, 20), and root at (0, 0) adds mid's offset for (30, 40) - (39, 47).
  leaf->NewRelativePing(0, 0, 1, 1, true);  // (0, 0) - (9, 7) in the leaf
  EXPECT_EQ(1, GetNumQueuedPings());
  ProcessPings(&w);
  EXPECT_EQ(0, GetNumQueuedPings());
  ASSERT_EQ(1u, mid->pings.size());
  EXPECT_EQ(leaf, mid->pings[0].child);
  EXPECT_EQ(10, mid->pings[0].x1);
  EXPECT_EQ(20, mid->pings[0].y1);
  EXPECT_EQ(19, mid->pings[0].x2);
  EXPECT_EQ(27, mid->pings[0].y2);
  EXPECT_TRUE(mid->pings[0].center);
  ASSERT_EQ(1u, root->pings.size());
  EXPECT_EQ(mid, root->pings[0].child);
  EXPECT_EQ(30, root->pings[0].x1);
  EXPECT_EQ(40, root->pings[0].y1);
  EXPECT_EQ(39, root->pings[0].x2);
  EXPECT_EQ(47, root->pings[0].y2);

  // A ping on the parentless root goes nowhere.
  root->NewAbsolutePing(0, 0, 5, 5, false);
  ProcessPings(&w);
  EXPECT_EQ(1u, root->pings.size());
  EXPECT_EQ(0, GetNumQueuedPings());

  root->SetWindow(nullptr);
  delete root;
}

TEST_F(FramesTest, PingsOfDestroyedWindowlessOrForeignFramesAreNotHandled) {
  BrixWindow w, other;
  auto* root = new PingRecorder<TableauFrame>();
  ListId id = root->AddChild(new Probe(), 0.5f, 0.5f, 0.5f, 0.5f, 0);
  root->SetWindow(&w);
  root->GetChild(id)->NewAbsolutePing(0, 0, 1, 1, false);
  EXPECT_EQ(1, GetNumQueuedPings());
  // Destroying a frame removes its queued ping at once, before any ProcessPings call.
  root->RemoveChild(id);  // destroys the frame: its ping is dropped
  EXPECT_EQ(0, GetNumQueuedPings());
  ProcessPings(&w);
  EXPECT_TRUE(root->pings.empty());

  // Frames in no window: dropped unhandled. Frames of another window: left queued.
  auto* loose_parent = new PingRecorder<MultiParentFrame>();
  auto* loose = new Probe();
  loose_parent->AddChild(loose);
  loose->NewAbsolutePing(0, 0, 1, 1, false);
  auto* foreign_root = new PingRecorder<TableauFrame>();
  ListId fid = foreign_root->AddChild(new Probe(), 0.5f, 0.5f, 0.5f, 0.5f, 0);
  foreign_root->SetWindow(&other);
  foreign_root->GetChild(fid)->NewAbsolutePing(0, 0, 1, 1, false);
  EXPECT_EQ(2, GetNumQueuedPings());
  // Processing for w drops the windowless ping but leaves the ping of other's frame queued for its
  // own window.
  ProcessPings(&w);
  EXPECT_TRUE(loose_parent->pings.empty());
  EXPECT_TRUE(foreign_root->pings.empty());
  EXPECT_EQ(1, GetNumQueuedPings());
  ProcessPings(&other);
  EXPECT_EQ(1u, foreign_root->pings.size());
  EXPECT_EQ(0, GetNumQueuedPings());

  delete loose_parent;
  foreign_root->SetWindow(nullptr);
  delete foreign_root;
  root->SetWindow(nullptr);
  delete root;
}

TEST_F(FramesTest, RelativePingUsesTheCurrentSize) {
  Probe p;
  p.UpdateSize(101, 51);
  // The results fit fraction times (size - 1), truncated: 0.25 * 50 = 12.5 gives 12, and 1.0 * 50
  // gives 50, the last row.
  RelativePing ping(&p, 0.5f, 0.25f, 0.5f, 1.0f, false);
  int x1, y1, x2, y2;
  ping.GetCoords(&x1, &y1, &x2, &y2);
  EXPECT_EQ(50, x1);
  EXPECT_EQ(12, y1);
  EXPECT_EQ(50, x2);
  EXPECT_EQ(50, y2);
}

TEST_F(FramesTest, ContextStringDescribesTheTree) {
  MultiParentFrame m;
  auto* grandchild = new Probe(nullptr, "", 4, 3);
  m.AddChild(new EditableSingleParentFrame(grandchild));
  m.AddChild(new Probe());
  m.UpdateSize(10, 10);
  m.SetPosition(1, 2, 0, 0, 100, 100);
  // Called on the root with the first flag set, the string lists the subtree, each nesting level
  // adding a '|' before '+'; Probe prints as BrixFrame, and the grandchild's fixed 4 x 3 at (1, 2)
  // gives (1, 2) - (4, 4).
  EXPECT_EQ(
      "MultiParentFrame: (1, 2) - (10, 11)\n"
      "+EditableSingleParentFrame: (1, 2) - (4, 4)\n"
      "|+BrixFrame: (1, 2) - (4, 4)\n"
      "+BrixFrame: (1, 2) - (10, 11)\n",
      m.GetContextString(true, false, ""));
  // Called on the grandchild with only the second flag set, it lists the chain from the root down
  // to that frame, without prefixes or siblings.
  EXPECT_EQ(
      "MultiParentFrame: (1, 2) - (10, 11)\n"
      "EditableSingleParentFrame: (1, 2) - (4, 4)\n"
      "BrixFrame: (1, 2) - (4, 4)\n",
      grandchild->GetContextString(false, true, ""));
}

}  // namespace
