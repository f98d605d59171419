/*
 * Tests for the performance bar. PerfScope objects open and close timed segments on a stack, and a
 * clock installed with SetPerfClock supplies the times. ComputePerfBarQuads turns finished
 * segments into quads in 0..1 screen space, plus a white marker at the 1/60 s line. Rendering the
 * bar, or ending a pass, discards collected segments and starts a new frame base. SetUp installs a
 * fake clock at 1000 and begins a frame; TearDown restores the default clock and hides the bar.
 */
#include <gtest/gtest.h>

#include <vector>

#include "perfbar.h"

namespace {

// The time in microseconds that FakeClock reports; tests advance it by hand.
int64_t gFakeNow = 0;
int64_t FakeClock() { return gFakeNow; }

class PerfbarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gFakeNow = 1000;
    SetPerfClock(FakeClock);
    BeginPerfFrame();
  }
  void TearDown() override {
    SetPerfClock(nullptr);
    Perfbar_Set(false);
  }
};

PerfSegment Segment(float start, float end, int depth) {
  PerfSegment s;
  s.start = start;
  s.end = end;
  s.red = 0.25f;
  s.green = 0.5f;
  s.blue = 0.75f;
  s.depth = depth;
  return s;
}

TEST_F(PerfbarTest, ColumnsStepLeftByDepth) {
  struct Case {
    int depth;
    float right, left;
  };
  // Each depth is a column 0.009 wide, stepping 0.01 left from 0.99: depth 1 spans 0.971 to 0.98.
  const Case cases[] = {{0, 0.99f, 0.981f}, {1, 0.98f, 0.971f}, {2, 0.97f, 0.961f}};
  for (const Case& c : cases) {
    std::vector<PerfQuad> quads;
    ComputePerfBarQuads({Segment(100, 200, c.depth)}, 100, &quads);
    ASSERT_EQ(2u, quads.size());
    const PerfQuad& q = quads[0];
    EXPECT_NEAR(c.right, q.x[0], 1e-6) << c.depth;
    EXPECT_NEAR(c.left, q.x[1], 1e-6) << c.depth;
    EXPECT_NEAR(c.left, q.x[2], 1e-6) << c.depth;
    EXPECT_NEAR(c.right, q.x[3], 1e-6) << c.depth;
    EXPECT_EQ(0.25f, q.red);
    EXPECT_EQ(0.5f, q.green);
    EXPECT_EQ(0.75f, q.blue);
    // The marker spans every used column up to the right edge.
    const PerfQuad& m = quads[1];
    // The marker's left edge moves 0.01 left per used column: depth 2 uses three columns, giving
    // 0.96.
    EXPECT_NEAR(0.99f - (c.depth + 1) * 0.01f, m.x[2], 1e-6);
    EXPECT_EQ(1.0f, m.x[0]);
  }
}

TEST_F(PerfbarTest, OneSixtiethOfASecondReachesTheMarker) {
  std::vector<PerfQuad> quads;
  ComputePerfBarQuads({Segment(5000, 5000 + 16667, 0), Segment(5000 + 8000, 5000 + 9000, 1)}, 5000,
                      &quads);
  ASSERT_EQ(3u, quads.size());
  EXPECT_FLOAT_EQ(0, quads[0].y[0]);
  EXPECT_FLOAT_EQ(0, quads[0].y[1]);
  // 16667 us reaches 6/7 of the height, about 0.857, so each microsecond is (6/7)/16666.67 ≈
  // 0.000051428575.
  EXPECT_NEAR(0.857f, quads[0].y[2], 0.0005);
  EXPECT_NEAR(0.857f, quads[0].y[3], 0.0005);
  EXPECT_NEAR(8000 * 0.000051428575f, quads[1].y[0], 1e-6);
  EXPECT_NEAR(9000 * 0.000051428575f, quads[1].y[2], 1e-6);
  const PerfQuad& m = quads[2];
  EXPECT_EQ(1.0f, m.red);
  EXPECT_EQ(1.0f, m.green);
  EXPECT_EQ(1.0f, m.blue);
  // The marker is a 0.009-high strip starting at 6/7.
  EXPECT_FLOAT_EQ(0.85714287f, m.y[0]);
  EXPECT_FLOAT_EQ(0.86614287f, m.y[1]);
  EXPECT_NEAR(0.97f, m.x[2], 1e-6);  // two columns used
}

TEST_F(PerfbarTest, MarkerAloneWithoutSegments) {
  // The output is pre-filled to show that old contents are replaced, not appended to.
  std::vector<PerfQuad> quads(5);  // stale content is replaced
  ComputePerfBarQuads({}, 0, &quads);
  ASSERT_EQ(1u, quads.size());
  const PerfQuad& m = quads[0];
  EXPECT_EQ(1.0f, m.x[0]);
  EXPECT_EQ(1.0f, m.x[1]);
  EXPECT_FLOAT_EQ(0.99f, m.x[2]);
  EXPECT_FLOAT_EQ(0.99f, m.x[3]);
}

TEST_F(PerfbarTest, ScopesRecordNestedSegmentsInClosingOrder) {
  // The frame base is the clock reading at BeginPerfFrame, here the 1000 set in SetUp.
  EXPECT_EQ(1000.0f, GetPerfFrameBase());
  {
    gFakeNow = 1100;
    PerfScope outer(0, 0, 0.5f);
    {
      gFakeNow = 1200;
      PerfScope inner(0.5f, 0, 0);
      EXPECT_EQ(2, GetNumOpenPerfSegments());
      gFakeNow = 1300;
    }
    gFakeNow = 1400;
  }
  EXPECT_EQ(0, GetNumOpenPerfSegments());
  const std::vector<PerfSegment>& done = GetFinishedPerfSegments();
  ASSERT_EQ(2u, done.size());
  // The inner scope closes first, so it is recorded first, at depth 1.
  EXPECT_EQ(1, done[0].depth);
  EXPECT_EQ(1200.0f, done[0].start);
  EXPECT_EQ(1300.0f, done[0].end);
  EXPECT_EQ(0.5f, done[0].red);
  EXPECT_EQ(0, done[1].depth);
  EXPECT_EQ(1100.0f, done[1].start);
  EXPECT_EQ(1400.0f, done[1].end);
  EXPECT_EQ(0.5f, done[1].blue);
}

TEST_F(PerfbarTest, HiddenBarStillCollectsAndDiscardsOnRender) {
  // No GL context exists here, so a hidden bar must not draw.
  Perfbar bar;
  EXPECT_FALSE(Perfbar_IsVisible());
  { PerfScope s(0, 0.5f, 0); }
  EXPECT_EQ(1u, GetFinishedPerfSegments().size());
  gFakeNow = 9000;
  // A hidden bar still discards the segments and takes the current time, 9000, as the new frame
  // base.
  bar.Render();
  EXPECT_TRUE(GetFinishedPerfSegments().empty());
  EXPECT_EQ(9000.0f, GetPerfFrameBase());
  EXPECT_EQ("BrixFrame", bar.GetType());
  Perfbar_Set(true);
  EXPECT_TRUE(Perfbar_IsVisible());
}

TEST_F(PerfbarTest, PassesThatDrawNothingLeaveNoSegmentsBehind) {
  Perfbar bar;
  // Segments recorded after a pass's Render wait for the next drawn pass. Passes that never draw
  // discard theirs, so nothing accumulates while the window is minimised.
  FinishPerfPass();  // ends the pass that SetUp began
  auto pass = [&](bool drawn) {
    { PerfScope s(0, 0, 0.5f); }  // the loop's script call
    if (drawn) bar.Render();
    { PerfScope s(0, 0.5f, 0); }  // its garbage collection step
    gFakeNow += 100;
    FinishPerfPass();
  };
  pass(true);
  // What came after the drawing waits for the next one.
  EXPECT_EQ(1u, GetFinishedPerfSegments().size());
  // A minimised window: thousands of passes, none drawn.
  for (int i = 0; i < 5000; i++) {
    pass(false);
    ASSERT_TRUE(GetFinishedPerfSegments().empty()) << i;
  }
  // Each undrawn pass moves the frame base to the clock reading at its end.
  EXPECT_EQ((float)gFakeNow, GetPerfFrameBase());
  // Drawing again collects as before.
  pass(true);
  EXPECT_EQ(1u, GetFinishedPerfSegments().size());
  { PerfScope s(0.5f, 0, 0); }
  EXPECT_EQ(2u, GetFinishedPerfSegments().size());
}

TEST_F(PerfbarTest, OneMillisecondStaysOneMillisecondAfterLongRuns) {
  // A float of the absolute time in microseconds rounds to 128 us after 1 h and to 16 ms after
  // 48 h; the span must come out whole however long the host has run.
  const int64_t kHour = 3600LL * 1000000;
  for (int64_t at : {int64_t(0), kHour, 10 * kHour, 48 * kHour}) {
    gFakeNow = at;
    BeginPerfFrame();
    gFakeNow = at + 250;
    {
      PerfScope s(0, 0, 0.5f);
      gFakeNow = at + 1250;
    }
    const PerfSegment& seg = GetFinishedPerfSegments().at(0);
    // The exact difference of 1000 shows the span keeps microsecond precision at every offset
    // tested.
    EXPECT_EQ(1000, seg.end - seg.start) << at;
    std::vector<PerfQuad> quads;
    ComputePerfBarQuads(GetFinishedPerfSegments(), GetPerfFrameBase(), &quads);
    ASSERT_EQ(2u, quads.size());
    // 1/60 s spans 6/7 of the height: 250 us and 1250 us after the frame began.
    EXPECT_NEAR(250 * 6.0 / 7 / 16666.67, quads[0].y[0], 1e-6) << at;
    EXPECT_NEAR(1250 * 6.0 / 7 / 16666.67, quads[0].y[2], 1e-6) << at;
  }
}

TEST_F(PerfbarTest, DefaultClockWorksWithoutASystem) {
  // With nullptr the default clock is used, and it must work before any system is initialised.
  SetPerfClock(nullptr);
  BeginPerfFrame();
  float base = GetPerfFrameBase();
  { PerfScope s(1, 1, 1); }
  const PerfSegment& seg = GetFinishedPerfSegments().at(0);
  EXPECT_GE(seg.start, base);
  EXPECT_GE(seg.end, seg.start);
}

using PerfbarDeathTest = PerfbarTest;

// Deleting the outer scope while the inner one is still open trips the stack-order check; scopes
// must close innermost first.
TEST_F(PerfbarDeathTest, ClosingOutOfOrderFails) {
  EXPECT_EXIT(
      {
        PerfScope* outer = new PerfScope(1, 0, 0);
        PerfScope* inner = new PerfScope(0, 1, 0);
        (void)inner;
        delete outer;
      },
      ::testing::ExitedWithCode(1), "pstack.top\\(\\).first == this");
}

// Both starting a frame and drawing the bar require that no scope is open.
TEST_F(PerfbarDeathTest, BeginOrDrawWithAnOpenSegmentFails) {
  EXPECT_EXIT(
      {
        PerfScope open(1, 0, 0);
        BeginPerfFrame();
      },
      ::testing::ExitedWithCode(1), "pstack.empty\\(\\)");
  EXPECT_EXIT(
      {
        PerfScope open(1, 0, 0);
        DrawPerfBar();
      },
      ::testing::ExitedWithCode(1), "pstack.empty\\(\\)");
}

}  // namespace
