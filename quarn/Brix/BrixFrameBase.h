// Frames: the rectangles everything on screen is made of. A frame sizes itself when asked
// (UpdateSize -> RecomputeSize), is then placed (SetPosition: position and clip rectangle)
// and drawn (Render). Containers own their children. Focus frames are the frames' side of
// keyboard focus; pings ask the ancestors of a frame to bring a region of it into view.
#pragma once

#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/IdList.h"
#include "Brix/Input.h"

class BrixWindow;
class FocusFrame;
typedef int ListId;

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
// The operations a container hands on to its children, written once for both kinds of
// container. Children is the container class; it supplies ForEachChild(visit), which calls
// visit(child, is_last) on each child in order until visit returns true, and returns whether
// one did. A child that is its own focus frame receives no key events from its parent.
template <class Children>
class ParentFrame : public BrixFrame {
 public:
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Think(int dt) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  bool IsFocusMagnet(const KeyEvent& event) override;
  void OnWindowResize(int width, int height) override;
  std::string GetContextString(bool extend_down, bool extend_up, const std::string& prefix) override;
  void SetWindow(BrixWindow* window) override;
  void RegisterFocusFrames() override;
  void UnregisterFocusFrames() override;
  void SetFocusFrame(FocusFrame* focus_frame) override;
  void NotifyFocusChange() override;

 private:
  template <class Visit>
  bool ForEachChild(Visit visit) const {
    return static_cast<const Children*>(this)->ForEachChild(visit);
  }
};

class SingleParentFrame : public ParentFrame<SingleParentFrame> {
 public:
  explicit SingleParentFrame(BrixFrame* child = nullptr);
  ~SingleParentFrame() override;

  std::string GetType() override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

  BrixFrame* GetChild() const { return child_; }

  template <class Visit>
  bool ForEachChild(Visit visit) const {
    return child_ && visit(child_, true);
  }

 protected:
  // Detaches and deletes the old child, then attaches the new one (null allowed).
  void SetChild(BrixFrame* child);
  // Detaches the child and hands it back to the caller.
  BrixFrame* RemoveChildNoDelete();
  // Detaches and deletes the child, leaving none.
  void DeleteChild();
  // Lays the child out with the recommendation and takes its size; without a child the frame
  // is the recommended size.
  void SizeToChild(int rec_width, int rec_height);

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
class MultiParentFrame : public ParentFrame<MultiParentFrame> {
 public:
  MultiParentFrame() {}
  ~MultiParentFrame() override;

  std::string GetType() override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

  template <class Visit>
  bool ForEachChild(Visit visit) const {
    for (ListId id = children_.first(); id != 0; id = children_.next(id))
      if (visit(children_[id], children_.next(id) == 0)) return true;
    return false;
  }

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

// ===================================================================================
// ----- Layout frames -----
// Padding, minimum / maximum / exact / recommended sizes, tables, rows and columns (the
// scrolling views, which need sliders, are widgets). Size values given as floats are fractions of the frame's window (width
// for horizontal values, height for vertical ones); a frame outside any window sees a
// window of 0 x 0.
// ===================================================================================

// Size sentinels, compared by exact float equality.
const float kSizeUnlimited = -1e10f;    // no limit (1,000,000,000 pixels)
const float kSizeRecommended = -1e20f;  // the recommendation the parent passed down

// Adds fixed pixel padding around its child.
class PaddedFrame : public SingleParentFrame {
 public:
  PaddedFrame(BrixFrame* child, int left, int top, int right, int bottom);

  std::string GetType() override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

  // Dirties the size only when the total horizontal or vertical padding changes: a shift
  // alone is applied by the next SetPosition.
  void SetPadding(int left, int top, int right, int bottom);
  int GetLeft() const { return left_; }
  int GetTop() const { return top_; }
  int GetRight() const { return right_; }
  int GetBottom() const { return bottom_; }

 protected:
  int left_, top_, right_, bottom_;
};

// Padding as fractions of the window's smaller side.
class ScalingPaddedFrame : public PaddedFrame {
 public:
  ScalingPaddedFrame(BrixFrame* child, float left, float top, float right, float bottom);

  std::string GetType() override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  float left_fraction_, top_fraction_, right_fraction_, bottom_fraction_;
};

// At least the given size (a fraction, or kSizeRecommended); a smaller child is placed by the
// justification (0 = left / top, 1 = right / bottom).
class MinSizeFrame : public SingleParentFrame {
 public:
  MinSizeFrame(BrixFrame* child, float min_width, float min_height, float horz_justify, float vert_justify);

  std::string GetType() override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

  int GetXOffset() const { return x_offset_; }
  int GetYOffset() const { return y_offset_; }

 protected:
  float min_width_, min_height_;
  float horz_justify_, vert_justify_;
  int x_offset_ = 0, y_offset_ = 0;
};

// A minimum of 0 on the other axis leaves it to the child.
class MinWidthFrame : public MinSizeFrame {
 public:
  MinWidthFrame(BrixFrame* child, float min_width, float horz_justify)
      : MinSizeFrame(child, min_width, 0, horz_justify, 0) {}
  std::string GetType() override;
};

class MinHeightFrame : public MinSizeFrame {
 public:
  MinHeightFrame(BrixFrame* child, float min_height, float vert_justify)
      : MinSizeFrame(child, 0, min_height, 0, vert_justify) {}
  std::string GetType() override;
};

// Recommends its child a width that is a fraction of the window width, and a height from
// the aspect ratio (width / height), or the parent's recommendation with aspect -1.
class RecWidthFrame : public SingleParentFrame {
 public:
  RecWidthFrame(BrixFrame* child, float fraction, float aspect = -1);
  std::string GetType() override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  float fraction_, aspect_;
};

class RecHeightFrame : public SingleParentFrame {
 public:
  RecHeightFrame(BrixFrame* child, float fraction, float aspect = -1);
  std::string GetType() override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  float fraction_, aspect_;
};

class RecSizeFrame : public SingleParentFrame {
 public:
  RecSizeFrame(BrixFrame* child, float width_fraction, float height_fraction);
  std::string GetType() override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  float width_fraction_, height_fraction_;
};

// A request to scroll a region into view at the next SetPosition; coordinates are fractions
// of the content's size.
struct ScrollRequest {
  float x1, y1, x2, y2;
  bool center;
};

// The new scroll position on one axis that brings the region a1 ... a2 (content pixels) into a
// view of the given size over content of the given size, moving as little as possible (or
// centring the region). Kept inside 0 ... content - view.
int ScrollAxisToRegion(int position, int view, int content, int a1, int a2, bool center);
// A scroll position carried over when the view and the content change size: kept while the
// view keeps its size, else scaled to the new free range. Kept inside 0 ... new content - new view.
int RescaleScrollPosition(int position, int old_view, int old_content, int new_view, int new_content);

// At most the given size (a fraction, kSizeRecommended or kSizeUnlimited); larger content is
// clipped and scrolled.
class MaxSizeFrame : public SingleParentFrame {
 public:
  MaxSizeFrame(BrixFrame* child, float max_width, float max_height);

  std::string GetType() override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void OnChildPing(BrixFrame* child, int x1, int y1, int x2, int y2, bool center) override;

  // Scrolls at once so that the region (content pixels) is visible.
  void ScrollToRegion(int x1, int y1, int x2, int y2, bool center);
  // Scrolls at the next SetPosition, when the content's size is known.
  void RequestScroll(float x1, float y1, float x2, float y2, bool center);
  int GetScrollX() const { return scroll_x_; }
  int GetScrollY() const { return scroll_y_; }
  // The frame given to the constructor.
  BrixFrame* GetContent() const;

 private:
  std::vector<ScrollRequest> requests_;
  float max_width_, max_height_;
  int scroll_x_ = 0, scroll_y_ = 0;
};

// A MaxSizeFrame limited (and scrolled) on one axis only.
class MaxWidthFrame : public SingleParentFrame {
 public:
  MaxWidthFrame(BrixFrame* child, float max_width);
  std::string GetType() override;
  void ScrollToRegion(int x1, int x2, bool center);
  void RequestScroll(float x1, float x2, bool center);
  MaxSizeFrame* GetMaxSizeFrame() const { return static_cast<MaxSizeFrame*>(child_); }
};

class MaxHeightFrame : public SingleParentFrame {
 public:
  MaxHeightFrame(BrixFrame* child, float max_height);
  std::string GetType() override;
  void ScrollToRegion(int y1, int y2, bool center);
  void RequestScroll(float y1, float y2, bool center);
  MaxSizeFrame* GetMaxSizeFrame() const { return static_cast<MaxSizeFrame*>(child_); }
};

// Exactly the given width: at most it (scrolling) and at least it (left-aligned).
class ExactWidthFrame : public MaxWidthFrame {
 public:
  ExactWidthFrame(BrixFrame* child, float width);
  std::string GetType() override;
};

class ExactHeightFrame : public MaxHeightFrame {
 public:
  ExactHeightFrame(BrixFrame* child, float height);
  std::string GetType() override;
};

// How a table cell's frame is sized along one axis.
struct CellSize {
  enum Kind {
    Default = 0,    // an equal share of the table
    Fraction = 1,   // the given fraction of the table
    Fill = 2,       // whatever the table has left
    Match = 3,      // the size of the column (row) as the other cells made it
    GreedyFill = 4  // like Fill, and recommended again once everything else is placed
  };
  int kind = Default;
  float value = 0;
  CellSize() {}
  CellSize(int k, float v = 0) : kind(k), value(v) {}
};

// A grid of cells, each holding at most one frame. A column is as wide as its widest frame,
// a row as high as its highest one.
class TableFrame : public MultiParentFrame {
 public:
  TableFrame(int columns, int rows, float horz_justify, float vert_justify);

  std::string GetType() override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

  // Puts the frame (null empties the cell) in a cell, deleting the frame there before.
  void SetCell(int column, int row, BrixFrame* frame, CellSize horz_size = CellSize(),
               CellSize vert_size = CellSize());
  void SetCell(int column, int row, BrixFrame* frame, CellSize horz_size, CellSize vert_size,
               float horz_justify, float vert_justify);
  // Takes the frame out of a cell and hands it back (null for an empty cell).
  BrixFrame* RemoveCell(int column, int row);
  BrixFrame* GetCell(int column, int row) const;
  // Keeps the cells that still fit; the frames of the others are deleted.
  void Resize(int columns, int rows);
  void InsertRow(int index);
  void InsertColumn(int index);
  void DeleteRow(int index);
  void DeleteColumn(int index);
  // Gaps between cells, as fractions of the window height.
  void SetPadding(float horz_padding, float vert_padding);

  int GetNumColumns() const { return columns_; }
  int GetNumRows() const { return rows_; }
  int GetColumnPosition(int column) const { return columns_info_[column].position; }
  int GetColumnSize(int column) const { return columns_info_[column].size; }
  int GetRowPosition(int row) const { return rows_info_[row].position; }
  int GetRowSize(int row) const { return rows_info_[row].size; }

 private:
  struct Cell {
    int horz_kind = CellSize::Default;
    float horz_value = 0;
    int vert_kind = CellSize::Default;
    float vert_value = 0;
    float horz_justify = 0, vert_justify = 0;
    ListId id = 0;
  };
  struct Line {
    int position = 0, size = 0;
  };
  Cell& CellAt(int column, int row) { return cells_[column + row * columns_]; }
  const Cell& CellAt(int column, int row) const { return cells_[column + row * columns_]; }
  void CheckCell(int column, int row) const;
  // Rebuilds the grid as columns x rows, cell (c, r) taken from old cell source(c, r) or left
  // empty when source gives -1; frames of old cells not taken are deleted.
  template <class Source>
  void Rebuild(int columns, int rows, Source source);

  int columns_, rows_;
  float horz_padding_ = 0, vert_padding_ = 0;
  float horz_justify_, vert_justify_;
  std::vector<Line> columns_info_, rows_info_;
  std::vector<Cell> cells_;
  std::vector<bool> column_round_up_, row_round_up_;
};

// One row of frames (a single-row table).
class RowFrame : public SingleParentFrame {
 public:
  // sizes[i] is the width kind of frames[i] (Default when missing).
  RowFrame(const std::vector<BrixFrame*>& frames, const std::vector<CellSize>& sizes = {},
           float horz_justify = 0.5f, float vert_justify = 0.5f);
  std::string GetType() override;
  TableFrame* GetTable() const { return static_cast<TableFrame*>(child_); }
};

// One column of frames (a single-column table).
class ColFrame : public SingleParentFrame {
 public:
  // sizes[i] is the height kind of frames[i] (Default when missing).
  ColFrame(const std::vector<BrixFrame*>& frames, const std::vector<CellSize>& sizes = {},
           float horz_justify = 0.5f, float vert_justify = 0.5f);
  std::string GetType() override;
  TableFrame* GetTable() const { return static_cast<TableFrame*>(child_); }
};
