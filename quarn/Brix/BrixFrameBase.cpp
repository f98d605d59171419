#include "Brix/BrixFrameBase.h"


#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "Brix/BrixWindow.h"
#include "Brix/OpenGl.h"

namespace {

const int kNoClip = 1000000000;

// The remembered recommendation of a frame whose size must be recomputed. Any recommendation,
// negative ones included, can be remembered, so the marker lies outside what layouts pass.
const int kDirtySize = INT_MIN;

std::string FrameLine(BrixFrame* frame, const std::string& prefix) {
  std::string out;
  if (!prefix.empty()) out = prefix.substr(0, prefix.size() - 1) + "+";
  char buf[256];
  snprintf(buf, sizeof(buf), "%s: (%d, %d) - (%d, %d)\n", frame->GetType().c_str(), frame->GetX(),
           frame->GetY(), frame->GetX() + frame->GetWidth() - 1, frame->GetY() + frame->GetHeight() - 1);
  return out + buf;
}

// The process-wide queue of pings waiting for their window.
IdList<Ping*>& PingQueue() {
  static IdList<Ping*>* queue = new IdList<Ping*>();
  return *queue;
}

void HandlePing(Ping* ping) {
  BrixFrame* frame = ping->GetFrame();
  BrixFrame* parent = frame->GetParent();
  if (!parent) return;
  int x1, y1, x2, y2;
  ping->GetCoords(&x1, &y1, &x2, &y2);
  int dx = frame->GetX() - parent->GetX(), dy = frame->GetY() - parent->GetY();
  parent->OnChildPing(frame, x1 + dx, y1 + dy, x2 + dx, y2 + dy, ping->GetCenter());
}

void DropPingsOf(BrixFrame* frame) {
  IdList<Ping*>& queue = PingQueue();
  for (int id = queue.first(); id != 0;) {
    int next = queue.next(id);
    Ping* ping = queue[id];
    if (ping->GetFrame() == frame) {
      queue.erase(id);
      delete ping;
    }
    id = next;
  }
}

}  // namespace

// ----- BrixFrame -----

BrixFrame::BrixFrame()
    : parent_(nullptr), window_(nullptr), old_rec_width_(kDirtySize), old_rec_height_(kDirtySize), width_(0),
      height_(0), x_(0), y_(0), clip_x1_(-kNoClip), clip_y1_(-kNoClip), clip_x2_(kNoClip),
      clip_y2_(kNoClip), focus_frame_(nullptr), visible_(true) {
  DirtySize();
}

BrixFrame::~BrixFrame() {
  ASSERT(GetParent() == 0);
  if (!PingQueue().empty()) DropPingsOf(this);
}

std::string BrixFrame::GetType() { return "BrixFrame"; }
bool BrixFrame::OnKeyEvent(const KeyEvent&, bool) { return false; }
void BrixFrame::Think(int) {}

void BrixFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  x_ = x;
  y_ = y;
  clip_x1_ = clip_x1;
  clip_y1_ = clip_y1;
  clip_x2_ = clip_x2;
  clip_y2_ = clip_y2;
}

bool BrixFrame::IsFocusMagnet(const KeyEvent&) { return false; }

bool BrixFrame::IsPointVisible(int x, int y) {
  int x1 = std::max(x_, clip_x1_), y1 = std::max(y_, clip_y1_);
  int x2 = std::min(x_ + width_ - 1, clip_x2_), y2 = std::min(y_ + height_ - 1, clip_y2_);
  return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

bool BrixFrame::IsPointVisibleInFocusFrame(int x, int y) {
  if (focus_frame_) return focus_frame_->IsPointVisible(x, y);
  return IsPointVisible(x, y);
}

void BrixFrame::RecomputeSize(int rec_width, int rec_height) {
  width_ = rec_width;
  height_ = rec_height;
}

void BrixFrame::OnChildPing(BrixFrame*, int x1, int y1, int x2, int y2, bool center) {
  NewAbsolutePing(x1, y1, x2, y2, center);
}

void BrixFrame::OnFocusChange() {}
void BrixFrame::OnWindowResize(int, int) { DirtySize(); }

std::string BrixFrame::GetContextString(bool, bool extend_up, const std::string& prefix) {
  std::string out;
  if (extend_up && parent_) out = parent_->GetContextString(false, true, "");
  return out + FrameLine(this, prefix);
}

void BrixFrame::SetWindow(BrixWindow* window) { window_ = window; }
void BrixFrame::RegisterFocusFrames() {}
void BrixFrame::UnregisterFocusFrames() {}
void BrixFrame::SetFocusFrame(FocusFrame* focus_frame) { focus_frame_ = focus_frame; }
void BrixFrame::NotifyFocusChange() { OnFocusChange(); }

void BrixFrame::UpdateSize(int rec_width, int rec_height) {
  if (rec_width == old_rec_width_ && rec_height == old_rec_height_) return;
  RecomputeSize(std::max(rec_width, 1), std::max(rec_height, 1));
  old_rec_width_ = rec_width;
  old_rec_height_ = rec_height;
}

void BrixFrame::DirtySize() {
  for (BrixFrame* f = this;; f = f->parent_) {
    f->old_rec_width_ = kDirtySize;
    f->old_rec_height_ = kDirtySize;
    if (!f->parent_ || f->parent_->old_rec_width_ == kDirtySize) break;
  }
}

void BrixFrame::SetParent(BrixFrame* parent) {
  bool was_in_focus = IsInFocus();
  if (window_) UnregisterFocusFrames();
  SetFocusFrame(parent ? parent->focus_frame_ : nullptr);
  BrixWindow* new_window = parent ? parent->window_ : nullptr;
  if (new_window != window_) SetWindow(new_window);
  parent_ = parent;
  if (window_) RegisterFocusFrames();
  if (IsInFocus() != was_in_focus) NotifyFocusChange();
}

bool BrixFrame::IsInFocus() const { return focus_frame_ && focus_frame_->GetIsInFocus(); }

bool BrixFrame::IsPrimaryFocus() const {
  if (!IsInFocus() || !focus_frame_->CanBePrimaryFocus()) return false;
  return x_ == focus_frame_->GetX() && y_ == focus_frame_->GetY() &&
         width_ == focus_frame_->GetWidth() && height_ == focus_frame_->GetHeight();
}

void BrixFrame::NewAbsolutePing(int x1, int y1, int x2, int y2, bool center) {
  AddPing(new AbsolutePing(this, x1, y1, x2, y2, center));
}

void BrixFrame::NewRelativePing(float x1, float y1, float x2, float y2, bool center) {
  AddPing(new RelativePing(this, x1, y1, x2, y2, center));
}

// ----- ParentFrame -----

template <class Children>
bool ParentFrame<Children>::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  bool handled = false;
  ForEachChild([&](BrixFrame* c, bool) {
    if (c->GetFocusFrame() != c && c->OnKeyEvent(event, gained_focus)) handled = true;
    return false;
  });
  return handled;
}

template <class Children>
void ParentFrame<Children>::Think(int dt) {
  ForEachChild([&](BrixFrame* c, bool) {
    c->Think(dt);
    return false;
  });
}

template <class Children>
void ParentFrame<Children>::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  BrixFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  ForEachChild([&](BrixFrame* c, bool) {
    c->SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
    return false;
  });
}

template <class Children>
bool ParentFrame<Children>::IsFocusMagnet(const KeyEvent& event) {
  return ForEachChild([&](BrixFrame* c, bool) { return c->GetFocusFrame() != c && c->IsFocusMagnet(event); });
}

template <class Children>
void ParentFrame<Children>::OnWindowResize(int width, int height) {
  DirtySize();
  ForEachChild([&](BrixFrame* c, bool) {
    c->OnWindowResize(width, height);
    return false;
  });
}

template <class Children>
std::string ParentFrame<Children>::GetContextString(bool extend_down, bool extend_up, const std::string& prefix) {
  std::string out = BrixFrame::GetContextString(extend_down, extend_up, prefix);
  if (!extend_down) return out;
  ForEachChild([&](BrixFrame* c, bool last) {
    out += c->GetContextString(true, false, prefix + (last ? " " : "|"));
    return false;
  });
  return out;
}

template <class Children>
void ParentFrame<Children>::SetWindow(BrixWindow* window) {
  window_ = window;
  ForEachChild([&](BrixFrame* c, bool) {
    if (c->GetWindow() != window) c->SetWindow(window);
    return false;
  });
}

template <class Children>
void ParentFrame<Children>::RegisterFocusFrames() {
  ForEachChild([](BrixFrame* c, bool) {
    c->RegisterFocusFrames();
    return false;
  });
}

template <class Children>
void ParentFrame<Children>::UnregisterFocusFrames() {
  ForEachChild([](BrixFrame* c, bool) {
    c->UnregisterFocusFrames();
    return false;
  });
}

template <class Children>
void ParentFrame<Children>::SetFocusFrame(FocusFrame* focus_frame) {
  focus_frame_ = focus_frame;
  ForEachChild([&](BrixFrame* c, bool) {
    c->SetFocusFrame(focus_frame);
    return false;
  });
}

template <class Children>
void ParentFrame<Children>::NotifyFocusChange() {
  OnFocusChange();
  ForEachChild([](BrixFrame* c, bool) {
    c->NotifyFocusChange();
    return false;
  });
}

template class ParentFrame<SingleParentFrame>;
template class ParentFrame<MultiParentFrame>;

// ----- SingleParentFrame -----

SingleParentFrame::SingleParentFrame(BrixFrame* child) {
  if (child) SetChild(child);
}

SingleParentFrame::~SingleParentFrame() { DeleteChild(); }

void SingleParentFrame::DeleteChild() {
  if (!child_) return;
  child_->SetParent(nullptr);
  delete child_;
  child_ = nullptr;
}

std::string SingleParentFrame::GetType() { return "SingleParentFrame"; }

void SingleParentFrame::Render() const {
  if (child_ && child_->IsVisible()) child_->Render();
}

void SingleParentFrame::RecomputeSize(int rec_width, int rec_height) { SizeToChild(rec_width, rec_height); }

void SingleParentFrame::SetChild(BrixFrame* child) {
  DirtySize();
  if (child == child_) return;
  DeleteChild();
  child_ = child;
  if (child_) child_->SetParent(this);
}

BrixFrame* SingleParentFrame::RemoveChildNoDelete() {
  DirtySize();
  BrixFrame* child = child_;
  child_ = nullptr;
  if (child) child->SetParent(nullptr);
  return child;
}

std::string EditableSingleParentFrame::GetType() { return "EditableSingleParentFrame"; }

// ----- MultiParentFrame -----

MultiParentFrame::~MultiParentFrame() { ClearChildren(); }

std::string MultiParentFrame::GetType() { return "MultiParentFrame"; }

void MultiParentFrame::Render() const {
  for (ListId id = children_.first(); id != 0; id = children_.next(id)) {
    const BrixFrame* c = children_[id];
    if (!c->IsVisible()) continue;
    // In 64 bits: a frame placed near the end of the int range must not wrap into view.
    if ((int64_t)c->GetX() + c->GetWidth() > clip_x1_ && (int64_t)c->GetY() + c->GetHeight() > clip_y1_ &&
        c->GetX() <= clip_x2_ && c->GetY() <= clip_y2_)
      c->Render();
  }
}

void MultiParentFrame::RecomputeSize(int rec_width, int rec_height) {
  width_ = 0;
  height_ = 0;
  for (ListId id = children_.first(); id != 0; id = children_.next(id)) {
    BrixFrame* c = children_[id];
    c->UpdateSize(rec_width, rec_height);
    width_ = std::max(width_, c->GetWidth());
    height_ = std::max(height_, c->GetHeight());
  }
}

ListId MultiParentFrame::AddChild(BrixFrame* child) {
  ASSERT(child != 0);
  DirtySize();
  ListId id = children_.push_back(child);
  child->SetParent(this);
  return id;
}

// Removing a child can shrink the frame, so the size is dirtied as when adding one.
void MultiParentFrame::RemoveChild(ListId id) {
  delete RemoveChildNoDelete(id);
}

BrixFrame* MultiParentFrame::RemoveChildNoDelete(ListId id) {
  BrixFrame* child = children_[id];
  children_.erase(id);
  DirtySize();
  child->SetParent(nullptr);
  return child;
}

void MultiParentFrame::ClearChildren() {
  if (children_.empty()) return;
  // Taken out first, so that nothing reached from a detaching child sees half a list.
  IdList<BrixFrame*> old;
  std::swap(old, children_);
  DirtySize();
  for (ListId id = old.first(); id != 0; id = old.next(id)) {
    old[id]->SetParent(nullptr);
    delete old[id];
  }
}

// ----- FocusFrame -----

FocusFrame::FocusFrame(BrixFrame* child) : SingleParentFrame(nullptr) {
  focus_frame_ = this;
  if (child) SetChild(child);
}

// The child is deleted here, while this frame is still a whole FocusFrame, because
// detaching it asks whether its focus frame (this one) is in focus.
FocusFrame::~FocusFrame() { DeleteChild(); }

std::string FocusFrame::GetType() { return "FocusFrame"; }

FocusFrame* FocusFrame::GetEnclosingFocusFrame() const {
  return parent_ ? parent_->GetFocusFrame() : nullptr;
}

void FocusFrame::RegisterFocusFrames() {
  layer_ = window_->GetNumFocusLayers() - 1;
  layer_ = window_->AddFocusFrame(this);
  FocusFrame* enclosing = GetEnclosingFocusFrame();
  if (enclosing && enclosing->layer_ == layer_) enclosing->num_nested_focus_frames_++;
  if (enclosing && enclosing == window_->GetFocusFrame()) window_->SetFocus(this, false);
  SingleParentFrame::RegisterFocusFrames();
}

void FocusFrame::UnregisterFocusFrames() {
  FocusFrame* enclosing = GetEnclosingFocusFrame();
  if (enclosing && enclosing->layer_ == layer_) enclosing->num_nested_focus_frames_--;
  window_->RemoveFocusFrame(this);
  SingleParentFrame::UnregisterFocusFrames();
}

void FocusFrame::SetIsInFocus(bool is_in_focus) {
  if (is_in_focus == is_in_focus_) return;
  is_in_focus_ = is_in_focus;
  OnFocusChange();
  if (child_) child_->NotifyFocusChange();
}

void FocusFrame::DemandFocus() {
  ASSERT(window_ != 0);
  window_->SetFocus(this, false);
}

// ----- ClippedFrame -----

ClippedFrame::ClippedFrame(BrixFrame* child) : SingleParentFrame(child) {}

std::string ClippedFrame::GetType() { return "ClippedFrame"; }

void ClippedFrame::SetClipRect(int x1, int y1, int x2, int y2) {
  use_own_bounds_ = false;
  rect_x1_ = x1;
  rect_y1_ = y1;
  rect_x2_ = x2;
  rect_y2_ = y2;
}

void ClippedFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  int lx1 = rect_x1_, ly1 = rect_y1_, lx2 = rect_x2_, ly2 = rect_y2_;
  if (use_own_bounds_) {
    lx1 = x;
    ly1 = y;
    lx2 = x + width_ - 1;
    ly2 = y + height_ - 1;
  }
  int cx1 = std::max(clip_x1, lx1), cy1 = std::max(clip_y1, ly1);
  int cx2 = std::min(clip_x2, lx2), cy2 = std::min(clip_y2, ly2);
  BrixFrame::SetPosition(x, y, cx1, cy1, cx2, cy2);
  if (child_) child_->SetPosition(x, y, cx1, cy1, cx2, cy2);
}

void ClippedFrame::Render() const {
  if (clip_x2_ < clip_x1_ || clip_y2_ < clip_y1_) return;
  // A frame drawn outside any window (scripts draw their own) clips against the viewport.
  const int window_height = window_ ? window_->GetHeight() : GlViewportHeight();
  GlPushClip(clip_x1_, window_height - 1 - clip_y2_, clip_x2_ - clip_x1_ + 1, clip_y2_ - clip_y1_ + 1);
  if (child_ && child_->IsVisible()) child_->Render();
  GlPopClip();
}

// ----- TableauFrame -----

TableauFrame::~TableauFrame() { ClearChildren(); }

std::string TableauFrame::GetType() { return "TableauFrame"; }

float TableauFrame::MaxFraction(float position, float justify) {
  if (justify == 0) return 1 - position;
  if (justify == 1) return position;
  return std::min(position / justify, (1 - position) / (1 - justify));
}

ListId TableauFrame::AddChild(BrixFrame* child, float rel_x, float rel_y, float horz_justify,
                              float vert_justify, int depth) {
  ListId result = MultiParentFrame::AddChild(child);
  ChildPos pos;
  pos.horz_justify = horz_justify;
  pos.vert_justify = vert_justify;
  pos.rel_x = rel_x;
  pos.rel_y = rel_y;
  pos.depth = depth;
  pos.order_index = (int)render_order_.size();
  ASSERT(ListId(child_pos_.push_back(pos)) == result);
  render_order_.push_back(result);
  order_dirty_ = true;
  return result;
}

void TableauFrame::SetChildDepth(ListId id, int depth) {
  ChildPos& pos = child_pos_[id];
  pos.depth = depth;
  render_order_[pos.order_index] = 0;
  pos.order_index = (int)render_order_.size();
  render_order_.push_back(id);
  order_dirty_ = true;
}

// The render order must not keep the id of a child that is gone: the id may be reused
// or the frame deleted.
void TableauFrame::ForgetPosition(ListId id) {
  int index = child_pos_[id].order_index;
  if (index >= 0 && index < (int)render_order_.size() && render_order_[index] == id)
    render_order_[index] = 0;
  child_pos_.erase(id);
  order_dirty_ = true;
}

void TableauFrame::RemoveChild(ListId id) {
  ForgetPosition(id);
  MultiParentFrame::RemoveChild(id);
}

BrixFrame* TableauFrame::RemoveChildNoDelete(ListId id) {
  ForgetPosition(id);
  return MultiParentFrame::RemoveChildNoDelete(id);
}

void TableauFrame::ClearChildren() {
  MultiParentFrame::ClearChildren();
  child_pos_.clear();
  render_order_.clear();
  order_dirty_ = false;
}

void TableauFrame::RecomputeSize(int rec_width, int rec_height) {
  width_ = rec_width;
  height_ = rec_height;
  for (ListId id = children_.first(); id != 0; id = children_.next(id)) {
    const ChildPos& pos = child_pos_[id];
    float fw = MaxFraction(pos.rel_x, pos.horz_justify);
    float fh = MaxFraction(pos.rel_y, pos.vert_justify);
    children_[id]->UpdateSize(int(fw * width_), int(fh * height_));
  }
}

void TableauFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  BrixFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  for (ListId id = children_.first(); id != 0; id = children_.next(id)) {
    const ChildPos& pos = child_pos_[id];
    BrixFrame* c = children_[id];
    int cx = int(width_ * pos.rel_x - c->GetWidth() * pos.horz_justify) + x;
    int cy = int(height_ * pos.rel_y - c->GetHeight() * pos.vert_justify) + y;
    c->SetPosition(cx, cy, clip_x1, clip_y1, clip_x2, clip_y2);
  }
}

void TableauFrame::SortRenderOrder() const {
  std::stable_sort(render_order_.begin(), render_order_.end(), [this](ListId a, ListId b) {
    if (a == 0 || b == 0) return a != 0 && b == 0;
    return child_pos_[a].depth < child_pos_[b].depth;
  });
  render_order_.resize(children_.size());
  for (int i = 0; i < (int)render_order_.size(); i++) child_pos_[render_order_[i]].order_index = i;
  order_dirty_ = false;
}

void TableauFrame::Render() const {
  if (order_dirty_) SortRenderOrder();
  for (ListId id : render_order_) {
    const BrixFrame* c = children_[id];
    if (c->IsVisible()) c->Render();
  }
}

// ----- Pings -----

void AbsolutePing::GetCoords(int* x1, int* y1, int* x2, int* y2) {
  *x1 = x1_;
  *y1 = y1_;
  *x2 = x2_;
  *y2 = y2_;
}

void RelativePing::GetCoords(int* x1, int* y1, int* x2, int* y2) {
  int w = frame_->GetWidth(), h = frame_->GetHeight();
  *x1 = int(w * x1_);
  *y1 = int(h * y1_);
  *x2 = int((w - 1) * x2_);
  *y2 = int((h - 1) * y2_);
}

void AddPing(Ping* ping) {
  BrixWindow* window = ping->GetFrame()->GetWindow();
  if (window && window->IsProcessingPings()) {
    HandlePing(ping);
    delete ping;
  } else {
    PingQueue().push_back(ping);
  }
}

void ProcessPings(BrixWindow* window) {
  IdList<Ping*>& queue = PingQueue();
  for (int id = queue.first(); id != 0;) {
    Ping* ping = queue[id];
    BrixWindow* owner = ping->GetFrame()->GetWindow();
    if (owner == window || owner == nullptr) {
      // Taken out before it is handled, so a handler that destroys the frame (and with it
      // the frame's queued pings) cannot free it twice.
      queue.erase(id);
      if (owner == window) HandlePing(ping);
      delete ping;
      // Handlers may change the queue; resume from its start (handled pings are gone).
      id = queue.first();
    } else {
      id = queue.next(id);
    }
  }
}

int GetNumQueuedPings() { return PingQueue().size(); }

// ===================================================================================
// ----- Layout frames -----
// ===================================================================================

namespace {

const int kUnlimitedPixels = 1000000000;

int WindowWidthOf(const BrixFrame* frame) {
  return frame->GetWindow() ? frame->GetWindow()->GetWidth() : 0;
}

int WindowHeightOf(const BrixFrame* frame) {
  return frame->GetWindow() ? frame->GetWindow()->GetHeight() : 0;
}

// A size limit in pixels: a fraction of the window's extent, the recommendation, or none.
int LimitOf(float value, int rec, int window_extent) {
  if (value == kSizeUnlimited) return kUnlimitedPixels;
  if (value == kSizeRecommended) return rec;
  return int(value * window_extent);
}

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

// ----- Padding -----

PaddedFrame::PaddedFrame(BrixFrame* child, int left, int top, int right, int bottom)
    : SingleParentFrame(child), left_(left), top_(top), right_(right), bottom_(bottom) {}

std::string PaddedFrame::GetType() { return "PaddedFrame"; }

void PaddedFrame::SetPadding(int left, int top, int right, int bottom) {
  bool resized = left + right != left_ + right_ || top + bottom != top_ + bottom_;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  if (resized) DirtySize();
}

void PaddedFrame::RecomputeSize(int rec_width, int rec_height) {
  if (!child_) {
    width_ = rec_width;
    height_ = rec_height;
    return;
  }
  child_->UpdateSize(rec_width - left_ - right_, rec_height - top_ - bottom_);
  width_ = child_->GetWidth() + left_ + right_;
  height_ = child_->GetHeight() + top_ + bottom_;
}

void PaddedFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  BrixFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  if (child_) child_->SetPosition(x + left_, y + top_, clip_x1, clip_y1, clip_x2, clip_y2);
}

ScalingPaddedFrame::ScalingPaddedFrame(BrixFrame* child, float left, float top, float right, float bottom)
    : PaddedFrame(child, 0, 0, 0, 0), left_fraction_(left), top_fraction_(top), right_fraction_(right),
      bottom_fraction_(bottom) {}

std::string ScalingPaddedFrame::GetType() { return "ScalingPaddedFrame"; }

void ScalingPaddedFrame::RecomputeSize(int rec_width, int rec_height) {
  int side = std::min(WindowWidthOf(this), WindowHeightOf(this));
  left_ = int(left_fraction_ * side);
  top_ = int(top_fraction_ * side);
  right_ = int(right_fraction_ * side);
  bottom_ = int(bottom_fraction_ * side);
  PaddedFrame::RecomputeSize(rec_width, rec_height);
}

// ----- Minimum sizes -----

MinSizeFrame::MinSizeFrame(BrixFrame* child, float min_width, float min_height, float horz_justify,
                           float vert_justify)
    : SingleParentFrame(child), min_width_(min_width), min_height_(min_height), horz_justify_(horz_justify),
      vert_justify_(vert_justify) {}

std::string MinSizeFrame::GetType() { return "MinSizeFrame"; }
std::string MinWidthFrame::GetType() { return "MinWidthFrame"; }
std::string MinHeightFrame::GetType() { return "MinHeightFrame"; }

void MinSizeFrame::RecomputeSize(int rec_width, int rec_height) {
  int child_width = 0, child_height = 0;
  if (child_) {
    child_->UpdateSize(rec_width, rec_height);
    child_width = child_->GetWidth();
    child_height = child_->GetHeight();
  }
  int target_width = min_width_ == kSizeRecommended ? rec_width : int(min_width_ * WindowWidthOf(this));
  int target_height = min_height_ == kSizeRecommended ? rec_height : int(min_height_ * WindowHeightOf(this));
  x_offset_ = int(horz_justify_ * std::max(0, target_width - child_width));
  y_offset_ = int(vert_justify_ * std::max(0, target_height - child_height));
  width_ = std::max(target_width, child_width);
  height_ = std::max(target_height, child_height);
}

void MinSizeFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  if (child_) child_->SetPosition(x + x_offset_, y + y_offset_, clip_x1, clip_y1, clip_x2, clip_y2);
  BrixFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
}

// ----- Recommended sizes -----

void SingleParentFrame::SizeToChild(int rec_width, int rec_height) {
  if (child_) {
    child_->UpdateSize(rec_width, rec_height);
    width_ = child_->GetWidth();
    height_ = child_->GetHeight();
  } else {
    width_ = rec_width;
    height_ = rec_height;
  }
}

RecWidthFrame::RecWidthFrame(BrixFrame* child, float fraction, float aspect)
    : SingleParentFrame(child), fraction_(fraction), aspect_(aspect) {}

std::string RecWidthFrame::GetType() { return "RecWidthFrame"; }

void RecWidthFrame::RecomputeSize(int, int rec_height) {
  float w = WindowWidthOf(this) * fraction_;
  int child_rec_width = int(w);
  int child_rec_height = aspect_ != -1 ? int(w / aspect_) : rec_height;
  SizeToChild(child_rec_width, child_rec_height);
}

RecHeightFrame::RecHeightFrame(BrixFrame* child, float fraction, float aspect)
    : SingleParentFrame(child), fraction_(fraction), aspect_(aspect) {}

std::string RecHeightFrame::GetType() { return "RecHeightFrame"; }

void RecHeightFrame::RecomputeSize(int rec_width, int) {
  float h = WindowHeightOf(this) * fraction_;
  int child_rec_width = aspect_ != -1 ? int(aspect_ * h) : rec_width;
  int child_rec_height = int(h);
  SizeToChild(child_rec_width, child_rec_height);
}

RecSizeFrame::RecSizeFrame(BrixFrame* child, float width_fraction, float height_fraction)
    : SingleParentFrame(child), width_fraction_(width_fraction), height_fraction_(height_fraction) {}

std::string RecSizeFrame::GetType() { return "RecSizeFrame"; }

void RecSizeFrame::RecomputeSize(int, int) {
  int w = int(WindowWidthOf(this) * width_fraction_);
  int h = int(WindowHeightOf(this) * height_fraction_);
  SizeToChild(w, h);
}

// ----- Scrolling arithmetic -----

int ScrollAxisToRegion(int position, int view, int content, int a1, int a2, bool center) {
  if (view >= content) return 0;
  int result;
  if (center)
    result = (a1 + a2 - view) / 2;
  else if (a2 < a1 + view)
    result = a1 < position ? a1 : a2 < position + view ? position : a2 - view + 1;
  else
    result = position + view <= a2 ? std::max(position, a1) : a2 - view + 1;
  // A region reaching past the content (a centred one near an end, or a ping with
  // coordinates outside the frame) must not scroll past it.
  return Clamp(result, 0, content - view);
}

int RescaleScrollPosition(int position, int old_view, int old_content, int new_view, int new_content) {
  int result;
  if (new_view == old_view)
    result = position;
  else if (old_view >= old_content)
    result = 0;
  else
    result = int((int64_t)(new_content - new_view) * position / (old_content - old_view));
  // Content that shrank under an unchanged view would otherwise leave the view past its end.
  return Clamp(result, 0, std::max(0, new_content - new_view));
}

// ----- Maximum sizes -----

MaxSizeFrame::MaxSizeFrame(BrixFrame* child, float max_width, float max_height)
    : SingleParentFrame(child ? new ClippedFrame(child) : nullptr), max_width_(max_width), max_height_(max_height) {}

std::string MaxSizeFrame::GetType() { return "MaxSizeFrame"; }

BrixFrame* MaxSizeFrame::GetContent() const {
  return child_ ? static_cast<ClippedFrame*>(child_)->GetChild() : nullptr;
}

void MaxSizeFrame::RecomputeSize(int rec_width, int rec_height) {
  if (!child_) {
    width_ = height_ = 0;
    return;
  }
  int old_width = width_, old_height = height_;
  int old_content_width = child_->GetWidth(), old_content_height = child_->GetHeight();
  child_->UpdateSize(rec_width, rec_height);
  int content_width = child_->GetWidth(), content_height = child_->GetHeight();
  width_ = std::min(LimitOf(max_width_, rec_width, WindowWidthOf(this)), content_width);
  height_ = std::min(LimitOf(max_height_, rec_height, WindowHeightOf(this)), content_height);
  scroll_x_ = RescaleScrollPosition(scroll_x_, old_width, old_content_width, width_, content_width);
  scroll_y_ = RescaleScrollPosition(scroll_y_, old_height, old_content_height, height_, content_height);
}

void MaxSizeFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  // Requests made while these are handled wait for the next call.
  std::vector<ScrollRequest> requests;
  requests.swap(requests_);
  BrixFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  if (!child_) return;
  ClippedFrame* clipped = static_cast<ClippedFrame*>(child_);
  bool width_limited = max_width_ != kSizeUnlimited, height_limited = max_height_ != kSizeUnlimited;
  if (width_limited && height_limited)
    clipped->SetClipRect(x, y, x + width_ - 1, y + height_ - 1);
  else if (width_limited)
    clipped->SetClipRect(x, clip_y1, x + width_ - 1, clip_y2);
  else if (height_limited)
    clipped->SetClipRect(clip_x1, y, clip_x2, y + height_ - 1);
  else
    clipped->SetClipRect(clip_x1, clip_y1, clip_x2, clip_y2);
  clipped->SetPosition(x - scroll_x_, y - scroll_y_, clip_x1, clip_y1, clip_x2, clip_y2);
  int content_width = child_->GetWidth(), content_height = child_->GetHeight();
  for (const ScrollRequest& r : requests)
    ScrollToRegion(int(content_width * r.x1 + 0.5f), int(content_height * r.y1 + 0.5f),
                   int(content_width * r.x2 + 0.5f), int(content_height * r.y2 + 0.5f), r.center);
}

void MaxSizeFrame::ScrollToRegion(int x1, int y1, int x2, int y2, bool center) {
  if (!child_) return;
  scroll_x_ = ScrollAxisToRegion(scroll_x_, width_, child_->GetWidth(), x1, x2, center);
  scroll_y_ = ScrollAxisToRegion(scroll_y_, height_, child_->GetHeight(), y1, y2, center);
  SetPosition(x_, y_, clip_x1_, clip_y1_, clip_x2_, clip_y2_);
}

void MaxSizeFrame::RequestScroll(float x1, float y1, float x2, float y2, bool center) {
  requests_.push_back({x1, y1, x2, y2, center});
}

void MaxSizeFrame::OnChildPing(BrixFrame*, int x1, int y1, int x2, int y2, bool center) {
  if (!child_) return;
  int old_x = child_->GetX(), old_y = child_->GetY();
  ScrollToRegion(x1 + scroll_x_, y1 + scroll_y_, x2 + scroll_x_, y2 + scroll_y_, center);
  int dx = child_->GetX() - old_x, dy = child_->GetY() - old_y;
  NewAbsolutePing(x1 + dx, y1 + dy, x2 + dx, y2 + dy, center);
}

MaxWidthFrame::MaxWidthFrame(BrixFrame* child, float max_width)
    : SingleParentFrame(new MaxSizeFrame(child, max_width, kSizeUnlimited)) {}

std::string MaxWidthFrame::GetType() { return "MaxWidthFrame"; }

void MaxWidthFrame::ScrollToRegion(int x1, int x2, bool center) {
  GetMaxSizeFrame()->ScrollToRegion(x1, 0, x2, 0, center);
}

void MaxWidthFrame::RequestScroll(float x1, float x2, bool center) {
  GetMaxSizeFrame()->RequestScroll(x1, 0, x2, 0, center);
}

MaxHeightFrame::MaxHeightFrame(BrixFrame* child, float max_height)
    : SingleParentFrame(new MaxSizeFrame(child, kSizeUnlimited, max_height)) {}

std::string MaxHeightFrame::GetType() { return "MaxHeightFrame"; }

void MaxHeightFrame::ScrollToRegion(int y1, int y2, bool center) {
  GetMaxSizeFrame()->ScrollToRegion(0, y1, 0, y2, center);
}

void MaxHeightFrame::RequestScroll(float y1, float y2, bool center) {
  GetMaxSizeFrame()->RequestScroll(0, y1, 0, y2, center);
}

ExactWidthFrame::ExactWidthFrame(BrixFrame* child, float width)
    : MaxWidthFrame(new MinWidthFrame(child, width, 0), width) {}

std::string ExactWidthFrame::GetType() { return "ExactWidthFrame"; }

ExactHeightFrame::ExactHeightFrame(BrixFrame* child, float height)
    : MaxHeightFrame(new MinHeightFrame(child, height, 0), height) {}

std::string ExactHeightFrame::GetType() { return "ExactHeightFrame"; }

// ----- Tables -----

TableFrame::TableFrame(int columns, int rows, float horz_justify, float vert_justify)
    : columns_(0), rows_(0), horz_justify_(horz_justify), vert_justify_(vert_justify) {
  Resize(columns, rows);
}

std::string TableFrame::GetType() { return "TableFrame"; }

void TableFrame::CheckCell(int column, int row) const {
  ASSERT(column >= 0 && column < columns_ && row >= 0 && row < rows_);
}

BrixFrame* TableFrame::GetCell(int column, int row) const {
  CheckCell(column, row);
  ListId id = CellAt(column, row).id;
  return id ? children_[id] : nullptr;
}

void TableFrame::SetCell(int column, int row, BrixFrame* frame, CellSize horz_size, CellSize vert_size) {
  SetCell(column, row, frame, horz_size, vert_size, horz_justify_, vert_justify_);
}

void TableFrame::SetCell(int column, int row, BrixFrame* frame, CellSize horz_size, CellSize vert_size,
                         float horz_justify, float vert_justify) {
  CheckCell(column, row);
  ListId old = CellAt(column, row).id;
  // The frame already in the cell is kept (deleting it would leave the cell holding a freed frame).
  if (old && children_[old] == frame) frame = RemoveChildNoDelete(old);
  else if (old) RemoveChild(old);
  CellAt(column, row).id = 0;
  Cell cell;
  cell.horz_kind = horz_size.kind;
  cell.horz_value = horz_size.value;
  cell.vert_kind = vert_size.kind;
  cell.vert_value = vert_size.value;
  cell.horz_justify = horz_justify;
  cell.vert_justify = vert_justify;
  cell.id = frame ? AddChild(frame) : 0;
  CellAt(column, row) = cell;
  DirtySize();
}

BrixFrame* TableFrame::RemoveCell(int column, int row) {
  CheckCell(column, row);
  Cell& cell = CellAt(column, row);
  ListId id = cell.id;
  cell = Cell();
  DirtySize();
  return id ? RemoveChildNoDelete(id) : nullptr;
}

template <class Source>
void TableFrame::Rebuild(int columns, int rows, Source source) {
  ASSERT(columns >= 0 && rows >= 0);
  std::vector<Cell> cells(columns * rows);
  std::vector<bool> kept(cells_.size(), false);
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < columns; c++) {
      int from = source(c, r);
      if (from < 0) continue;
      cells[c + r * columns] = cells_[from];
      kept[from] = true;
    }
  }
  std::vector<ListId> dropped;
  for (size_t i = 0; i < cells_.size(); i++)
    if (!kept[i] && cells_[i].id) dropped.push_back(cells_[i].id);
  cells_.swap(cells);
  columns_ = columns;
  rows_ = rows;
  columns_info_.assign(columns, Line());
  rows_info_.assign(rows, Line());
  for (ListId id : dropped) RemoveChild(id);
  DirtySize();
}

void TableFrame::Resize(int columns, int rows) {
  int old_columns = columns_, old_rows = rows_;
  Rebuild(columns, rows, [&](int c, int r) { return c < old_columns && r < old_rows ? c + r * old_columns : -1; });
}

void TableFrame::InsertRow(int index) {
  ASSERT(index >= 0 && index <= rows_);
  int old_columns = columns_;
  Rebuild(columns_, rows_ + 1, [&](int c, int r) {
    if (r == index) return -1;
    return c + (r < index ? r : r - 1) * old_columns;
  });
}

void TableFrame::InsertColumn(int index) {
  ASSERT(index >= 0 && index <= columns_);
  int old_columns = columns_;
  Rebuild(columns_ + 1, rows_, [&](int c, int r) {
    if (c == index) return -1;
    return (c < index ? c : c - 1) + r * old_columns;
  });
}

void TableFrame::DeleteRow(int index) {
  ASSERT(index >= 0 && index < rows_);
  int old_columns = columns_;
  Rebuild(columns_, rows_ - 1, [&](int c, int r) { return c + (r < index ? r : r + 1) * old_columns; });
}

void TableFrame::DeleteColumn(int index) {
  ASSERT(index >= 0 && index < columns_);
  int old_columns = columns_;
  Rebuild(columns_ - 1, rows_, [&](int c, int r) { return (c < index ? c : c + 1) + r * old_columns; });
}

void TableFrame::SetPadding(float horz_padding, float vert_padding) {
  if (horz_padding == horz_padding_ && vert_padding == vert_padding_) return;
  horz_padding_ = horz_padding;
  vert_padding_ = vert_padding;
  DirtySize();
}

namespace {

// The share of one cell along one axis (for the round-up flags).
double CellShare(int kind, float value, int available, int count) {
  float f = kind == CellSize::Default ? 1.0f / count : kind == CellSize::Fraction ? value : 0.0f;
  return (double)available * f + 1e-6 / count;
}

// Flags the lines whose truncated share loses the carry of the shares before them, so that
// three equal columns of 100 pixels get 33, 33 and 34.
void FlagRoundUps(const std::vector<double>& shares, std::vector<bool>* flags) {
  flags->assign(shares.size(), false);
  double sum = 0;
  for (size_t i = 0; i < shares.size(); i++) {
    (*flags)[i] = (int64_t)sum + (int64_t)shares[i] != (int64_t)(sum + shares[i]);
    sum += shares[i];
  }
}

// What a cell is recommended along one axis. `available` has the gaps taken off, while `used`
// counts them, so a filling cell measures against the whole recommendation (the gaps once).
int CellRecommendation(int kind, float value, int available, int gaps, int used, int line_size, bool round_up,
                       int count) {
  switch (kind) {
    case CellSize::Match:
      return line_size;
    case CellSize::Fill:
    case CellSize::GreedyFill:
      return available + gaps - used + line_size;
    default: {
      float f = kind == CellSize::Fraction ? value : 1.0f / count;
      return round_up ? int(available * f + 0.999999f) : int(available * f);
    }
  }
}

}  // namespace

void TableFrame::RecomputeSize(int rec_width, int rec_height) {
  int hpad = int(WindowHeightOf(this) * horz_padding_ + 0.5f);
  int vpad = int(WindowHeightOf(this) * vert_padding_ + 0.5f);
  int horz_gaps = std::max(columns_ - 1, 0) * hpad, vert_gaps = std::max(rows_ - 1, 0) * vpad;
  int avail_w = rec_width - horz_gaps, avail_h = rec_height - vert_gaps;
  for (Line& l : columns_info_) l = Line();
  for (Line& l : rows_info_) l = Line();

  std::vector<double> column_shares(columns_, 0.0), row_shares(rows_, 0.0);
  for (int r = 0; r < rows_; r++) {
    for (int c = 0; c < columns_; c++) {
      const Cell& cell = CellAt(c, r);
      column_shares[c] = std::max(column_shares[c], CellShare(cell.horz_kind, cell.horz_value, avail_w, columns_));
      row_shares[r] = std::max(row_shares[r], CellShare(cell.vert_kind, cell.vert_value, avail_h, rows_));
    }
  }
  FlagRoundUps(column_shares, &column_round_up_);
  FlagRoundUps(row_shares, &row_round_up_);

  int total_w = horz_gaps, total_h = vert_gaps;
  for (int pass = 0; pass < 4; pass++) {
    for (int r = 0; r < rows_; r++) {
      for (int c = 0; c < columns_; c++) {
        const Cell& cell = CellAt(c, r);
        if (!cell.id) continue;
        bool greedy = cell.horz_kind == CellSize::GreedyFill || cell.vert_kind == CellSize::GreedyFill;
        int cell_class = cell.horz_kind == CellSize::Match || cell.vert_kind == CellSize::Match  ? 2
                         : cell.horz_kind == CellSize::Fill || cell.vert_kind == CellSize::Fill ? 1
                                                                                                 : 0;
        if (pass < 3 ? cell_class != pass : !greedy) continue;
        Line& column = columns_info_[c];
        Line& row = rows_info_[r];
        BrixFrame* frame = children_[cell.id];
        frame->UpdateSize(CellRecommendation(cell.horz_kind, cell.horz_value, avail_w, horz_gaps, total_w, column.size,
                                             column_round_up_[c], columns_),
                          CellRecommendation(cell.vert_kind, cell.vert_value, avail_h, vert_gaps, total_h, row.size,
                                             row_round_up_[r], rows_));
        if (frame->GetWidth() > column.size) {
          total_w += frame->GetWidth() - column.size;
          column.size = frame->GetWidth();
        }
        if (frame->GetHeight() > row.size) {
          total_h += frame->GetHeight() - row.size;
          row.size = frame->GetHeight();
        }
      }
    }
  }
  for (int c = 1; c < columns_; c++)
    columns_info_[c].position = columns_info_[c - 1].position + hpad + columns_info_[c - 1].size;
  for (int r = 1; r < rows_; r++) rows_info_[r].position = rows_info_[r - 1].position + vpad + rows_info_[r - 1].size;
  width_ = total_w;
  height_ = total_h;
}

void TableFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  BrixFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  for (int r = 0; r < rows_; r++) {
    for (int c = 0; c < columns_; c++) {
      const Cell& cell = CellAt(c, r);
      if (!cell.id) continue;
      BrixFrame* frame = children_[cell.id];
      const Line& column = columns_info_[c];
      const Line& row = rows_info_[r];
      frame->SetPosition(column.position + x + int((column.size - frame->GetWidth()) * cell.horz_justify),
                         row.position + y + int((row.size - frame->GetHeight()) * cell.vert_justify), clip_x1,
                         clip_y1, clip_x2, clip_y2);
    }
  }
}

RowFrame::RowFrame(const std::vector<BrixFrame*>& frames, const std::vector<CellSize>& sizes, float horz_justify,
                   float vert_justify)
    : SingleParentFrame(new TableFrame((int)frames.size(), 1, horz_justify, vert_justify)) {
  for (size_t i = 0; i < frames.size(); i++)
    GetTable()->SetCell((int)i, 0, frames[i], i < sizes.size() ? sizes[i] : CellSize());
}

std::string RowFrame::GetType() { return "RowFrame"; }

ColFrame::ColFrame(const std::vector<BrixFrame*>& frames, const std::vector<CellSize>& sizes, float horz_justify,
                   float vert_justify)
    : SingleParentFrame(new TableFrame(1, (int)frames.size(), horz_justify, vert_justify)) {
  for (size_t i = 0; i < frames.size(); i++)
    GetTable()->SetCell(0, (int)i, frames[i], CellSize(), i < sizes.size() ? sizes[i] : CellSize());
}

std::string ColFrame::GetType() { return "ColFrame"; }
