// Frames: the rectangles everything on screen is made of. A frame sizes itself when asked
// (UpdateSize -> RecomputeSize), is then placed (SetPosition: position and clip rectangle)
// and drawn (Render). Containers own their children. Focus frames are the frames' side of
// keyboard focus; pings ask the ancestors of a frame to bring a region of it into view.
#pragma once

#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/Input.h"

class BrixWindow;
class FocusFrame;
typedef int ListId;

// Growable array of linked nodes with stable integer ids (> 0). Node 0 is the sentinel:
// its next is the first item and its previous the last. Free nodes are chained through
// their next field. Storage starts at 10 nodes on the first insertion and doubles when
// full. Iteration follows insertion order. References into the list are invalidated by
// push_back.
template <class T>
class IdList {
 public:
  int push_back(const T& value) {
    if (first_free_ == 0) Grow();
    int id = first_free_;
    Node& n = nodes_[id];
    first_free_ = n.next;
    int last = nodes_[0].prev;
    n.value = value;
    n.prev = last;
    n.next = 0;
    nodes_[last].next = id;
    nodes_[0].prev = id;
    size_++;
    return id;
  }
  void erase(int id) {
    ASSERT(IsValid(id));
    Node& n = nodes_[id];
    nodes_[n.prev].next = n.next;
    nodes_[n.next].prev = n.prev;
    n.value = T();
    n.prev = kFree;
    n.next = first_free_;
    first_free_ = id;
    size_--;
  }
  void clear() {
    nodes_.clear();
    first_free_ = 0;
    size_ = 0;
  }
  bool IsValid(int id) const {
    return id > 0 && id < (int)nodes_.size() && nodes_[id].prev != kFree;
  }
  T& operator[](int id) {
    ASSERT(IsValid(id));
    return nodes_[id].value;
  }
  const T& operator[](int id) const {
    ASSERT(IsValid(id));
    return nodes_[id].value;
  }
  // Ids in insertion order: for (id = first(); id != 0; id = next(id)).
  int first() const { return nodes_.empty() ? 0 : nodes_[0].next; }
  int next(int id) const { return nodes_[id].next; }
  int last() const { return nodes_.empty() ? 0 : nodes_[0].prev; }
  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int capacity() const { return (int)nodes_.size(); }

 private:
  static const int kFree = -1;
  struct Node {
    T value = T();
    int prev = 0;
    int next = 0;
  };
  void Grow() {
    int old_size = (int)nodes_.size();
    int new_size = old_size == 0 ? 10 : old_size * 2;
    nodes_.resize(new_size);
    int start = old_size == 0 ? 1 : old_size;
    for (int i = start; i < new_size; i++) {
      nodes_[i].prev = kFree;
      nodes_[i].next = i + 1 < new_size ? i + 1 : 0;
    }
    first_free_ = start;
  }
  std::vector<Node> nodes_;
  int first_free_ = 0;
  int size_ = 0;
};

// ----- BrixFrame -----

class BrixFrame {
 public:
  BrixFrame();
  virtual ~BrixFrame();

  // The virtual operations, in their fixed slot order.
  virtual std::string GetType();
  virtual void Render() const = 0;
  virtual bool OnKeyEvent(const KeyEvent& event, bool gained_focus);
  virtual void Think(int dt);
  virtual void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2);
  virtual bool IsFocusMagnet(const KeyEvent& event);
  virtual bool IsPointVisible(int x, int y);
  virtual bool IsPointVisibleInFocusFrame(int x, int y);
  virtual void RecomputeSize(int rec_width, int rec_height);
  virtual void OnChildPing(BrixFrame* child, int x1, int y1, int x2, int y2, bool center);
  virtual void OnFocusChange();
  virtual void OnWindowResize(int width, int height);
  virtual std::string GetContextString(bool extend_down, bool extend_up, const std::string& prefix);
  virtual void SetWindow(BrixWindow* window);
  virtual void RegisterFocusFrames();
  virtual void UnregisterFocusFrames();
  virtual void SetFocusFrame(FocusFrame* focus_frame);
  virtual void NotifyFocusChange();

  // Layout entry point: recomputes the size unless the recommendation equals the last one
  // and nothing below was dirtied since.
  void UpdateSize(int rec_width, int rec_height);
  // Forces RecomputeSize on the next UpdateSize of this frame and of its ancestors.
  void DirtySize();
  // Attaches to (or, with null, detaches from) a parent; used by the containers.
  void SetParent(BrixFrame* parent);

  BrixFrame* GetParent() const { return parent_; }
  BrixWindow* GetWindow() const { return window_; }
  FocusFrame* GetFocusFrame() const { return focus_frame_; }
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetClipX1() const { return clip_x1_; }
  int GetClipY1() const { return clip_y1_; }
  int GetClipX2() const { return clip_x2_; }
  int GetClipY2() const { return clip_y2_; }

  void Show() { visible_ = true; }
  void Hide() { visible_ = false; }
  bool IsVisible() const { return visible_; }
  bool IsInFocus() const;
  bool IsPrimaryFocus() const;

  void NewAbsolutePing(int x1, int y1, int x2, int y2, bool center);
  void NewRelativePing(float x1, float y1, float x2, float y2, bool center);

 protected:
  BrixFrame* parent_;
  BrixWindow* window_;
  int old_rec_width_, old_rec_height_;
  int width_, height_;
  int x_, y_;
  int clip_x1_, clip_y1_, clip_x2_, clip_y2_;
  FocusFrame* focus_frame_;
  bool visible_;

 private:
  BrixFrame(const BrixFrame&) = delete;
  BrixFrame& operator=(const BrixFrame&) = delete;
};

// ----- Containers -----

// A frame with at most one owned child, by default the same size and place as the child.
class SingleParentFrame : public BrixFrame {
 public:
  explicit SingleParentFrame(BrixFrame* child = nullptr);
  ~SingleParentFrame() override;

  std::string GetType() override;
  void Render() const override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Think(int dt) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  bool IsFocusMagnet(const KeyEvent& event) override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void OnWindowResize(int width, int height) override;
  std::string GetContextString(bool extend_down, bool extend_up, const std::string& prefix) override;
  void SetWindow(BrixWindow* window) override;
  void RegisterFocusFrames() override;
  void UnregisterFocusFrames() override;
  void SetFocusFrame(FocusFrame* focus_frame) override;
  void NotifyFocusChange() override;

  BrixFrame* GetChild() const { return child_; }

 protected:
  // Detaches and deletes the old child, then attaches the new one (null allowed).
  void SetChild(BrixFrame* child);
  // Detaches the child and hands it back to the caller.
  BrixFrame* RemoveChildNoDelete();
  // Detaches and deletes the child, leaving none.
  void DeleteChild();

  BrixFrame* child_ = nullptr;
};

// A SingleParentFrame whose child can be replaced or taken out from outside.
class EditableSingleParentFrame : public SingleParentFrame {
 public:
  explicit EditableSingleParentFrame(BrixFrame* child = nullptr) : SingleParentFrame(child) {}
  std::string GetType() override;
  using SingleParentFrame::SetChild;
  using SingleParentFrame::RemoveChildNoDelete;
};

// A frame with any number of owned children, overlapping at its own position.
class MultiParentFrame : public BrixFrame {
 public:
  MultiParentFrame() {}
  ~MultiParentFrame() override;

  std::string GetType() override;
  void Render() const override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Think(int dt) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  bool IsFocusMagnet(const KeyEvent& event) override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void OnWindowResize(int width, int height) override;
  std::string GetContextString(bool extend_down, bool extend_up, const std::string& prefix) override;
  void SetWindow(BrixWindow* window) override;
  void RegisterFocusFrames() override;
  void UnregisterFocusFrames() override;
  void SetFocusFrame(FocusFrame* focus_frame) override;
  void NotifyFocusChange() override;

  ListId AddChild(BrixFrame* child);
  void RemoveChild(ListId id);
  BrixFrame* RemoveChildNoDelete(ListId id);
  void ClearChildren();

  int GetNumChildren() const { return children_.size(); }
  BrixFrame* GetChild(ListId id) const { return children_[id]; }
  // Children in insertion order: for (id = GetFirstChildId(); id != 0; id = GetNextChildId(id)).
  ListId GetFirstChildId() const { return children_.first(); }
  ListId GetNextChildId(ListId id) const { return children_.next(id); }

 protected:
  IdList<BrixFrame*> children_;
};

// ----- Focus -----

// A frame that can hold keyboard focus. The window keeps the focus frames of each layer
// in a ring (focus_prev_ / focus_next_) and sets the in-focus flag along the chain of
// focus frames enclosing the current one.
class FocusFrame : public SingleParentFrame {
 public:
  explicit FocusFrame(BrixFrame* child);
  ~FocusFrame() override;

  std::string GetType() override;
  void RegisterFocusFrames() override;
  void UnregisterFocusFrames() override;
  // A focus frame is its own focus frame and stops focus-change propagation from above.
  void SetFocusFrame(FocusFrame*) override {}
  void NotifyFocusChange() override {}

  bool GetIsInFocus() const { return is_in_focus_; }
  void SetIsInFocus(bool is_in_focus);  // called by the window only
  // False while focus frames of the same layer are registered inside this one.
  bool CanBePrimaryFocus() const { return num_nested_focus_frames_ == 0; }
  // The focus frame of the parent, or null without parent.
  FocusFrame* GetEnclosingFocusFrame() const;
  // Makes this frame the current focus of its layer (not user-initiated).
  void DemandFocus();
  int GetNumNestedFocusFrames() const { return num_nested_focus_frames_; }

  FocusFrame* focus_prev_ = nullptr;
  FocusFrame* focus_next_ = nullptr;
  int layer_ = 0;

 private:
  bool is_in_focus_ = false;
  int num_nested_focus_frames_ = 0;
};

// Clips its child to its own bounds or to an explicit rectangle (GL scissor test).
class ClippedFrame : public SingleParentFrame {
 public:
  explicit ClippedFrame(BrixFrame* child);

  std::string GetType() override;
  void Render() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

  // Clip to the given rectangle (inclusive corners) instead of the frame's own bounds.
  void SetClipRect(int x1, int y1, int x2, int y2);
  // Clip to the frame's own bounds (the default).
  void SetUseOwnBounds(bool use_own_bounds) { use_own_bounds_ = use_own_bounds; }
  bool GetUseOwnBounds() const { return use_own_bounds_; }

 private:
  bool use_own_bounds_ = true;
  int rect_x1_ = 0, rect_y1_ = 0, rect_x2_ = -1, rect_y2_ = -1;
};

// Children placed at relative positions over the whole frame, drawn in depth order
// (higher depth later, equal depths in the order they were given their depth).
class TableauFrame : public MultiParentFrame {
 public:
  TableauFrame() {}
  ~TableauFrame() override;

  std::string GetType() override;
  void Render() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

  ListId AddChild(BrixFrame* child, float rel_x, float rel_y, float horz_justify, float vert_justify,
                  int depth);
  void SetChildDepth(ListId id, int depth);
  void RemoveChild(ListId id);
  BrixFrame* RemoveChildNoDelete(ListId id);
  void ClearChildren();

  // The largest fraction of the tableau's extent a child placed at position p with
  // justification j can take without leaving the tableau.
  static float MaxFraction(float position, float justify);

 private:
  struct ChildPos {
    float horz_justify = 0, vert_justify = 0;
    float rel_x = 0, rel_y = 0;
    int depth = 0;
    int order_index = 0;
  };
  void ForgetPosition(ListId id);
  void SortRenderOrder() const;

  mutable IdList<ChildPos> child_pos_;
  mutable std::vector<ListId> render_order_;
  mutable bool order_dirty_ = false;
};

// ----- Pings -----

// A request to bring a rectangle of a frame (in the frame's own coordinates) into view.
class Ping {
 public:
  Ping(BrixFrame* frame, bool center) : frame_(frame), center_(center) {}
  virtual ~Ping() {}
  virtual void GetCoords(int* x1, int* y1, int* x2, int* y2) = 0;
  BrixFrame* GetFrame() const { return frame_; }
  bool GetCenter() const { return center_; }

 protected:
  BrixFrame* frame_;
  bool center_;
};

class AbsolutePing : public Ping {
 public:
  AbsolutePing(BrixFrame* frame, int x1, int y1, int x2, int y2, bool center)
      : Ping(frame, center), x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
  void GetCoords(int* x1, int* y1, int* x2, int* y2) override;

 private:
  int x1_, y1_, x2_, y2_;
};

// Coordinates as fractions of the frame's size at the time the ping is handled.
class RelativePing : public Ping {
 public:
  RelativePing(BrixFrame* frame, float x1, float y1, float x2, float y2, bool center)
      : Ping(frame, center), x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
  void GetCoords(int* x1, int* y1, int* x2, int* y2) override;

 private:
  float x1_, y1_, x2_, y2_;
};

// Takes ownership. Handled at once when the frame's window is processing pings,
// otherwise queued for that window's next ProcessPings.
void AddPing(Ping* ping);
// Handles the queued pings of frames in this window and drops those of frames in no
// window; pings of other windows stay queued.
void ProcessPings(BrixWindow* window);
int GetNumQueuedPings();
