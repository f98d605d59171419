// Layout frames on frame trees without an OS window: padding, minimum / maximum / exact /
// recommended sizes, tables, rows, columns and scrolling views.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/BrixFrameBase.h"
#include "Brix/BrixFrameWidgets.h"
#include "Brix/BrixWindow.h"

namespace {

// A leaf of a fixed size (or the recommended size on an axis given as -1) that records the
// recommendations it gets and counts the leaves alive.
struct Leaf : BrixFrame {
  explicit Leaf(int w = -1, int h = -1) : w_(w), h_(h) { alive++; }
  ~Leaf() override { alive--; }
  void Render() const override {}
  void RecomputeSize(int rw, int rh) override {
    recs.push_back({rw, rh});
    width_ = w_ >= 0 ? w_ : rw;
    height_ = h_ >= 0 ? h_ : rh;
  }
  void Resize(int w, int h) {
    w_ = w;
    h_ = h;
    DirtySize();
  }
  std::pair<int, int> LastRec() const { return recs.empty() ? std::make_pair(-1, -1) : recs.back(); }
  int w_, h_;
  std::vector<std::pair<int, int>> recs;
  static int alive;
};
int Leaf::alive = 0;

// Records the pings that reach it, then passes them on as usual.
struct PingRecorder : SingleParentFrame {
  using SingleParentFrame::SingleParentFrame;
  struct Rec {
    int x1, y1, x2, y2;
  };
  void OnChildPing(BrixFrame* child, int x1, int y1, int x2, int y2, bool center) override {
    pings.push_back({x1, y1, x2, y2});
    SingleParentFrame::OnChildPing(child, x1, y1, x2, y2, center);
  }
  std::vector<Rec> pings;
};

// Lays a detached tree out as the window would: size with the recommendation, then place at
// (x, y) with a clip rectangle that clips nothing.
void Layout(BrixFrame* f, int rw, int rh, int x = 0, int y = 0) {
  f->UpdateSize(rw, rh);
  f->SetPosition(x, y, -100000, -100000, 100000, 100000);
}

class LayoutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetFatalErrorHandler([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); }, false);
    CreateDefaultSliderAndButtonViews();
  }
  static void TearDownTestSuite() { FreeDefaultSliderAndButtonViews(); }
};

TEST_F(LayoutTest, EveryFrameNamesItsClass) {
  std::vector<std::pair<BrixFrame*, std::string>> frames = {
      {new PaddedFrame(nullptr, 1, 1, 1, 1), "PaddedFrame"},
      {new ScalingPaddedFrame(nullptr, 0, 0, 0, 0), "ScalingPaddedFrame"},
      {new MinWidthFrame(nullptr, 0, 0), "MinWidthFrame"},
      {new MinHeightFrame(nullptr, 0, 0), "MinHeightFrame"},
      {new MinSizeFrame(nullptr, 0, 0, 0, 0), "MinSizeFrame"},
      {new MaxWidthFrame(nullptr, kSizeRecommended), "MaxWidthFrame"},
      {new MaxHeightFrame(nullptr, kSizeRecommended), "MaxHeightFrame"},
      {new MaxSizeFrame(nullptr, kSizeRecommended, kSizeRecommended), "MaxSizeFrame"},
      {new ExactWidthFrame(nullptr, kSizeRecommended), "ExactWidthFrame"},
      {new ExactHeightFrame(nullptr, kSizeRecommended), "ExactHeightFrame"},
      {new RecWidthFrame(nullptr, 0.5f), "RecWidthFrame"},
      {new RecHeightFrame(nullptr, 0.5f), "RecHeightFrame"},
      {new RecSizeFrame(nullptr, 0.5f, 0.5f), "RecSizeFrame"},
      {new TableFrame(2, 2, 0, 0), "TableFrame"},
      {new RowFrame({new Leaf()}), "RowFrame"},
      {new ColFrame({new Leaf()}), "ColFrame"},
      {new ScrollingFrame(new Leaf()), "ScrollingFrame"},
      {new UnfocusableScrollingFrame(new Leaf()), "UnfocusableScrollingFrame"},
  };
  for (auto& f : frames) {
    EXPECT_EQ(f.second, f.first->GetType());
    delete f.first;
  }
  EXPECT_EQ(0, Leaf::alive);
}

// ----- Padding and minimum sizes -----

// A container whose paddings exceed its recommendation by one pixel recommends (-1, -1); a
// new or dirtied child must still be laid out, not taken for one already recommended that.
TEST_F(LayoutTest, ARecommendationOfMinusOneReachesADirtyFrame) {
  Leaf leaf;
  leaf.UpdateSize(-1, -1);
  ASSERT_EQ(1u, leaf.recs.size());
  EXPECT_EQ(std::make_pair(1, 1), leaf.LastRec());
  leaf.UpdateSize(-1, -1);
  EXPECT_EQ(1u, leaf.recs.size());  // remembered like any other recommendation
  leaf.DirtySize();
  leaf.UpdateSize(-1, -1);
  EXPECT_EQ(2u, leaf.recs.size());
}


TEST_F(LayoutTest, PaddedFrameRecommendsTheRestAndPlacesTheChildInside) {
  struct Case {
    int left, top, right, bottom;
    int leaf_w, leaf_h;  // -1: takes the recommendation
    int rw, rh;
    int child_rw, child_rh;  // what reaches the child's RecomputeSize
    int w, h;
  };
  const Case cases[] = {
      {2, 3, 4, 5, -1, -1, 100, 50, 94, 42, 100, 50},
      {2, 3, 4, 5, 10, 10, 100, 50, 94, 42, 16, 18},
      {0, 0, 0, 0, 7, 9, 100, 50, 100, 50, 7, 9},
      // Paddings larger than the recommendation: the child is recommended a negative size,
      // which reaches it as 1.
      {30, 30, 30, 30, -1, -1, 50, 50, 1, 1, 61, 61},
      {1, 1, 1, 1, -1, -1, 0, -8, 1, 1, 3, 3},
  };
  for (const Case& k : cases) {
    Leaf* leaf = new Leaf(k.leaf_w, k.leaf_h);
    PaddedFrame p(leaf, k.left, k.top, k.right, k.bottom);
    Layout(&p, k.rw, k.rh, 10, 20);
    EXPECT_EQ(std::make_pair(k.child_rw, k.child_rh), leaf->LastRec()) << k.rw << "x" << k.rh;
    EXPECT_EQ(k.w, p.GetWidth());
    EXPECT_EQ(k.h, p.GetHeight());
    EXPECT_EQ(10 + k.left, leaf->GetX());
    EXPECT_EQ(20 + k.top, leaf->GetY());
  }
  PaddedFrame empty(nullptr, 5, 5, 5, 5);
  Layout(&empty, 40, 30);
  EXPECT_EQ(40, empty.GetWidth());
  EXPECT_EQ(30, empty.GetHeight());
}

TEST_F(LayoutTest, PaddingShiftLeavesTheSizeCleanAndAResizeDirtiesIt) {
  Leaf* leaf = new Leaf(-1, -1);
  PaddedFrame p(leaf, 2, 0, 2, 0);
  Layout(&p, 100, 50);
  ASSERT_EQ(1u, leaf->recs.size());
  EXPECT_EQ(2, leaf->GetX());

  p.SetPadding(1, 0, 3, 0);  // same total: only a shift
  Layout(&p, 100, 50);
  EXPECT_EQ(1u, leaf->recs.size());
  EXPECT_EQ(1, leaf->GetX());

  p.SetPadding(1, 0, 4, 0);  // one pixel more: a new layout
  Layout(&p, 100, 50);
  ASSERT_EQ(2u, leaf->recs.size());
  EXPECT_EQ(std::make_pair(95, 50), leaf->LastRec());
  p.SetPadding(1, 2, 4, 0);
  Layout(&p, 100, 50);
  EXPECT_EQ(3u, leaf->recs.size());
}

TEST_F(LayoutTest, MinimumSizesJustifyASmallerChild) {
  struct Case {
    float min_w, min_h, hj, vj;
    int leaf_w, leaf_h, rw, rh;
    int w, h, child_x, child_y;
  };
  const float R = kSizeRecommended;
  const Case cases[] = {
      {R, 0, 0.5f, 0, 90, 20, 100, 50, 100, 20, 5, 0},  // 10 narrower, centred: 5 in
      {R, 0, 1, 0, 90, 20, 100, 50, 100, 20, 10, 0},
      {R, 0, 0, 0, 90, 20, 100, 50, 100, 20, 0, 0},
      {R, 0, 0.5f, 0, 130, 20, 100, 50, 130, 20, 0, 0},  // wider than the target: its own width
      {0, R, 0, 0.5f, 90, 20, 100, 50, 90, 50, 0, 15},
      {R, R, 0.25f, 1, 60, 20, 100, 50, 100, 50, 10, 30},
      {0, 0, 0.5f, 0.5f, 60, 20, 100, 50, 60, 20, 0, 0},  // no window: a fraction is 0 pixels
  };
  for (const Case& k : cases) {
    Leaf* leaf = new Leaf(k.leaf_w, k.leaf_h);
    MinSizeFrame m(leaf, k.min_w, k.min_h, k.hj, k.vj);
    Layout(&m, k.rw, k.rh, 100, 200);
    EXPECT_EQ(k.w, m.GetWidth()) << k.leaf_w << " " << k.hj;
    EXPECT_EQ(k.h, m.GetHeight()) << k.leaf_w << " " << k.hj;
    EXPECT_EQ(100 + k.child_x, leaf->GetX()) << k.leaf_w << " " << k.hj;
    EXPECT_EQ(200 + k.child_y, leaf->GetY()) << k.leaf_w << " " << k.hj;
    EXPECT_EQ(100, m.GetX());
  }
  // The one-axis forms leave the other axis to the child.
  Leaf* leaf = new Leaf(40, 20);
  MinWidthFrame mw(leaf, R, 0.5f);
  Layout(&mw, 100, 50);
  EXPECT_EQ(100, mw.GetWidth());
  EXPECT_EQ(20, mw.GetHeight());
  EXPECT_EQ(30, leaf->GetX());
}

// ----- Scrolling arithmetic -----

TEST_F(LayoutTest, ScrollToRegionMovesAsLittleAsPossible) {
  struct Case {
    int p, view, content, a1, a2;
    bool center;
    int expected;
  };
  const Case cases[] = {
      {0, 100, 100, 50, 60, false, 0},     // content fits
      {30, 100, 80, 50, 60, false, 0},
      {0, 100, 400, 150, 160, false, 61},  // below the view: bottom edge to the region's end
      {200, 100, 400, 150, 160, false, 150},  // above: top edge to its start
      {120, 100, 400, 150, 160, false, 120},  // already visible: no move
      {0, 100, 400, 150, 160, true, 105},   // centred
      {0, 100, 400, 0, 10, true, 0},        // centred near the start stays inside the content
      {0, 100, 400, 390, 399, true, 300},   // ... and near the end
      {0, 100, 400, 100, 299, false, 100},  // larger than the view, view before it: its start
      {150, 100, 400, 100, 299, false, 150},  // view inside it: stays
      {250, 100, 400, 100, 299, false, 200},  // view past its end: back to its end
      {50, 100, 400, 10, 300, false, 50},
      {50, 100, 400, -20, -5, false, 0},     // a region before the content
  };
  for (const Case& k : cases)
    EXPECT_EQ(k.expected, ScrollAxisToRegion(k.p, k.view, k.content, k.a1, k.a2, k.center))
        << k.p << " " << k.a1 << "-" << k.a2 << " " << k.center;
}

TEST_F(LayoutTest, ScrollPositionsRescaleWithTheView) {
  struct Case {
    int p, old_view, old_content, view, content, expected;
  };
  const Case cases[] = {
      {150, 100, 400, 200, 400, 100},  // 150 x 200 / 300
      {150, 100, 400, 100, 400, 150},  // same view: kept
      {150, 100, 400, 100, 800, 150},
      {150, 100, 400, 100, 200, 100},  // same view over shrunk content: kept inside it
      {50, 400, 300, 200, 600, 0},     // the old view showed everything
      {300, 100, 400, 50, 1000, 950},
      {300, 100, 400, 500, 400, 0},    // now it all fits
  };
  for (const Case& k : cases)
    EXPECT_EQ(k.expected, RescaleScrollPosition(k.p, k.old_view, k.old_content, k.view, k.content))
        << k.p << " " << k.old_view << "/" << k.old_content << " -> " << k.view << "/" << k.content;
}

// ----- Maximum and exact sizes -----

TEST_F(LayoutTest, MaxSizeFrameTakesSmallContentWholeAndNeverScrollsIt) {
  Leaf* leaf = new Leaf(40, 30);
  MaxSizeFrame m(leaf, kSizeRecommended, kSizeRecommended);
  Layout(&m, 100, 100, 5, 5);
  EXPECT_EQ(40, m.GetWidth());
  EXPECT_EQ(30, m.GetHeight());
  m.ScrollToRegion(30, 20, 39, 29, true);
  EXPECT_EQ(0, m.GetScrollX());
  EXPECT_EQ(0, m.GetScrollY());
  EXPECT_EQ(5, leaf->GetX());
}

TEST_F(LayoutTest, MaxSizeFrameClipsAndScrollsLargeContent) {
  Leaf* leaf = new Leaf(400, 60);
  MaxSizeFrame m(leaf, kSizeRecommended, kSizeUnlimited);
  Layout(&m, 100, 50, 10, 20);
  EXPECT_EQ(std::make_pair(100, 50), leaf->LastRec());  // laid out with the full recommendation
  EXPECT_EQ(100, m.GetWidth());
  EXPECT_EQ(60, m.GetHeight());  // unlimited height
  // Only the width is limited: clipped to its columns, the given clip above and below.
  BrixFrame* clipped = m.GetChild();
  EXPECT_EQ(10, clipped->GetClipX1());
  EXPECT_EQ(109, clipped->GetClipX2());
  EXPECT_EQ(-100000, clipped->GetClipY1());

  m.ScrollToRegion(250, 0, 269, 0, false);
  EXPECT_EQ(170, m.GetScrollX());
  EXPECT_EQ(10 - 170, leaf->GetX());

  // A request waits for the next placement and is taken in fractions of the content.
  m.RequestScroll(0, 0, 0.1f, 0, false);
  EXPECT_EQ(170, m.GetScrollX());
  m.SetPosition(10, 20, -100000, -100000, 100000, 100000);
  EXPECT_EQ(0, m.GetScrollX());
  EXPECT_EQ(10, leaf->GetX());

  // A wider view rescales the position.
  m.ScrollToRegion(350, 0, 399, 0, false);
  EXPECT_EQ(300, m.GetScrollX());
  Layout(&m, 200, 50, 10, 20);
  EXPECT_EQ(200, m.GetScrollX());

  MaxSizeFrame empty(nullptr, kSizeRecommended, kSizeRecommended);
  Layout(&empty, 50, 50);
  EXPECT_EQ(0, empty.GetWidth());
  EXPECT_EQ(0, empty.GetHeight());
}

TEST_F(LayoutTest, ExactFramesTakeExactlyTheRecommendation) {
  // Narrower content is widened (left-aligned), wider content is clipped.
  for (int leaf_w : {30, 100, 250}) {
    Leaf* leaf = new Leaf(leaf_w, 10);
    ExactWidthFrame e(leaf, kSizeRecommended);
    Layout(&e, 100, 40);
    EXPECT_EQ(100, e.GetWidth()) << leaf_w;
    EXPECT_EQ(10, e.GetHeight()) << leaf_w;
    EXPECT_EQ(0, leaf->GetX());
    e.ScrollToRegion(240, 249, false);
    EXPECT_EQ(leaf_w > 100 ? -150 : 0, leaf->GetX()) << leaf_w;
  }
  Leaf* leaf = new Leaf(10, 300);
  ExactHeightFrame e(leaf, kSizeRecommended);
  Layout(&e, 40, 100);
  EXPECT_EQ(10, e.GetWidth());
  EXPECT_EQ(100, e.GetHeight());
  e.ScrollToRegion(290, 299, false);
  EXPECT_EQ(-200, leaf->GetY());
}

TEST_F(LayoutTest, RecommendedSizeFramesOutsideAWindowRecommendAtLeastOnePixel) {
  Leaf* a = new Leaf();
  RecWidthFrame w(a, 0.5f);
  Layout(&w, 80, 60);
  EXPECT_EQ(std::make_pair(1, 60), a->LastRec());  // 0.5 of no window, clamped; height passed on
  Leaf* b = new Leaf();
  RecHeightFrame h(b, 0.5f);
  Layout(&h, 80, 60);
  EXPECT_EQ(std::make_pair(80, 1), b->LastRec());
  RecSizeFrame s(nullptr, 0.5f, 0.5f);
  Layout(&s, 80, 60);
  EXPECT_EQ(0, s.GetWidth());
}

// ----- Tables -----

TEST_F(LayoutTest, ThreeEqualColumnsOfAHundredPixelsGet33And33And34) {
  TableFrame t(3, 1, 0, 0);
  Leaf* leaves[3];
  for (int c = 0; c < 3; c++) t.SetCell(c, 0, leaves[c] = new Leaf(-1, 10));
  Layout(&t, 100, 10, 5, 7);
  EXPECT_EQ(std::make_pair(33, 10), leaves[0]->LastRec());
  EXPECT_EQ(std::make_pair(33, 10), leaves[1]->LastRec());
  EXPECT_EQ(std::make_pair(34, 10), leaves[2]->LastRec());
  EXPECT_EQ(100, t.GetWidth());
  EXPECT_EQ(10, t.GetHeight());
  EXPECT_EQ(5, leaves[0]->GetX());
  EXPECT_EQ(38, leaves[1]->GetX());
  EXPECT_EQ(71, leaves[2]->GetX());
  EXPECT_EQ(7, leaves[2]->GetY());
}

TEST_F(LayoutTest, TableRecommendationsFollowTheCellKinds) {
  struct Case {
    const char* name;
    int columns;
    std::vector<CellSize> kinds;  // of the cells of row 0, one per column
    std::vector<int> leaf_widths;
    int rw;
    std::vector<int> recs;       // width recommendations the leaves saw last
    std::vector<int> col_sizes;
    int width;
  };
  const CellSize D(CellSize::Default), F(CellSize::Fill), G(CellSize::GreedyFill);
  const Case cases[] = {
      {"fractions", 2, {CellSize(CellSize::Fraction, 0.25f), CellSize(CellSize::Fraction, 0.75f)}, {-1, -1}, 200,
       {50, 150}, {50, 150}, 200},
      {"fill takes the rest", 3, {D, F, D}, {20, -1, 30}, 150, {50, 100, 50}, {20, 100, 30}, 150},
      // Asked first for everything, then again for what the others left; a column never
      // shrinks within one layout.
      {"greedy fill is asked again at the end", 2, {G, D}, {-1, 10}, 100, {90, 50}, {100, 10}, 110},
      {"content wider than its share widens the table", 2, {D, D}, {80, 80}, 100, {50, 50}, {80, 80}, 160},
      {"negative recommendation", 2, {D, F}, {-1, -1}, -10, {1, 1}, {1, 1}, 2},
  };
  for (const Case& k : cases) {
    TableFrame t(k.columns, 1, 0, 0);
    std::vector<Leaf*> leaves;
    for (int c = 0; c < k.columns; c++) {
      leaves.push_back(new Leaf(k.leaf_widths[c], 10));
      t.SetCell(c, 0, leaves.back(), k.kinds[c]);
    }
    Layout(&t, k.rw, 10);
    for (int c = 0; c < k.columns; c++) {
      EXPECT_EQ(k.recs[c], leaves[c]->LastRec().first) << k.name << " column " << c;
      EXPECT_EQ(k.col_sizes[c], t.GetColumnSize(c)) << k.name << " column " << c;
    }
    EXPECT_EQ(k.width, t.GetWidth()) << k.name;
  }
}

TEST_F(LayoutTest, FillAndMatchCellsTakeTheSizeOthersGaveTheirLine) {
  // Column 0 holds a 70-pixel cell, column 1 a 30-pixel one: the width is used up, so the
  // Fill cell below in column 1 is recommended its column's 30 pixels.
  TableFrame t(2, 2, 0, 0);
  t.SetCell(0, 0, new Leaf(70, 10));
  t.SetCell(1, 0, new Leaf(30, 10));
  Leaf* fill = new Leaf(-1, 10);
  t.SetCell(1, 1, fill, CellSize(CellSize::Fill));
  Leaf* match = new Leaf(-1, -1);
  t.SetCell(0, 1, match, CellSize(CellSize::Match), CellSize(CellSize::Match));
  Layout(&t, 100, 100);
  EXPECT_EQ(30, fill->LastRec().first);
  // Match is handled after Fill: the row is 10 high by then.
  EXPECT_EQ(std::make_pair(70, 10), match->LastRec());
  EXPECT_EQ(100, t.GetWidth());
  EXPECT_EQ(20, t.GetHeight());
  EXPECT_EQ(10, t.GetRowPosition(1));
}

TEST_F(LayoutTest, CellsAreJustifiedInsideTheirLines) {
  // Columns 60 and 20 wide, rows 40 and 10 high.
  TableFrame t(2, 2, 0.5f, 1);
  t.SetCell(0, 0, new Leaf(60, 40));
  Leaf* small = new Leaf(20, 10);
  t.SetCell(1, 0, small);
  Leaf* left = new Leaf(10, 10);
  t.SetCell(0, 1, left, CellSize(), CellSize(), 0, 0);
  Leaf* centred = new Leaf(8, 4);
  t.SetCell(1, 1, centred);  // the table's justification
  Layout(&t, 200, 100, 3, 5);
  EXPECT_EQ(3 + 60, small->GetX());
  EXPECT_EQ(5 + 30, small->GetY());
  EXPECT_EQ(3 + 0, left->GetX());
  EXPECT_EQ(5 + 40, left->GetY());
  EXPECT_EQ(3 + 60 + 6, centred->GetX());
  EXPECT_EQ(5 + 40 + 6, centred->GetY());
  EXPECT_EQ(80, t.GetWidth());
  EXPECT_EQ(50, t.GetHeight());
}

TEST_F(LayoutTest, EmptyTablesHaveNoSize) {
  for (int columns : {0, 3}) {
    TableFrame t(columns, columns ? 2 : 0, 0, 0);
    Layout(&t, 100, 100);
    EXPECT_EQ(0, t.GetWidth());
    EXPECT_EQ(0, t.GetHeight());
  }
  TableFrame t(2, 2, 0, 0);
  t.SetCell(1, 1, new Leaf(5, 5));
  t.Resize(0, 0);
  Layout(&t, 100, 100);
  EXPECT_EQ(0, t.GetWidth());
  EXPECT_EQ(0, t.GetNumChildren());
  EXPECT_EQ(0, Leaf::alive);
}

TEST_F(LayoutTest, TableEditsKeepOwnershipAndShiftCells) {
  TableFrame t(2, 2, 0, 0);
  Leaf* cells[2][2];
  for (int r = 0; r < 2; r++)
    for (int c = 0; c < 2; c++) t.SetCell(c, r, cells[c][r] = new Leaf(10 * (c + 1), 10 * (r + 1)));
  EXPECT_EQ(4, Leaf::alive);

  t.SetCell(0, 0, cells[0][0] = new Leaf(5, 5));  // replaces and deletes
  EXPECT_EQ(4, Leaf::alive);
  t.SetCell(0, 0, cells[0][0], CellSize(CellSize::Fill));  // the same frame, new sizing: kept
  EXPECT_EQ(4, Leaf::alive);
  EXPECT_EQ(cells[0][0], t.GetCell(0, 0));
  EXPECT_EQ(&t, cells[0][0]->GetParent());

  std::unique_ptr<BrixFrame> taken(t.RemoveCell(1, 0));
  EXPECT_EQ(cells[1][0], taken.get());
  EXPECT_EQ(nullptr, taken->GetParent());
  EXPECT_EQ(nullptr, t.GetCell(1, 0));
  EXPECT_EQ(nullptr, t.RemoveCell(1, 0));
  taken.reset();
  EXPECT_EQ(3, Leaf::alive);

  t.InsertRow(0);
  EXPECT_EQ(3, t.GetNumRows());
  EXPECT_EQ(nullptr, t.GetCell(0, 0));
  EXPECT_EQ(cells[0][0], t.GetCell(0, 1));
  EXPECT_EQ(cells[1][1], t.GetCell(1, 2));

  t.InsertColumn(1);
  EXPECT_EQ(3, t.GetNumColumns());
  EXPECT_EQ(cells[1][1], t.GetCell(2, 2));
  EXPECT_EQ(nullptr, t.GetCell(1, 2));

  t.DeleteColumn(0);  // deletes cells[0][0] and cells[0][1]
  EXPECT_EQ(1, Leaf::alive);
  EXPECT_EQ(cells[1][1], t.GetCell(1, 2));

  t.DeleteRow(0);
  EXPECT_EQ(cells[1][1], t.GetCell(1, 1));
  Layout(&t, 100, 100);
  EXPECT_EQ(cells[1][1]->GetWidth(), t.GetColumnSize(1));

  t.Resize(1, 1);  // the last cell no longer fits
  EXPECT_EQ(0, Leaf::alive);
  EXPECT_EQ(0, t.GetNumChildren());
}

TEST_F(LayoutTest, TableOutOfRangeCellIsFatal) {
  TableFrame t(2, 2, 0, 0);
  EXPECT_EXIT(t.SetCell(2, 0, nullptr), ::testing::ExitedWithCode(255),
              "column >= 0 && column < columns_ && row >= 0 && row < rows_");
}

TEST_F(LayoutTest, RowsAndColumnsLayOutInOneLine) {
  Leaf* a = new Leaf(10, 10);
  Leaf* b = new Leaf(-1, 20);
  RowFrame row({a, b}, {CellSize(), CellSize(CellSize::Fill)}, 0, 0.5f);
  Layout(&row, 100, 30);
  EXPECT_EQ(std::make_pair(50, 30), a->LastRec());
  EXPECT_EQ(std::make_pair(90, 30), b->LastRec());  // what the first cell left
  EXPECT_EQ(100, row.GetWidth());
  EXPECT_EQ(20, row.GetHeight());
  EXPECT_EQ(5, a->GetY());
  EXPECT_EQ(10, b->GetX());

  Leaf* c = new Leaf(10, 10);
  Leaf* d = new Leaf(10, 10);
  ColFrame col({c, d}, {}, 0, 0);
  Layout(&col, 30, 100);
  EXPECT_EQ(std::make_pair(30, 50), c->LastRec());
  EXPECT_EQ(20, col.GetHeight());
  EXPECT_EQ(10, d->GetY());
}

// ----- Scrolling frames -----

// The default slider outside a window: 9 pixels thick.
const int kSlider = 9;

TEST_F(LayoutTest, ScrollingFrameGainsSlidersOnlyWhenTheContentDoesNotFit) {
  struct Case {
    const char* name;
    int content_w, content_h, rw, rh;
    bool horz, vert;
    int w, h, view_w, view_h;
  };
  const Case cases[] = {
      {"fits", 50, 50, 100, 100, false, false, 50, 50, 50, 50},
      {"exactly fits", 100, 100, 100, 100, false, false, 100, 100, 100, 100},
      {"wider only", 105, 80, 100, 100, true, false, 100, 80 + kSlider, 100, 80},
      // The horizontal slider takes room below, which makes the content too high as well.
      {"slightly wider", 105, 95, 100, 100, true, true, 100, 100, 100 - kSlider, 100 - kSlider},
      {"higher only", 60, 300, 100, 100, false, true, 60 + kSlider, 100, 60, 100},
      {"much larger", 1000, 1000, 100, 100, true, true, 100, 100, 100 - kSlider, 100 - kSlider},
      {"window far smaller than the content", 1000, 1000, 3, 0, true, true, kSlider * 2, kSlider * 2, 0, 0},
  };
  for (const Case& k : cases) {
    UnfocusableScrollingFrame s(new Leaf(k.content_w, k.content_h));
    Layout(&s, k.rw, k.rh);
    EXPECT_EQ(k.horz, s.GetHorizontalSlider() != nullptr) << k.name;
    EXPECT_EQ(k.vert, s.GetVerticalSlider() != nullptr) << k.name;
    EXPECT_EQ(k.view_w, s.GetViewWidth()) << k.name;
    EXPECT_EQ(k.view_h, s.GetViewHeight()) << k.name;
    if (k.rw >= kSlider * 2) {
      EXPECT_EQ(k.w, s.GetWidth()) << k.name;
      EXPECT_EQ(k.h, s.GetHeight()) << k.name;
    }
    EXPECT_EQ(1 + k.horz + k.vert, s.GetNumChildren()) << k.name;
    if (SliderFrame* h = s.GetHorizontalSlider()) {
      EXPECT_EQ(k.content_w, h->GetTotalSize()) << k.name;
      EXPECT_EQ(k.view_w, h->GetTabSize()) << k.name;
      EXPECT_EQ(k.view_h, h->GetY()) << k.name;
    }
    if (SliderFrame* v = s.GetVerticalSlider()) {
      EXPECT_EQ(k.content_h, v->GetTotalSize()) << k.name;
      EXPECT_EQ(k.view_h, v->GetTabSize()) << k.name;
      EXPECT_EQ(k.view_w, v->GetX()) << k.name;
    }
  }
}

TEST_F(LayoutTest, ScrollingFrameKeepsItsSlidersWhileNeededAndDropsThemAfter) {
  Leaf* content = new Leaf(300, 300);
  UnfocusableScrollingFrame s(content);
  Layout(&s, 100, 100, 10, 10);
  SliderFrame* v = s.GetVerticalSlider();
  ASSERT_NE(nullptr, v);
  s.ScrollToRegion(0, 250, 0, 299, false);
  EXPECT_EQ(300 - 91, s.GetScrollY());
  EXPECT_EQ(10 - (300 - 91), content->GetY());
  // The clipped view is the view's rectangle.
  EXPECT_EQ(10 + 90, s.GetChild(s.GetFirstChildId())->GetClipY2());

  content->Resize(300, 400);  // the same slider, position carried over (view unchanged)
  Layout(&s, 100, 100, 10, 10);
  EXPECT_EQ(v, s.GetVerticalSlider());
  EXPECT_EQ(300 - 91, s.GetScrollY());
  EXPECT_EQ(400, v->GetTotalSize());

  content->Resize(50, 50);  // fits now: both sliders go
  Layout(&s, 100, 100, 10, 10);
  EXPECT_EQ(nullptr, s.GetVerticalSlider());
  EXPECT_EQ(nullptr, s.GetHorizontalSlider());
  EXPECT_EQ(1, s.GetNumChildren());
  EXPECT_EQ(0, s.GetScrollY());
  EXPECT_EQ(10, content->GetY());
}

TEST_F(LayoutTest, ScrollingFrameRequestsAndStepsAreClampedBySliders) {
  Leaf* content = new Leaf(80, 1000);
  ScrollingFrame s(content);
  Layout(&s, 100, 200);
  UnfocusableScrollingFrame* inner = s.GetInner();
  ASSERT_EQ(200, inner->GetViewHeight());
  s.RequestScroll(0, 0.5f, 0, 0.55f, true);
  EXPECT_EQ(0, inner->GetScrollY());
  Layout(&s, 100, 200);  // same recommendation: only placed again
  EXPECT_EQ((500 + 550 - 200) / 2, inner->GetScrollY());
  EXPECT_EQ(-425, content->GetY());

  s.ScrollToRegion(0, 0, 0, 0, false);
  s.StepDown();
  EXPECT_EQ(20, inner->GetScrollY());  // (200 + 9) / 10
  s.PageDown();
  EXPECT_EQ(20 + 180, inner->GetScrollY());  // (9 x 200 + 9) / 10
  EXPECT_EQ(-200, content->GetY());
  for (int i = 0; i < 10; i++) s.PageDown();
  EXPECT_EQ(800, inner->GetScrollY());
  s.StepUp();
  EXPECT_EQ(780, inner->GetScrollY());
  s.StepLeft();  // no horizontal slider: nothing moves
  EXPECT_EQ(0, inner->GetScrollX());
  EXPECT_EQ(ScrollingFrame::Page(7), 7);
  EXPECT_EQ(ScrollingFrame::Step(1), 1);
}

// ----- Pings -----

class PingTest : public LayoutTest {
 protected:
  void SetUp() override {
    while (GetNumQueuedPings()) ProcessPings(nullptr);
  }
};

TEST_F(PingTest, APingScrollsTheMaxSizeFrameAndClimbsWithTheMovedRegion) {
  BrixWindow w;
  std::vector<BrixFrame*> items;
  Leaf* target = nullptr;
  for (int i = 0; i < 10; i++) {
    items.push_back(new Leaf(50, 40));
    target = static_cast<Leaf*>(items.back());
  }
  MaxSizeFrame* max = new MaxSizeFrame(new ColFrame(items, {}, 0, 0), kSizeRecommended, kSizeRecommended);
  PingRecorder* outer = new PingRecorder(max);
  w.AddFrame(outer, 0, 0, 0, 0, 0);
  Layout(w.GetRoot(), 100, 100);
  EXPECT_EQ(100, max->GetHeight());
  EXPECT_EQ(360, target->GetY());

  target->NewRelativePing(0, 0, 1, 1, false);
  ProcessPings(&w);
  EXPECT_EQ(300, max->GetScrollY());  // the last item's bottom at the view's bottom
  EXPECT_EQ(60, target->GetY());
  ASSERT_EQ(1u, outer->pings.size());
  // The outer frame sees the region where it now is.
  EXPECT_EQ(60, outer->pings[0].y1);
  EXPECT_EQ(99, outer->pings[0].y2);
  EXPECT_EQ(0, GetNumQueuedPings());
}

TEST_F(PingTest, APingScrollsTheScrollingFrameAndASlidersPingPassesUnchanged) {
  BrixWindow w;
  std::vector<BrixFrame*> items;
  for (int i = 0; i < 10; i++) items.push_back(new Leaf(50, 40));
  Leaf* target = static_cast<Leaf*>(items[7]);
  UnfocusableScrollingFrame* s = new UnfocusableScrollingFrame(new ColFrame(items, {}, 0, 0));
  PingRecorder* outer = new PingRecorder(s);
  w.AddFrame(outer, 0, 0, 0, 0, 0);
  Layout(w.GetRoot(), 100, 100);
  ASSERT_NE(nullptr, s->GetVerticalSlider());

  target->NewRelativePing(0, 0, 1, 1, false);
  ProcessPings(&w);
  EXPECT_EQ(319 - 100 + 1, s->GetScrollY());  // item 7 spans 280 ... 319
  EXPECT_EQ(60, target->GetY());
  ASSERT_EQ(1u, outer->pings.size());
  EXPECT_EQ(60, outer->pings[0].y1);

  s->GetVerticalSlider()->NewAbsolutePing(1, 2, 3, 4, false);
  ProcessPings(&w);
  ASSERT_EQ(2u, outer->pings.size());
  EXPECT_EQ(50 + 1, outer->pings[1].x1);  // the slider's place, nothing scrolled
  EXPECT_EQ(2, outer->pings[1].y1);
  EXPECT_EQ(220, s->GetScrollY());
}

}  // namespace
