#include "Brix/BrixWindow.h"

#include "Brix/OpenGl.h"


#include <algorithm>
#include <cmath>
#include <memory>

#include "Brix/Base.h"
#include "Brix/BrixFrameBase.h"
#include "Brix/Image.h"
#include "Brix/OsSdl.h"

void ChooseValidSize(const BrixWindowSettings& s, int width, int height, int& out_width, int& out_height) {
  double aspect = (double)width / (double)height;
  if (aspect < s.min_aspect_ratio) aspect = s.min_aspect_ratio;
  if (1 / aspect < s.min_inverse_aspect_ratio) aspect = 1 / s.min_inverse_aspect_ratio;
  double w = std::max(width, s.min_width);
  double h = std::max(height, s.min_height);
  double sq = std::sqrt(aspect);
  float m = std::max((float)(s.min_width / sq), (float)(s.min_height * sq));
  double r = std::max((double)m, std::sqrt(w * h));
  out_width = (int)std::floor(r * sq + 0.5);
  out_height = (int)std::floor(r / sq + 0.5);
}

// Declared with the other accessors in Base.h. It stands with the window, which owns the input,
// so that Input's key listeners reach it without calling up into the System's set-up.
Input* input() { return gSystem ? gSystem->window()->input() : nullptr; }

BrixWindow::BrixWindow() {
  root_ = new TableauFrame();
  root_->SetWindow(this);
  focus_stack_.push_back(nullptr);
  input_ = new Input(this);
}

BrixWindow::~BrixWindow() {
  Destroy();
  delete root_;
  root_ = nullptr;
  delete input_;
  input_ = nullptr;
}

namespace {
bool SameSettings(const BrixWindowSettings& a, const BrixWindowSettings& b) {
  return a.stencil_bits == b.stencil_bits && a.is_resizable == b.is_resizable && a.min_width == b.min_width &&
         a.min_height == b.min_height && (float)a.min_aspect_ratio == (float)b.min_aspect_ratio &&
         (float)a.min_inverse_aspect_ratio == (float)b.min_inverse_aspect_ratio;
}
}  // namespace

bool BrixWindow::Create(int width, int height, bool is_full_screen, const BrixWindowSettings& settings) {
  int w, h;
  ::ChooseValidSize(settings, width, height, w, h);
  if (created_ && w == width_ && h == height_ && is_full_screen == full_screen_ && SameSettings(settings, settings_))
    return true;
  bool had_window = created_;
  recreated_ = true;
  Destroy();
  os_data_ = OsCreateWindow(title_, x_, y_, w, h, is_full_screen, settings.stencil_bits, settings.is_resizable);
  bool made = os_data_ != nullptr;
  if (!made) {
    if (!had_window) return false;
    int pw, ph;
    ::ChooseValidSize(settings_, width_, height_, pw, ph);
    os_data_ = OsCreateWindow(title_, x_, y_, pw, ph, full_screen_, settings_.stencil_bits, settings_.is_resizable);
    ASSERT(os_data_ != 0);
    w = pw;
    h = ph;
  }
  desktop_full_screen_ = false;  // a new OS window starts as a window
  presented_width_ = presented_height_ = 0;
  if (made) {
    in_focus_ = true;
    minimised_ = false;
    full_screen_ = is_full_screen;
    settings_ = settings;
    width_ = w;
    height_ = h;
  }
  ShowTitle();
  if (icon_) ShowIcon(icon_);
  // A new context starts with default state and no swap interval.
  vsync_applied_ = false;
  GlSetUpContext(w, h);
  created_ = true;
  // A new context holds no textures: upload every registered one again.
  GlInitAllTextures();
  return made;
}

void BrixWindow::Destroy() {
  if (!created_) return;
  // Every GL object dies with the context; textures keep their pictures to be rebuilt.
  GlShutDownAll();
  OsDestroyWindow(os_data_);
  os_data_ = nullptr;
  created_ = false;
}

void BrixWindow::SetTitle(const std::string& title) {
  bool shown = title != title_ && created_;
  if (shown) OsSetTitle(os_data_, title);
  title_ = title;
  if (shown) ShowTitle();
}

void BrixWindow::ShowTitle() {
  if (!title_style_) return;
  std::string styled = title_style_(title_);
  if (styled != title_) OsSetTitle(os_data_, styled);
}

void BrixWindow::SetIcon(const Image* image) {
  if (image != icon_ && created_) ShowIcon(image);
  icon_ = image;
}

void BrixWindow::ShowIcon(const Image* image) {
  if (!image) {
    OsSetIcon(os_data_, nullptr, 0);
    return;
  }
  // The desktop takes a 32 x 32 RGBA picture; others are converted to one first.
  std::unique_ptr<Image> converted;
  if (image->GetWidth() != 32 || image->GetHeight() != 32 || image->GetBpp() != 32) {
    converted = Image::Convert(image, 32, 32, 32);
    if (!converted) return;
    image = converted.get();
  }
  OsSetIcon(os_data_, image->GetData(), image->GetInternalWidth());
}

void BrixWindow::SetVSync(bool on) {
  if (on != vsync_wanted_) {
    vsync_wanted_ = on;
    vsync_applied_ = false;
  }
}

bool BrixWindow::SetDesktopFullScreen(bool on) {
  if (!created_) return false;
  if (on == desktop_full_screen_) return true;
  if (!OsSetDesktopFullScreen(os_data_, on)) return false;
  desktop_full_screen_ = on;
  if (PresentAtScreenSize(OsGetWindowGeometry(os_data_))) return true;
  OsSetDesktopFullScreen(os_data_, false);
  desktop_full_screen_ = false;
  return false;
}

// Points the drawing at the offscreen target while the screen's size differs from the window's.
bool BrixWindow::PresentAtScreenSize(const OsWindowGeometry& os) {
  const int w = desktop_full_screen_ ? os.screen_width : width_;
  const int h = desktop_full_screen_ ? os.screen_height : height_;
  if (w == presented_width_ && h == presented_height_) return true;
  if (!GlSetPresentation(width_, height_, w, h)) return false;
  presented_width_ = w;
  presented_height_ = h;
  return true;
}

bool BrixWindow::GetDesktopSize(int* width, int* height) const { return OsGetDesktopSize(os_data_, width, height); }

void BrixWindow::SetFrameRateCap(int fps) {
  frame_rate_cap_ = std::max(fps, 0);
  next_frame_micro_ = 0;
}

void BrixWindow::PaceFrame() {
  if (frame_rate_cap_ <= 0) return;
  const int64_t period = 1000000 / frame_rate_cap_;
  const int64_t now = system()->GetTimeMicro();
  // Deadlines follow one another, so the rounding of each sleep to milliseconds evens out.
  next_frame_micro_ = next_frame_micro_ == 0 ? now + period : next_frame_micro_ + period;
  if (next_frame_micro_ > now) {
    System::Sleep((int)((next_frame_micro_ - now + 500) / 1000));
  } else if (now - next_frame_micro_ > period) {
    // Far behind (a slow frame, a pause): start afresh rather than rush frames to catch up.
    next_frame_micro_ = now;
  }
}

void BrixWindow::PumpMessages() {
  if (OsPumpMessages(os_data_)) Destroy();
}

int BrixWindow::Think(int dt) {
  if (!created_) return 0;
  if (!vsync_applied_) {
    // Without swap control (a virtual X server, some drivers) the request is simply ignored.
    OsSetSwapInterval(vsync_wanted_ ? 1 : 0);
    vsync_applied_ = true;
  }
  const OsWindowGeometry os = OsGetWindowGeometry(os_data_);
  // Fullscreen keeps the window's size for the frames; only the screen's size may change.
  if (desktop_full_screen_ && !PresentAtScreenSize(os)) {
    OsSetDesktopFullScreen(os_data_, false);
    desktop_full_screen_ = false;
    PresentAtScreenSize(os);
  }
  if (os.width != width_ || os.height != height_) {
    int w, h;
    ChooseValidSize(os.width, os.height, w, h);
    width_ = w;
    height_ = h;
    if (w != os.width || h != os.height) OsSetClientSize(os_data_, w, h);
    GlSetViewport(width_, height_);
    root_->OnWindowResize(width_, height_);
  }
  bool focus_changed = false;
  in_focus_ = OsReadFocus(os_data_, &focus_changed);
  if (focus_changed && GetFocusFrame()) UpdateFocusChain();
  minimised_ = os.minimised;
  if (!full_screen_ && !desktop_full_screen_) {
    x_ = os.x;
    y_ = os.y;
  }

  root_->Think(dt);
  input_->Think(recreated_ || !in_focus_ || focus_changed, dt);
  recreated_ = false;
  if (!created_) return 0;  // a key handler may have closed the window
  root_->UpdateSize(width_, height_);
  root_->SetPosition(0, 0, 0, 0, width_ - 1, height_ - 1);
  processing_pings_ = true;
  ProcessPings(this);
  processing_pings_ = false;

  if (minimised_) {
    // Nothing is drawn or swapped, so nothing paces the loop (no refresh rate may be known
    // either): without a pause it would run tens of thousands of passes a second.
    System::Sleep(kUndrawnPassSleepMs);
    return 0;
  }
  GlBeginFrame(width_, height_, settings_.stencil_bits > 0);
  root_->Render();
  int t = system()->GetTime();
  if (!created_) return 0;
  // The back buffer now holds exactly the frame about to be shown.
  GlBeforeGlThatKeepsFog();
  if (pre_swap_hook_) pre_swap_hook_();
  GlPresentFrame();
  OsSwapBuffers(os_data_);
  const int swap_ms = system()->GetTime() - t;
  PaceFrame();
  return swap_ms;
}

// ----- Frame stack -----
ListId BrixWindow::AddFrame(BrixFrame* frame, float rel_x, float rel_y, float horz_justify, float vert_justify,
                            int depth) {
  return root_->AddChild(frame, rel_x, rel_y, horz_justify, vert_justify, depth);
}

void BrixWindow::RemoveFrame(ListId id) { root_->RemoveChild(id); }

// ----- Focus -----
namespace {
std::vector<FocusFrame*> FocusChain(FocusFrame* f) {
  std::vector<FocusFrame*> chain;
  if (!f) return chain;
  int layer = f->layer_;
  for (FocusFrame* g = f; g && g->layer_ == layer; g = g->GetEnclosingFocusFrame()) chain.push_back(g);
  return chain;
}

// f lies inside g: g holds nested focus frames, shares f's layer and is on f's focus chain.
bool LiesInside(FocusFrame* f, FocusFrame* g) {
  if (!f || !g || g->CanBePrimaryFocus() || f->layer_ != g->layer_) return false;
  for (FocusFrame* c : FocusChain(f))
    if (c == g) return true;
  return false;
}
}  // namespace

void BrixWindow::ChangeFocus(FocusFrame* old_focus, FocusFrame* new_focus, bool ping) {
  if (in_focus_) {
    std::vector<FocusFrame*> a = FocusChain(old_focus), b = FocusChain(new_focus);
    while (!a.empty() && !b.empty() && a.back() == b.back()) {
      a.pop_back();
      b.pop_back();
    }
    for (FocusFrame* f : a) f->SetIsInFocus(false);
    for (FocusFrame* f : b) f->SetIsInFocus(true);
  }
  if (ping && new_focus && new_focus != old_focus) new_focus->NewRelativePing(0, 0, 1, 1, false);
}

int BrixWindow::AddFocusFrame(FocusFrame* f) {
  FocusFrame* h = focus_stack_.back();
  if (h) {
    f->focus_prev_ = h->focus_prev_;
    f->focus_next_ = h;
    h->focus_prev_->focus_next_ = f;
    h->focus_prev_ = f;
  } else {
    focus_stack_.back() = f;
    f->focus_next_ = f;
    f->focus_prev_ = f;
    if (in_focus_) ChangeFocus(nullptr, f, false);
  }
  return (int)focus_stack_.size() - 1;
}

void BrixWindow::RemoveFocusFrame(FocusFrame* f) {
  int layer = f->layer_;
  if (layer >= 0 && layer < (int)focus_stack_.size() && focus_stack_[layer] == f) {
    FocusFrame* q = PrevPrimaryFocus(f);
    if (q == f) q = nullptr;
    focus_stack_[layer] = q;
    // Only the top layer's chain is in focus: a covered layer gets its new focus flagged
    // when it is uncovered again.
    ChangeFocus(f, layer == (int)focus_stack_.size() - 1 ? q : nullptr, false);
  }
  f->focus_prev_->focus_next_ = f->focus_next_;
  f->focus_next_->focus_prev_ = f->focus_prev_;
  f->focus_next_ = f->focus_prev_ = f;
}

void BrixWindow::SetFocus(FocusFrame* frame, bool user_initiated) {
  ASSERT(frame->CanBePrimaryFocus());
  int layer = frame->layer_;
  FocusFrame* old_focus = focus_stack_[layer];
  focus_stack_[layer] = frame;
  if (layer == (int)focus_stack_.size() - 1) ChangeFocus(old_focus, frame, user_initiated);
}

FocusFrame* BrixWindow::NextPrimaryFocus(FocusFrame* f) {
  FocusFrame* g = f->focus_next_;
  while (!g->CanBePrimaryFocus() && g != f) g = g->focus_next_;
  return g;
}

FocusFrame* BrixWindow::PrevPrimaryFocus(FocusFrame* f) {
  FocusFrame* g = f->focus_prev_;
  while (!g->CanBePrimaryFocus() && g != f) g = g->focus_prev_;
  return g;
}

void BrixWindow::PushFocus() {
  ChangeFocus(focus_stack_.back(), nullptr, false);
  focus_stack_.push_back(nullptr);
}

void BrixWindow::PopFocus() {
  ASSERT(focus_stack_.size() > 1 && focus_stack_[focus_stack_.size() - 1] == 0);
  focus_stack_.pop_back();
  ChangeFocus(nullptr, focus_stack_.back(), false);
}

void BrixWindow::UpdateFocusChain() {
  FocusFrame* f = GetFocusFrame();
  if (!f || f->GetIsInFocus() == in_focus_) return;
  for (FocusFrame* g : FocusChain(f)) g->SetIsInFocus(in_focus_);
}

bool BrixWindow::DispatchToFocusChain(FocusFrame* f, const KeyEvent& event, bool gained_focus) {
  while (f && f->GetIsInFocus()) {
    if (f->OnKeyEvent(event, gained_focus)) return true;
    f = f->GetEnclosingFocusFrame();
  }
  return false;
}

FocusFrame* BrixWindow::ChooseFocus(FocusFrame* current, const std::vector<FocusFrame*>& candidates) {
  std::vector<FocusFrame*> enclosing;
  auto in_s = [&](FocusFrame* f) { return std::find(enclosing.begin(), enclosing.end(), f) != enclosing.end(); };
  for (FocusFrame* c : candidates) {
    for (FocusFrame* g = c->GetEnclosingFocusFrame(); g; g = g->GetEnclosingFocusFrame()) {
      if (in_s(g)) break;
      enclosing.push_back(g);
    }
  }
  FocusFrame* remembered = nullptr;
  for (FocusFrame* g : candidates) {
    if (in_s(g)) continue;
    if (LiesInside(current, g)) return current;
    remembered = g;
  }
  if (!remembered) return current;
  if (remembered->CanBePrimaryFocus()) return remembered;
  // The first primary-capable frame inside it along the ring; one lap at most.
  for (FocusFrame* f = remembered->focus_next_; f != remembered; f = f->focus_next_)
    if (f->CanBePrimaryFocus() && LiesInside(f, remembered)) return f;
  return current;
}

void BrixWindow::RouteKeyEvent(const KeyEvent& event) {
  FocusFrame* p = GetFocusFrame();
  if (!p || DispatchToFocusChain(p, event, false)) return;
  bool press = event.type == KeyEvent::Press || event.type == KeyEvent::DoublePress;
  if (press && (event.Contains(kGuiKeyPrimaryClick) || event.Contains(kGuiKeySecondaryClick))) {
    std::vector<FocusFrame*> candidates;
    FocusFrame* f = p;
    do {
      if (f->IsPointVisible(input_->GetMouseX(), input_->GetMouseY())) candidates.push_back(f);
      f = f->focus_next_;
    } while (f != p);
    FocusFrame* q = ChooseFocus(p, candidates);
    if (q != p) SetFocus(q, true);
    DispatchToFocusChain(q, event, q != p);
    return;
  }
  if (press) {
    std::vector<FocusFrame*> candidates;
    FocusFrame* f = p;
    do {
      if (f->IsFocusMagnet(event)) candidates.push_back(f);
      f = f->focus_next_;
    } while (f != p);
    FocusFrame* s = ChooseFocus(p, candidates);
    if (s != p) {
      SetFocus(s, true);
      DispatchToFocusChain(s, event, true);
      return;
    }
  }
  if (press || event.type == KeyEvent::RepeatPress) {
    bool next = event.Contains(kGuiKeySelectNext), prev = event.Contains(kGuiKeySelectPrev);
    FocusFrame* r = p;
    if (next && !prev) r = NextPrimaryFocus(p);
    else if (prev && !next) r = PrevPrimaryFocus(p);
    if (r != p) {
      SetFocus(r, true);
      DispatchToFocusChain(r, event, true);
    }
  }
}
