// Per-frame CPU of the window's layout (root UpdateSize + SetPosition) for 200 leaf frames in
// nested tables, padded, size-limited and scrolled as a screen of widgets would be:
//   - nothing changing (the layout is memoised: no leaf is recomputed),
//   - one leaf changing size each frame (only the path to it is recomputed),
//   - everything dirtied each frame (a window resize: the whole tree), for comparison,
// each beside an empty frame loop.
//
//   layout_bench [frames]       (default 20000 frames per case)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Brix/Base.h"
#include "Brix/BrixFrameBase.h"
#include "Brix/BrixWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

long gRecomputes = 0;

// A label-sized leaf that counts its layouts.
struct Leaf : BrixFrame {
  Leaf(int w, int h) : w_(w), h_(h) {}
  void Render() const override {}
  void RecomputeSize(int, int) override {
    gRecomputes++;
    width_ = w_;
    height_ = h_;
  }
  void SetWidth(int w) {
    w_ = w;
    DirtySize();
  }
  int w_, h_;
};

// 10 x 2 outer table of inner 5 x 2 tables, each leaf padded; the whole in a scrolling view.
BrixFrame* BuildScreen(std::vector<Leaf*>* leaves) {
  TableFrame* outer = new TableFrame(2, 10, 0, 0);
  for (int r = 0; r < 10; r++) {
    for (int c = 0; c < 2; c++) {
      TableFrame* inner = new TableFrame(2, 5, 0, 0.5f);
      for (int ir = 0; ir < 5; ir++) {
        for (int ic = 0; ic < 2; ic++) {
          Leaf* leaf = new Leaf(60 + (ic * 7 + ir * 3) % 40, 18);
          leaves->push_back(leaf);
          inner->SetCell(ic, ir, new PaddedFrame(leaf, 2, 2, 2, 2), ic == 1 ? CellSize(CellSize::Fill) : CellSize());
        }
      }
      outer->SetCell(c, r, new MinWidthFrame(inner, kSizeRecommended, 0));
    }
  }
  return new MaxSizeFrame(outer, kSizeRecommended, kSizeRecommended);
}

struct Figures {
  double size_us;      // root UpdateSize per frame
  double position_us;  // root SetPosition per frame
  double recomputes_per_frame;
};

template <class PerFrame>
Figures Run(BrixWindow* w, int frames, PerFrame per_frame) {
  TableauFrame* root = w->GetRoot();
  long before = gRecomputes;
  Clock::duration size{}, position{};
  for (int i = 0; i < frames; i++) {
    per_frame(i);
    Clock::time_point t0 = Clock::now();
    root->UpdateSize(1024, 768);
    Clock::time_point t1 = Clock::now();
    root->SetPosition(0, 0, 0, 0, 1023, 767);
    Clock::time_point t2 = Clock::now();
    size += t1 - t0;
    position += t2 - t1;
  }
  auto us = [&](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count() / frames; };
  return {us(size), us(position), double(gRecomputes - before) / frames};
}

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? atoi(argv[1]) : 20000;
  if (frames <= 0) frames = 20000;
  BrixWindow w;  // no OS window: the frame tree and its layout only
  std::vector<Leaf*> leaves;
  w.AddFrame(BuildScreen(&leaves), 0.5f, 0.5f, 0.5f, 0.5f, 0);
  w.GetRoot()->UpdateSize(1024, 768);
  w.GetRoot()->SetPosition(0, 0, 0, 0, 1023, 767);

  // The floor: what two clock readings around nothing cost.
  Clock::duration empty{};
  for (int i = 0; i < frames; i++) {
    Clock::time_point t0 = Clock::now();
    empty += Clock::now() - t0;
  }
  double floor_us = std::chrono::duration<double, std::micro>(empty).count() / frames;

  Figures steady = Run(&w, frames, [](int) {});
  Figures one = Run(&w, frames, [&](int i) {
    Leaf* leaf = leaves[(i * 37) % leaves.size()];
    leaf->SetWidth(leaf->w_ ^ 1);  // one pixel wider or narrower
  });
  Figures all = Run(&w, frames, [&](int) { w.GetRoot()->OnWindowResize(1024, 768); });

  printf("layout of %d leaves in nested tables, %d frames per case\n", (int)leaves.size(), frames);
  printf("  %-30s %12s %12s %14s\n", "case", "UpdateSize", "SetPosition", "leaf layouts");
  printf("  %-30s %9.3f us\n", "timer floor (empty interval)", floor_us);
  const struct {
    const char* name;
    Figures f;
  } rows[] = {{"nothing changing", steady}, {"one leaf resized per frame", one}, {"whole tree dirtied per frame", all}};
  for (const auto& r : rows)
    printf("  %-30s %9.3f us %9.3f us %14.1f\n", r.name, r.f.size_us, r.f.position_us, r.f.recomputes_per_frame);
  return 0;
}
