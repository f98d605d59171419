/*
 * Implements the frame tree: the base frame's sizing cache and focus bookkeeping, the container
 * operations that pass each call down to the children, and the single, multi, focus, clipped and
 * tableau frames. Layout runs top-down: a parent's RecomputeSize calls UpdateSize on each child,
 * and SetPosition then hands each child its origin and clip rectangle. A frame finds its window
 * and its focus frame through pointers copied down the tree by SetParent, so a subtree attached to
 * a windowed parent registers its focus frames at that moment. Pings wait in one process-wide
 * queue until their window runs ProcessPings, which passes each one up to the frame's parent.
 */
#include "Brix/BrixFrameBase.h"


#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "Brix/BrixWindow.h"
#include "Brix/OpenGl.h"

namespace {

// A new frame's clip rectangle runs from -kNoClip to kNoClip on both axes, so until it is placed
// nothing in it is clipped.
const int kNoClip = 1000000000;

// The remembered recommendation of a frame whose size must be recomputed. Any recommendation,
// negative ones included, can be remembered, so the marker lies outside what layouts pass.
const int kDirtySize = INT_MIN;

// One line of a context dump, with inclusive corners: x=10 and width=5 give a right edge of 14.
// The prefix's last character becomes '+', so "||" prints as "|+" and an empty prefix prints
// nothing.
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
  // Allocated once and never deleted, so the queue is still there for any frame destructor that
  // checks it.
  static IdList<Ping*>* queue = new IdList<Ping*>();
  return *queue;
}

// Moves the ping from the frame's own coordinates into the parent's by adding the frame's offset
// inside the parent. For a frame at (30, 40) in a parent at (10, 10), (0, 0)-(5, 5) becomes (20,
// 30)-(25, 35). The base OnChildPing queues a new ping on the parent, so a request climbs one
// ancestor at a time until an override consumes it or a parentless frame drops it.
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
  // The next id is read before the current entry is erased.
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
  // Containers must detach a child with SetParent(nullptr) before they delete it.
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

// The point must lie in the intersection of the frame's rectangle and its clip rectangle, both
// inclusive. With x_=10, width_=5 and clip_x2_=12, only x from 10 to 12 passes.
bool BrixFrame::IsPointVisible(int x, int y) {
  int x1 = std::max(x_, clip_x1_), y1 = std::max(y_, clip_y1_);
  int x2 = std::min(x_ + width_ - 1, clip_x2_), y2 = std::min(y_ + height_ - 1, clip_y2_);
  return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

bool BrixFrame::IsPointVisibleInFocusFrame(int x, int y) {
  if (focus_frame_) return focus_frame_->IsPointVisible(x, y);
  return IsPointVisible(x, y);
}

// By default a frame takes whatever size it is recommended.
void BrixFrame::RecomputeSize(int rec_width, int rec_height) {
  width_ = rec_width;
  height_ = rec_height;
}

void BrixFrame::OnChildPing(BrixFrame*, int x1, int y1, int x2, int y2, bool center) {
  NewAbsolutePing(x1, y1, x2, y2, center);
}

void BrixFrame::OnFocusChange() {}
// Sizes given as fractions of the window depend on its size, so the cached recommendation must be
// invalidated.
void BrixFrame::OnWindowResize(int, int) { DirtySize(); }

// With extend_up, the ancestors' lines come first, each without a prefix, so the dump reads from
// the root down to this frame.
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

// The cache compares the raw recommendation, while the size passed on is at least 1. A
// recommendation of 0x0 calls RecomputeSize(1, 1) and stores 0, 0, so a second UpdateSize(0, 0)
// returns at once.
void BrixFrame::UpdateSize(int rec_width, int rec_height) {
  if (rec_width == old_rec_width_ && rec_height == old_rec_height_) return;
  RecomputeSize(std::max(rec_width, 1), std::max(rec_height, 1));
  old_rec_width_ = rec_width;
  old_rec_height_ = rec_height;
}

// The walk upward stops at the first parent that is already dirty. This relies on a dirty frame's
// ancestors being dirty too.
void BrixFrame::DirtySize() {
  for (BrixFrame* f = this;; f = f->parent_) {
    f->old_rec_width_ = kDirtySize;
    f->old_rec_height_ = kDirtySize;
    if (!f->parent_ || f->parent_->old_rec_width_ == kDirtySize) break;
  }
}

// The order matters here. Focus frames leave the old window while window_ still names it. The new
// focus frame and window are set before registering, so the subtree registers with the new window.
// was_in_focus is taken before any change, so a focus change is reported once.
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

// The frame must fill exactly the rectangle of its in-focus focus frame, and that focus frame must
// have no nested focus frames in its layer.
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
  // Every eligible child is offered the event, even after one has handled it. The result says
  // whether any child did.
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

// Each child gets the container's own origin and clip rectangle, so children overlap. Containers
// that arrange their children override this.
template <class Children>
void ParentFrame<Children>::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  BrixFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  ForEachChild([&](BrixFrame* c, bool) {
    c->SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
    return false;
  });
}

// Stops at the first child that reports itself a magnet.
template <class Children>
bool ParentFrame<Children>::IsFocusMagnet(const KeyEvent& event) {
  return ForEachChild([&](BrixFrame* c, bool) { return c->GetFocusFrame() != c && c->IsFocusMagnet(event); });
}

// The container's own size is dirtied before the children are told.
template <class Children>
void ParentFrame<Children>::OnWindowResize(int width, int height) {
  DirtySize();
  ForEachChild([&](BrixFrame* c, bool) {
    c->OnWindowResize(width, height);
    return false;
  });
}

// Each child's prefix gains "|" while later siblings follow and " " for the last one, which draws
// the branches of the tree in the dump.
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

// Only children whose window differs are visited, so unchanged subtrees are skipped.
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

// FocusFrame overrides this with a no-op, so the new focus frame goes down only as far as the next
// nested focus frame.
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

// The member templates are defined only in this file, so both container kinds are instantiated
// here.
template class ParentFrame<SingleParentFrame>;
template class ParentFrame<MultiParentFrame>;

// ----- SingleParentFrame -----

SingleParentFrame::SingleParentFrame(BrixFrame* child) {
  if (child) SetChild(child);
}

SingleParentFrame::~SingleParentFrame() { DeleteChild(); }

// Detaching first satisfies the destructor's check that the frame has no parent, and it
// unregisters the child's focus frames.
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

// The size is dirtied even when the same child is set again. In that case nothing is deleted.
void SingleParentFrame::SetChild(BrixFrame* child) {
  DirtySize();
  if (child == child_) return;
  DeleteChild();
  child_ = child;
  if (child_) child_->SetParent(this);
}

// child_ is cleared before detaching, so anything the detach calls sees the container as empty.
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

// Children whose rectangle lies entirely outside this frame's clip rectangle are not drawn.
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

// Every child gets the same recommendation, and the frame becomes the maximum of their sizes.
// Without children it is 0x0.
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

// SetParent runs after insertion, so the child picks up this container's window and focus frame
// while already listed.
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

// The child is erased from the list before it is detached.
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
  // Children are detached and deleted in insertion order.
  for (ListId id = old.first(); id != 0; id = old.next(id)) {
    old[id]->SetParent(nullptr);
    delete old[id];
  }
}

// ----- FocusFrame -----

FocusFrame::FocusFrame(BrixFrame* child) : SingleParentFrame(nullptr) {
  // focus_frame_ is set to this before the child is attached, so the child's subtree takes this
  // frame as its focus frame. The base therefore gets no child.
  focus_frame_ = this;
  if (child) SetChild(child);
}

// The child is deleted here, while this frame is still a whole FocusFrame, because
// detaching it asks whether its focus frame (this one) is in focus.
FocusFrame::~FocusFrame() { DeleteChild(); }

std::string FocusFrame::GetType() { return "FocusFrame"; }

// The parent's focus frame is used because this frame's own focus_frame_ is itself.
FocusFrame* FocusFrame::GetEnclosingFocusFrame() const {
  return parent_ ? parent_->GetFocusFrame() : nullptr;
}

// layer_ holds the top layer index while AddFocusFrame runs, and the value it returns becomes the
// layer. If the enclosing frame shares that layer, it counts this one as nested, and if the
// enclosing frame holds the window's focus, focus moves here. The descendants register afterwards,
// so they find this frame already set up.
void FocusFrame::RegisterFocusFrames() {
  layer_ = window_->GetNumFocusLayers() - 1;
  layer_ = window_->AddFocusFrame(this);
  FocusFrame* enclosing = GetEnclosingFocusFrame();
  if (enclosing && enclosing->layer_ == layer_) enclosing->num_nested_focus_frames_++;
  if (enclosing && enclosing == window_->GetFocusFrame()) window_->SetFocus(this, false);
  SingleParentFrame::RegisterFocusFrames();
}

// This mirrors registration: the enclosing frame's nested count is undone before this frame leaves
// the window, then the descendants follow.
void FocusFrame::UnregisterFocusFrames() {
  FocusFrame* enclosing = GetEnclosingFocusFrame();
  if (enclosing && enclosing->layer_ == layer_) enclosing->num_nested_focus_frames_--;
  window_->RemoveFocusFrame(this);
  SingleParentFrame::UnregisterFocusFrames();
}

// Nested focus frames ignore NotifyFocusChange, so this notification stops at them. The window
// sets each one's flag separately.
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

// Corners are absolute and inclusive, and they are intersected with the parent's clip rectangle at
// the next SetPosition.
void ClippedFrame::SetClipRect(int x1, int y1, int x2, int y2) {
  use_own_bounds_ = false;
  rect_x1_ = x1;
  rect_y1_ = y1;
  rect_x2_ = x2;
  rect_y2_ = y2;
}

// The effective clip rectangle is the intersection of the parent's clip rectangle with either the
// frame's bounds or the explicit rectangle. With x=10, width_=100 and a parent clip of 0 to 50,
// the x range is 10 to 50.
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
  // An empty intersection draws nothing and pushes no scissor.
  if (clip_x2_ < clip_x1_ || clip_y2_ < clip_y1_) return;
  // A frame drawn outside any window (scripts draw their own) clips against the viewport.
  const int window_height = window_ ? window_->GetHeight() : GlViewportHeight();
  // GL scissor rows count from the bottom. With a height of 600 and clip rows 10 to 59, the box
  // starts at row 540 and is 50 rows high.
  GlPushClip(clip_x1_, window_height - 1 - clip_y2_, clip_x2_ - clip_x1_ + 1, clip_y2_ - clip_y1_ + 1);
  if (child_ && child_->IsVisible()) child_->Render();
  GlPopClip();
}

// ----- TableauFrame -----

TableauFrame::~TableauFrame() { ClearChildren(); }

std::string TableauFrame::GetType() { return "TableauFrame"; }

// At a justification of 0 or 1 there is no division. Position 0.25 with justify 0.5 gives min(0.5,
// 1.5) = 0.5. With justify 0 it gives 0.75.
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
  // This requires child_pos_ and children_ to hand out the same id for every insertion, so one id
  // indexes both.
  ASSERT(ListId(child_pos_.push_back(pos)) == result);
  render_order_.push_back(result);
  order_dirty_ = true;
  return result;
}

// The old render slot is zeroed and the child is appended. The stable sort then puts it after
// other children of the same depth.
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

// The positions and render order are emptied after the children, since they only describe the
// children.
void TableauFrame::ClearChildren() {
  MultiParentFrame::ClearChildren();
  child_pos_.clear();
  render_order_.clear();
  order_dirty_ = false;
}

// Each child is recommended the largest size that keeps it inside the tableau. Width 800, rel_x
// 0.25 and justify 0.5 recommend 400.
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

// The child's justify point sits at rel_x of the width: 800*0.25 - 400*0.5 + x puts a 400-wide
// child at x.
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

// Zeroed slots sort to the end and are cut off by the resize, which assumes exactly one live entry
// per child. The order indexes are then renumbered. The members are mutable because Render, which
// is const, calls this.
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

// The far corner scales by size minus one, so with w=100 a range of 0 to 1 maps to pixels 0 to 99.
void RelativePing::GetCoords(int* x1, int* y1, int* x2, int* y2) {
  int w = frame_->GetWidth(), h = frame_->GetHeight();
  *x1 = int(w * x1_);
  *y1 = int(h * y1_);
  *x2 = int((w - 1) * x2_);
  *y2 = int((h - 1) * y2_);
}

// A ping on a frame outside any window is always queued.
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

// Counts the pings of every window, plus those of frames in none.
int GetNumQueuedPings() { return PingQueue().size(); }
