// GUI benchmark: what a screen of about 200 widgets in nested tables (the gallery's widgets,
// repeated) costs per frame, beside an idle frame of the same window.
//
//   python3 tests/e2e/with_xvfb.py build/bench/gui_bench [frames]
//
// Three runs of the same window (1024 x 768, vertical sync off), each frame a full window step
// (think, input, layout, pings, drawing, swap):
//   idle      - nothing in the window;
//   steady    - the widgets, nothing changing;
//   one label - the same, with one label given a new text every frame.
// Per frame (medians): the process CPU time (all threads, so the software rasteriser's too),
// and on the main thread the time spent recomputing sizes, placing frames and issuing the
// drawing calls of the widget tree, with the number of frames that recomputed any size.
//
// With GUI_BENCH_ONLY=text, button, image or tiled the screen holds 240 widgets of that one
// kind instead (idle and steady runs only), to see what each kind costs to draw.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/BrixFrameBase.h"
#include "Brix/BrixFrameWidgets.h"
#include "Brix/BrixWindow.h"
#include "Brix/Font.h"
#include "Brix/Image.h"
#include "Brix/InputStream.h"
#include "Brix/OpenGl.h"

namespace {

int64_t Nanos(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

int64_t ThreadNanos() { return Nanos(CLOCK_THREAD_CPUTIME_ID); }

// Wraps the widget tree and times its three layout and drawing phases on the main thread.
struct Timed : SingleParentFrame {
  explicit Timed(BrixFrame* child) : SingleParentFrame(child) {}
  void RecomputeSize(int rw, int rh) override {
    int64_t t = ThreadNanos();
    SingleParentFrame::RecomputeSize(rw, rh);
    recompute_ns += ThreadNanos() - t;
    recomputes++;
  }
  void SetPosition(int x, int y, int cx1, int cy1, int cx2, int cy2) override {
    int64_t t = ThreadNanos();
    SingleParentFrame::SetPosition(x, y, cx1, cy1, cx2, cy2);
    place_ns += ThreadNanos() - t;
  }
  void Render() const override {
    int64_t t = ThreadNanos();
    SingleParentFrame::Render();
    render_ns += ThreadNanos() - t;
  }
  int64_t recompute_ns = 0, place_ns = 0;
  mutable int64_t render_ns = 0;
  int recomputes = 0;
};

int gWidgets = 0;

template <class T>
T* W(T* widget) {
  gWidgets++;
  return widget;
}

BrixFrame* Labelled(const std::string& label, BrixFrame* widget) {
  auto* row = new TableFrame(2, 1, 0, 0.5f);
  row->SetCell(0, 0, W(new TextFrame(label)));
  row->SetCell(1, 0, widget);
  return row;
}

// One copy of the gallery's widgets, in nested tables.
BrixFrame* GalleryCopy(Image* picture, TextFrame** label) {
  auto* slider = W(new SliderFrame(true));
  slider->SetTotalSize(100);
  slider->SetTabSize(10);
  auto* menu = W(new MenuFrame());
  for (const char* s : {"Apple", "Banana", "Cherry", "Grape"}) menu->AddItem(s), gWidgets++;
  auto* arrows = new TableFrame(4, 1, 0.5f, 0.5f);
  for (int d = 0; d < 4; d++) arrows->SetCell(d, 0, new RecSizeFrame(W(new ArrowFrame(d)), 0.015f, 0.02f));
  auto* boxes = new TableFrame(3, 1, 0, 0.5f);
  boxes->SetCell(0, 0, W(new SolidBoxFrame(W(new TextFrame("solid")), Color(1, 1, 0.6f, 1), true)));
  boxes->SetCell(1, 0, W(new HollowBoxFrame(W(new TextFrame("hollow")), Color(0.8f, 0, 0, 1))));
  boxes->SetCell(2, 0, W(new FpsFrame()));
  auto* pictures = new TableFrame(2, 1, 0, 0.5f);
  pictures->SetCell(0, 0, new RecSizeFrame(W(new ImageFrame(picture)), 0.05f, 0.03f));
  pictures->SetCell(1, 0, new RecSizeFrame(W(new TiledTextureFrame(picture)), 0.08f, 0.03f));
  *label = W(new TextFrame("label"));
  auto* t = new TableFrame(1, 9, 0, 0);
  t->SetCell(0, 0, W(new ButtonWidget("Press me")));
  t->SetCell(0, 1, Labelled("Slider:", new RecWidthFrame(new FocusFrame(slider), 0.1f)));
  t->SetCell(0, 2, Labelled("Name:", W(new StringPromptWidget("Ann", 20))));
  t->SetCell(0, 3, Labelled("Age:", W(new IntegerPromptWidget(30, 0, 120))));
  t->SetCell(0, 4, boxes);
  t->SetCell(0, 5, pictures);
  t->SetCell(0, 6, arrows);
  t->SetCell(0, 7, new RecSizeFrame(new FocusFrame(menu), 0.12f, 0.08f));
  t->SetCell(0, 8, *label);
  return t;
}

struct Figures {
  double cpu_ms, recompute_us, place_us, render_us;
  int recompute_frames;
  double draws, quads;  // the drawing layer's, per frame
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs frames of the window with the given content (null: idle); change() runs before each.
Figures Run(int frames, BrixFrame* content, TextFrame* label) {
  Timed* timed = content ? new Timed(content) : nullptr;
  ListId id = timed ? window()->AddFrame(timed, 0, 0, 0, 0, 0) : 0;
  // Warm up: the first frames lay out everything, make glyph atlases and upload textures.
  for (int i = 0; i < 20; i++) window()->Think(16);
  std::vector<double> cpu, recompute, place, render;
  int recompute_frames = 0;
  GlResetCounters();
  for (int i = 0; i < frames; i++) {
    if (label) label->SetText("frame " + std::to_string(i));
    int64_t r0 = timed ? timed->recompute_ns : 0, p0 = timed ? timed->place_ns : 0;
    int64_t d0 = timed ? timed->render_ns : 0;
    int n0 = timed ? timed->recomputes : 0;
    int64_t c0 = Nanos(CLOCK_PROCESS_CPUTIME_ID);
    window()->Think(16);
    glFinish();  // the software rasteriser's work for this frame is done and counted
    cpu.push_back((Nanos(CLOCK_PROCESS_CPUTIME_ID) - c0) / 1e6);
    if (timed) {
      recompute.push_back((timed->recompute_ns - r0) / 1e3);
      place.push_back((timed->place_ns - p0) / 1e3);
      render.push_back((timed->render_ns - d0) / 1e3);
      if (timed->recomputes != n0) recompute_frames++;
    }
  }
  const GlLayerCounters layer = GlGetCounters();
  if (timed) window()->RemoveFrame(id);
  return {Median(cpu),      Median(recompute),           Median(place),
          Median(render),   recompute_frames,            (double)layer.draws / frames,
          (double)layer.quads / frames};
}

}  // namespace

int main(int argc, char** argv) {
  int frames = argc > 1 ? atoi(argv[1]) : 300;
  if (!getenv("DISPLAY")) {
    printf("gui_bench: no X display (run it under tests/e2e/with_xvfb.py)\n");
    return 0;
  }
  LogToFunction([](const std::string&) {}, false);
  System::Init();
  if (!window()->Create(1024, 768, false, BrixWindowSettings())) {
    printf("gui_bench: no window\n");
    return 1;
  }
  window()->SetVSync(false);
  Font* font = Font::Load(OpenFileStream("data/Sansation_Regular.ttf"));
  if (!font) {
    printf("gui_bench: run it from the source directory (data/Sansation_Regular.ttf)\n");
    return 1;
  }
  InitDefaultGuiStyle(font);
  Image picture(64, 32, 24);

  const char* only = getenv("GUI_BENCH_ONLY");
  auto build = [&](TextFrame** changing) -> BrixFrame* {
    gWidgets = 0;
    if (only) {
      std::string kind = only;
      auto* grid = new TableFrame(10, 24, 0, 0);
      for (int r = 0; r < 24; r++)
        for (int c = 0; c < 10; c++) {
          BrixFrame* f;
          if (kind == "text") f = W(new TextFrame("label"));
          else if (kind == "image") f = new RecSizeFrame(W(new ImageFrame(&picture)), 0.05f, 0.03f);
          else if (kind == "tiled") f = new RecSizeFrame(W(new TiledTextureFrame(&picture)), 0.05f, 0.03f);
          else f = W(new ButtonWidget("b"));
          grid->SetCell(c, r, f);
        }
      *changing = nullptr;
      return grid;
    }
    auto* grid = new TableFrame(5, 2, 0, 0);
    for (int r = 0; r < 2; r++)
      for (int c = 0; c < 5; c++) {
        TextFrame* label;
        grid->SetCell(c, r, GalleryCopy(&picture, &label));
        if (r == 0 && c == 0) *changing = label;
      }
    return grid;
  };
  TextFrame* label = nullptr;
  Figures idle = Run(frames, nullptr, nullptr);
  Figures steady = Run(frames, build(&label), nullptr);
  int widgets = gWidgets;
  Figures changing = {};
  if (!only) {
    BrixFrame* content = build(&label);
    changing = Run(frames, content, label);
  }

  printf("gui_bench: %d frames of 1024x768, %d %s (medians per frame)\n", frames, widgets,
         only ? (std::string(only) + " widgets").c_str() : "widgets in nested tables");
  printf("%-10s %12s %14s %10s %11s %18s %14s\n", "run", "process ms", "recompute us", "place us", "render us",
         "frames recomputing", "draws (quads)");
  auto row = [&](const char* name, const Figures& f, bool tree) {
    if (tree)
      printf("%-10s %12.3f %14.1f %10.1f %11.1f %12d of %d %6.0f (%5.0f)\n", name, f.cpu_ms, f.recompute_us,
             f.place_us, f.render_us, f.recompute_frames, frames, f.draws, f.quads);
    else
      printf("%-10s %12.3f %14s %10s %11s %18s\n", name, f.cpu_ms, "-", "-", "-", "-");
  };
  row("idle", idle, false);
  row("steady", steady, true);
  if (!only) row("one label", changing, true);
  printf("steady screen adds %.3f ms per frame to an idle one (target 0.5 ms)\n", steady.cpu_ms - idle.cpu_ms);

  FreeDefaultGuiStyle();
  delete font;
  System::Shutdown();
  return 0;
}
