// Boxes, pictures, windows, text buttons and the frame-rate display: sizes and positions for
// given recommendations, and what odd recommendations do to them.
#include "gui_harness.h"

#include "Brix/Image.h"
#include "Brix/OpenGl.h"

namespace {

// The tests below rely on GuiTest for Add, RunFrame, source, w, ids, width, height and font_; none
// of these is declared in this file.
class WidgetsTest : public GuiTest {};

// Counts its own layouts, to see whether something below dirtied it.
struct Counting : SingleParentFrame {
  explicit Counting(BrixFrame* child) : SingleParentFrame(child) {}
  // Counts first, then hands the recommendation to SingleParentFrame, so every layout pass that
  // reaches this frame is counted, even one its child asked for.
  void RecomputeSize(int rw, int rh) override {
    recomputes++;
    SingleParentFrame::RecomputeSize(rw, rh);
  }
  // The test compares counts before and after its steps, because Add may already have laid the
  // frame out.
  int recomputes = 0;
};

TEST_F(WidgetsTest, BoxesGiveTheirChildTheRoomInsideTheBorder) {
  struct Case {
    const char* what;
    int rec_w, rec_h;
    int child_w, child_h;  // -1: the child takes its recommendation
    // child_rec_w and child_rec_h are the recommendation the leaf must receive; w and h are the
    // box's own size; dx and dy are the leaf's offset from the box's position.
    int child_rec_w, child_rec_h, w, h, dx, dy;
  };
  // The first row is a 10 x 10 recommendation with a one-pixel border on each side, so the leaf
  // gets 8 x 8, the box stays 10 x 10 and the leaf sits at 31, 41. A fixed 20 x 5 child ignores
  // its 8 x 8 and makes the box 22 x 7.
  const Case cases[] = {
      {"solid bordered", 10, 10, -1, -1, 8, 8, 10, 10, 1, 1},
      {"solid bordered, fixed child", 10, 10, 20, 5, 8, 8, 22, 7, 1, 1},
      {"solid plain", 10, 10, -1, -1, 10, 10, 10, 10, 0, 0},
      {"hollow", 10, 10, -1, -1, 8, 8, 10, 10, 1, 1},
      // The recommendation reaches the child clamped at 1; the box is the child plus its border.
      {"solid bordered", 1, 1, -1, -1, 1, 1, 3, 3, 1, 1},
      {"hollow", -20, 0, -1, -1, 1, 1, 3, 3, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Leaf* leaf = new Leaf(k.child_w, k.child_h);
    std::string what = k.what;
    BrixFrame* box;
    // Names starting with "hollow" build a hollow box. Every other name builds a solid box,
    // bordered only when the name contains "bordered", which is why "solid plain" expects no
    // offset.
    if (what.rfind("hollow", 0) == 0) box = new HollowBoxFrame(leaf, Color(0, 0, 0, 1));
    else box = new SolidBoxFrame(leaf, Color(1, 0, 0, 1), what.find("bordered") != std::string::npos);
    box->UpdateSize(k.rec_w, k.rec_h);
    box->SetPosition(30, 40, 0, 0, 399, 299);
    EXPECT_EQ(k.child_rec_w, leaf->rec_w);
    EXPECT_EQ(k.child_rec_h, leaf->rec_h);
    EXPECT_EQ(k.w, box->GetWidth());
    EXPECT_EQ(k.h, box->GetHeight());
    // The box was placed at 30, 40, so the leaf must lie exactly the border width inside that
    // corner.
    EXPECT_EQ(30 + k.dx, leaf->GetX());
    EXPECT_EQ(40 + k.dy, leaf->GetY());
    delete box;
  }
}

TEST_F(WidgetsTest, ImageFrameKeepsTheAspectRatio) {
  struct Case {
    int image_w, image_h, rec_w, rec_h, w, h;
  };
  // The smaller of the two scales wins. 200 x 100 in 100 x 100 is limited by width and gives 100 x
  // 50. In 300 x 100 it is limited by height and stays 200 x 100. The 1 x 1000 image in 1000 x 1
  // gets height 1, so its width is 0.001, which gives 0.
  const Case cases[] = {
      {200, 100, 100, 100, 100, 50},
      {200, 100, 300, 100, 200, 100},
      {200, 100, 300, 150, 300, 150},
      {100, 200, 100, 100, 50, 100},
      {3, 1, 10, 10, 10, 3},   // 10 / 3 = 3.33 rounds to 3
      {200, 100, 0, 0, 1, 1},  // a recommendation of nothing is 1 x 1, the height rounds up to 1
      {200, 100, -5, 1000, 1, 1},
      {1, 1000, 1000, 1, 0, 1},  // too thin to show a pixel of width
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.image_w << "x" << k.image_h << " in " << k.rec_w << "x" << k.rec_h);
    Image image(k.image_w, k.image_h, 24);
    ImageFrame frame(&image);
    frame.UpdateSize(k.rec_w, k.rec_h);
    EXPECT_EQ(k.w, frame.GetWidth());
    EXPECT_EQ(k.h, frame.GetHeight());
  }
}

TEST_F(WidgetsTest, UnreadablePictureGivesAnEmptyImageFrame) {
  static const char kJunk[] = "not a picture";
  // sizeof counts the closing zero too, so the stream is the text plus one byte, and it is still
  // no picture.
  ImageFrame frame(OpenMemoryStream(kJunk, sizeof(kJunk), false));
  EXPECT_EQ(nullptr, frame.GetTexture());
  frame.UpdateSize(100, 100);
  // With no texture the frame stays 0 x 0 whatever it is recommended.
  EXPECT_EQ(0, frame.GetWidth());
  EXPECT_EQ(0, frame.GetHeight());
}

TEST_F(WidgetsTest, TiledTextureFrameFromAStreamWithAColourKey) {
  // A 2 x 1 uncompressed TGA: magenta, then (30, 60, 90) (pixels blue, green, red).
  static const unsigned char kTga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0,
                                       255, 0, 255, 90, 60, 30};
  // Returns alpha and first byte of pixel x. A 24-bit image has no alpha byte, so it counts as
  // opaque 255.
  auto alpha_and_red = [](const Texture* texture, int x) {
    const Image* image = texture->GetImage();
    const unsigned char* p = image->GetData() + x * (image->GetBpp() / 8);
    return std::vector<int>{image->GetBpp() == 32 ? p[3] : 255, p[0]};
  };
  // Color(1, 0, 1) is magenta, the colour of the first pixel, so only that pixel should lose its
  // alpha.
  TiledTextureFrame keyed(OpenMemoryStream(kTga, sizeof(kTga), false), Color(1, 0, 1), 0);
  ASSERT_NE(nullptr, keyed.GetTexture());
  EXPECT_EQ(2, keyed.GetTexture()->GetWidth());
  EXPECT_EQ(0, alpha_and_red(keyed.GetTexture(), 0)[0]);  // the key's pixel is see-through
  // The second pixel is stored 90, 60, 30 and its first byte reads 30, so the loaded data is
  // expected in red-first order and left opaque.
  EXPECT_EQ((std::vector<int>{255, 30}), alpha_and_red(keyed.GetTexture(), 1));
  // Without a key the same picture stays as it is.
  TiledTextureFrame plain(OpenMemoryStream(kTga, sizeof(kTga), false));
  ASSERT_NE(nullptr, plain.GetTexture());
  EXPECT_EQ((std::vector<int>{255, 255}), alpha_and_red(plain.GetTexture(), 0));
  static const char kJunk[] = "not a picture";
  // A colour key does not rescue an unreadable stream: the texture is still null.
  TiledTextureFrame unreadable(OpenMemoryStream(kJunk, sizeof(kJunk), false), Color(1, 0, 1), 0);
  EXPECT_EQ(nullptr, unreadable.GetTexture());
}

TEST_F(WidgetsTest, PressedButtonMovesItsLabelOnePixelRightAndDown) {
  ButtonWidget* button = new ButtonWidget("Press me");
  Add(button);
  TextFrame* label = button->GetLabel();
  // The button must be wider than its label, or there is no padding for a pressed label to shift
  // into.
  ASSERT_GT(button->GetWidth(), label->GetWidth());
  int up_x = label->GetX(), up_y = label->GetY(), up_w = button->GetWidth(), up_h = button->GetHeight();
  // Puts the pointer at the button's centre, so the press lands inside it.
  source.x = button->GetX() + button->GetWidth() / 2;
  source.y = button->GetY() + button->GetHeight() / 2;
  // The second argument to Sample is 1 here and 0 at the release below, marking the press and its
  // release.
  RunFrame({source.Sample(Key(kKeyMouseLeftButton), 1, 10)});
  EXPECT_TRUE(button->GetButton()->IsDown());
  EXPECT_EQ(up_x + 1, label->GetX());
  EXPECT_EQ(up_y + 1, label->GetY());
  // The button keeps its size: the padding only moves from right and bottom to left and top.
  EXPECT_EQ(up_w, button->GetWidth());
  EXPECT_EQ(up_h, button->GetHeight());
  RunFrame({source.Sample(Key(kKeyMouseLeftButton), 0, 50)});
  EXPECT_FALSE(button->GetButton()->IsDown());
  EXPECT_EQ(up_x, label->GetX());
  EXPECT_EQ(up_y, label->GetY());
}

TEST_F(WidgetsTest, ButtonWidgetLabelUsesTheGivenStyle) {
  // Red at full alpha, so the check below can tell this style from the default one.
  TextStyle big(Color(1, 0, 0, 1), 0.5f, font_, 0);
  // The small button takes the default style; the big one gets no second argument, which is
  // nullptr, and the red style.
  ButtonWidget small_button("A"), big_button("A", nullptr, big);
  EXPECT_EQ("A", small_button.GetLabel()->GetText());
  EXPECT_TRUE(big_button.GetLabel()->GetColor() == Color(1, 0, 0, 1));
}

TEST_F(WidgetsTest, InputBoxAndWindowPadTheirContent) {
  struct Case {
    const char* what;
    int dx, dy, extra_w, extra_h;  // content offset and size added, title aside
  };
  // An input box adds 1 on each side, 2 in all. Both windows add 3 on each side, 6 in all. The
  // title's height is handled apart through title_h.
  const Case cases[] = {
      {"input box", 1, 1, 2, 2},
      {"window", 3, 3, 6, 6},
      {"titled window", 3, 3, 6, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::string what = k.what;
    Leaf* leaf = new Leaf(120, 30);
    BrixFrame* frame;
    int title_h = 0;
    if (what == "input box") {
      frame = new InputBoxFrame(leaf);
    } else {
      auto* window_frame = new WindowFrame(what == "titled window" ? "Title" : "", leaf);
      frame = window_frame;
      // An untitled window has no title frame, so title_h stays 0 and it must match the plain
      // window row.
      if (window_frame->GetTitle()) {
        // The title is laid out first so that it has a height before title_h is taken from it.
        window_frame->UpdateSize(400, 300);
        title_h = window_frame->GetTitle()->GetHeight() + 2;  // title padding 2 on top
        EXPECT_GT(title_h, 2);
      }
    }
    frame->UpdateSize(400, 300);
    frame->SetPosition(10, 20, 0, 0, 399, 299);
    EXPECT_EQ(120 + k.extra_w, frame->GetWidth());
    // For the titled window: 30 + 6 + title_h, the title stacked above the padded content.
    EXPECT_EQ(30 + k.extra_h + title_h, frame->GetHeight());
    EXPECT_EQ(10 + k.dx, leaf->GetX());
    EXPECT_EQ(20 + k.dy + title_h, leaf->GetY());
    delete frame;
  }
}

TEST_F(WidgetsTest, FpsFrameDirtiesItsSizeOnlyWhenTheFigureChanges) {
  auto* fps = new FpsFrame();
  auto* counting = new Counting(fps);
  Add(counting);
  EXPECT_EQ("0.00 fps", fps->GetText()->GetText());
  int before = counting->recomputes;
  // Three frames pass without the figure changing, so no layout may reach the parent.
  for (int i = 0; i < 3; i++) RunFrame({});
  EXPECT_EQ(before, counting->recomputes);
  // Changes the text from outside. The next think writes the figure back, and only that change
  // should dirty the size.
  fps->GetText()->SetText("changed");
  RunFrame({});  // Think writes the figure back: one new layout
  EXPECT_EQ("0.00 fps", fps->GetText()->GetText());
  EXPECT_EQ(before + 1, counting->recomputes);
}

TEST_F(WidgetsTest, EveryWidgetNamesItsClass) {
  Image image(8, 8, 24);
  std::vector<std::pair<BrixFrame*, std::string>> frames = {
      {new SolidBoxFrame(nullptr, Color()), "SolidBoxFrame"},
      {new HollowBoxFrame(nullptr, Color()), "HollowBoxFrame"},
      {new InputBoxFrame(nullptr), "InputBoxFrame"},
      {new ImageFrame(&image), "ImageFrame"},
      {new TiledTextureFrame(&image), "TiledTextureFrame"},
      {new FpsFrame(), "FpsFrame"},
      {new WindowFrame("t", nullptr), "WindowFrame"},
      {new ButtonWidget("b"), "ButtonWidget"},
      {new StringPromptFrame("s", 5), "StringPromptFrame"},
      {new IntegerPromptFrame(1, 0, 5), "IntegerPromptFrame"},
      {new StringPromptWidget("s", 5), "StringPromptWidget"},
      {new IntegerPromptWidget(1, 0, 5), "IntegerPromptWidget"},
      {new MenuFrame(), "MenuFrame"},
      {new DummyMenuFrame(1, true, nullptr), "DummyMenuFrame"},
      {new GuiMenuFrame(), "GuiMenuFrame"},
      {MakeDialog("t", "m", nullptr, "", kDialogOkay), "DialogFrame"},
  };
  for (auto& f : frames) {
    EXPECT_EQ(f.second, f.first->GetType());
    delete f.first;
  }
  // Dummy returns a frame of its own type, not the prompt's type.
  EXPECT_EQ("DummyTextPromptFrame", StringPromptFrame("x", 3).Dummy()->GetType());
}

// Every widget laid out in recommendations of nothing, less than nothing, a pixel and a
// window far smaller than its content, then placed and thought about: sizes stay sane.
TEST_F(WidgetsTest, OddRecommendationsLeaveEveryWidgetSane) {
  // The recommendations cover zero, negative, one pixel, very thin in each direction and huge.
  const int recs[][2] = {{0, 0}, {-50, -50}, {1, 1}, {3, 200}, {200, 3}, {100000, 100000}};
  for (auto& rec : recs) {
    SCOPED_TRACE(testing::Message() << rec[0] << "x" << rec[1]);
    Image image(64, 32, 24);
    auto* menu = new MenuFrame(3, true, true);
    // Fifty items in a menu built with 3 as its first argument give more content than the small
    // recommendations can hold.
    for (int i = 0; i < 50; i++) menu->AddItem("item " + std::to_string(i));
    std::vector<BrixFrame*> frames = {
        new SolidBoxFrame(new Leaf(-1, -1), Color(), true),
        new HollowBoxFrame(new Leaf(-1, -1), Color()),
        new InputBoxFrame(new Leaf(-1, -1)),
        new ImageFrame(&image),
        new TiledTextureFrame(&image),
        new FpsFrame(),
        new WindowFrame("A window title", new Leaf(300, 300)),
        new ButtonWidget("A button"),
        new StringPromptWidget(std::string(300, 'x'), 400),
        new IntegerPromptWidget(-7, -10, 10),
        menu,
        new MenuFrame(),  // empty
        MakeDialog("Dialog", std::string(200, 'm'), new IntegerPromptWidget(1, 0, 9), "Number", kDialogYes | kDialogNo),
    };
    // The harness's window size is clamped to at least 1, so -50 becomes 1. The root still gets
    // the raw recommendation below.
    width = std::max(1, rec[0]);
    height = std::max(1, rec[1]);
    for (BrixFrame* f : frames) {
      SCOPED_TRACE(f->GetType());
      Add(f);
      w.GetRoot()->UpdateSize(rec[0], rec[1]);
      // For 0 x 0 or -50 x -50 the far corner passed here is negative, which is one of the odd
      // inputs under test.
      w.GetRoot()->SetPosition(0, 0, 0, 0, rec[0] - 1, rec[1] - 1);
      RunFrame({});
      EXPECT_GE(f->GetWidth(), 0);
      EXPECT_GE(f->GetHeight(), 0);
      // 200000 is twice the largest recommendation, 100000, so a widget that grew past its
      // recommendation is caught.
      EXPECT_LT(f->GetWidth(), 200000);
      EXPECT_LT(f->GetHeight(), 200000);
      // ids.back() is taken as the id of the frame just added. Removing it lays out each widget
      // alone at each recommendation.
      w.RemoveFrame(ids.back());
      ids.pop_back();
    }
    // Restores the window size to 400 x 300 after each recommendation.
    width = 400;
    height = 300;
  }
}

TEST_F(WidgetsTest, CursorBlinksOncePerSecond) {
  struct Case {
    int ms;
    float alpha;
  };
  const Case cases[] = {{0, 1}, {400, 1}, {450, 0.5f}, {500, 0}, {900, 0}, {950, 0.5f}, {1000, 1}, {1450, 0.5f}};
  // According to the table, alpha is 1 until 400 ms, 0.5 at 450 and 0 from 500 to 900. It is 0.5
  // again at 950 and 1 at 1000, and the cycle repeats, so 1450 matches 450.
  for (const Case& k : cases) EXPECT_FLOAT_EQ(k.alpha, DefaultTextPromptView::CursorAlpha(k.ms)) << k.ms;
}

}  // namespace
