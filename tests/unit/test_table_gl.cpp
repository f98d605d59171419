// Tables with padding between their lines, in a real window (padding is a fraction of the
// window's height), under a virtual X server.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Brix/Base.h"
#include "Brix/BrixFrameBase.h"
#include "Brix/BrixWindow.h"

namespace {

const int kWindowHeight = 400;

// A leaf of a fixed width (or the recommended one for -1) that remembers its recommendation.
struct Leaf : BrixFrame {
  explicit Leaf(int w) : w_(w) {}
  void Render() const override {}
  void RecomputeSize(int rw, int) override {
    rec = rw;
    width_ = w_ >= 0 ? w_ : rw;
    height_ = 10;
  }
  int w_, rec = -1;
};

class TableGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!getenv("DISPLAY")) return;
    System::Init();
    ASSERT_TRUE(window()->Create(640, kWindowHeight, false, BrixWindowSettings()));
  }
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
  }
};

// A filling cell gets what the others and the gaps leave, the gaps counted once: three columns
// with 10-pixel gaps and 300 recommended make a table 300 wide.
TEST_F(TableGlTest, FillCellsCountTheGapsOnce) {
  TableFrame* t = new TableFrame(3, 1, 0, 0);
  t->SetPadding(10.0f / kWindowHeight, 0);
  Leaf* fill = new Leaf(-1);
  t->SetCell(0, 0, new Leaf(20));
  t->SetCell(1, 0, fill, CellSize(CellSize::Fill));
  t->SetCell(2, 0, new Leaf(30));
  const ListId id = window()->AddFrame(t, 0, 0, 0, 0, 0);
  t->UpdateSize(300, 100);
  EXPECT_EQ(300 - 20 - 30 - 2 * 10, fill->rec);
  EXPECT_EQ(300, t->GetWidth());
  EXPECT_EQ(20 + 10, t->GetColumnPosition(1));
  EXPECT_EQ(300 - 30, t->GetColumnPosition(2));
  window()->RemoveFrame(id);
}

}  // namespace
