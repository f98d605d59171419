// The layout frames: padding, size limits, scrolling arithmetic and tables.
#include "Brix/BrixFrameBase.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Brix/BrixWindow.h"

namespace {

// Pixel limit used for kSizeUnlimited. It is large enough that std::min against any real content
// extent keeps the content extent.
const int kUnlimitedPixels = 1000000000;

// Gives 0 when the frame has no window, so any window fraction computed from it collapses to 0
// until a window is set.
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

// If low exceeds high the result is low. Callers keep high non-negative: ScrollAxisToRegion
// returns before this when view >= content, and RescaleScrollPosition takes max(0, …).
int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

// ----- Padding -----

PaddedFrame::PaddedFrame(BrixFrame* child, int left, int top, int right, int bottom)
    : SingleParentFrame(child), left_(left), top_(top), right_(right), bottom_(bottom) {}

std::string PaddedFrame::GetType() { return "PaddedFrame"; }

void PaddedFrame::SetPadding(int left, int top, int right, int bottom) {
  // Only a change in the left+right or top+bottom totals changes this frame's size. Moving 5
  // pixels from left_ to right_ keeps both totals and dirties nothing; the new offset is applied
  // on the next SetPosition.
  bool resized = left + right != left_ + right_ || top + bottom != top_ + bottom_;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  if (resized) DirtySize();
}

// With no child, the frame takes the whole recommendation. Otherwise the child is offered the
// recommendation minus the padding, and the frame wraps what the child chose. Example: rec 200x100
// with padding 10,5,10,5 offers the child 180x90; a 150x60 child makes this frame 170x70.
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
  // The child is shifted by the left and top padding only. The clip rectangle passes through
  // unchanged, so the padding itself does not clip the child.
  if (child_) child_->SetPosition(x + left_, y + top_, clip_x1, clip_y1, clip_x2, clip_y2);
}

ScalingPaddedFrame::ScalingPaddedFrame(BrixFrame* child, float left, float top, float right, float bottom)
    : PaddedFrame(child, 0, 0, 0, 0), left_fraction_(left), top_fraction_(top), right_fraction_(right),
      bottom_fraction_(bottom) {}

std::string ScalingPaddedFrame::GetType() { return "ScalingPaddedFrame"; }

// Each padding is a fraction of the window's shorter side, so the same fraction gives equal
// horizontal and vertical gaps. Example: in an 800x600 window a fraction of 0.05 gives 30 pixels.
// The pixel values must be set before PaddedFrame::RecomputeSize, which reads them.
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

// The child picks its size first. The target is either the recommendation or a fraction of the
// window. Slack beyond the child is split by the justify factor. Example: min_width_ 0.5 in an
// 800-pixel window gives a target of 400. A 300-wide child with horz_justify_ 0.5 gets x_offset_
// 50 and the frame is 400 wide. A 500-wide child gets offset 0 and the frame is 500 wide.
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
  // Uses the offsets stored by the last RecomputeSize, so a size pass must come before
  // positioning.
  if (child_) child_->SetPosition(x + x_offset_, y + y_offset_, clip_x1, clip_y1, clip_x2, clip_y2);
  BrixFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
}

// ----- Recommended sizes -----

void SingleParentFrame::SizeToChild(int rec_width, int rec_height) {
  // With no child, the frame takes the recommendation itself; otherwise it takes the child's
  // chosen size.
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

// The parent's recommended width is ignored; the width comes from the window. An aspect of -1
// passes the parent's height through, and any other aspect derives the height as width / aspect.
// Example: window width 1000, fraction_ 0.3 and aspect_ 1.5 recommend 300x200 to the child.
void RecWidthFrame::RecomputeSize(int, int rec_height) {
  float w = WindowWidthOf(this) * fraction_;
  int child_rec_width = int(w);
  int child_rec_height = aspect_ != -1 ? int(w / aspect_) : rec_height;
  SizeToChild(child_rec_width, child_rec_height);
}

RecHeightFrame::RecHeightFrame(BrixFrame* child, float fraction, float aspect)
    : SingleParentFrame(child), fraction_(fraction), aspect_(aspect) {}

std::string RecHeightFrame::GetType() { return "RecHeightFrame"; }

// Mirror of RecWidthFrame. Example: window height 600, fraction_ 0.5 and aspect_ 2 recommend
// 600x300 to the child.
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
  // Both parent recommendations are ignored; each axis is a fraction of the window.
  int w = int(WindowWidthOf(this) * width_fraction_);
  int h = int(WindowHeightOf(this) * height_fraction_);
  SizeToChild(w, h);
}

// ----- Scrolling arithmetic -----

int ScrollAxisToRegion(int position, int view, int content, int a1, int a2, bool center) {
  // Region a1..a2 is inclusive and in content coordinates; position is the current scroll offset.
  // When the view covers the content there is nothing to scroll, so the result is 0.
  if (view >= content) return 0;
  int result;
  // Centred: the region's midpoint goes to the middle of the view. Example: region 250..299 with
  // view 100 gives (549-100)/2 = 224. Uncentred and the region fits: scroll the least distance
  // that shows it. Example: position 0, view 100, region 250..299 gives 299-100+1 = 200. Too large
  // to fit: keep the view inside the region, aligning to a1 or to a2's end.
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

// Keeps the same fraction of the scroll range when the view size changes. Example: old view 100
// over content 500 (range 400) at position 200, new view 200 over content 1000 (range 800), gives
// 400. The 64-bit product avoids overflow. An unchanged view keeps the pixel position. An old view
// that covered its content resets to 0.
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

// The constructor wraps the given child in a ClippedFrame; this returns the frame inside that
// wrapper.
BrixFrame* MaxSizeFrame::GetContent() const {
  return child_ ? static_cast<ClippedFrame*>(child_)->GetChild() : nullptr;
}

// The old view and content sizes are read before the child is resized so the scroll offsets can be
// rescaled. The frame is never larger than its content. Example: max_width_ 0.5 in an 800-pixel
// window limits it to 400; 1000-wide content gives width 400, 300-wide content gives 300. On an
// unlimited axis the view equals the content, so that axis's scroll becomes 0.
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
  // Only a limited axis clips to this frame's own extent. An unlimited axis keeps the parent's
  // clip, so nothing is cut there.
  bool width_limited = max_width_ != kSizeUnlimited, height_limited = max_height_ != kSizeUnlimited;
  if (width_limited && height_limited)
    clipped->SetClipRect(x, y, x + width_ - 1, y + height_ - 1);
  else if (width_limited)
    clipped->SetClipRect(x, clip_y1, x + width_ - 1, clip_y2);
  else if (height_limited)
    clipped->SetClipRect(clip_x1, y, clip_x2, y + height_ - 1);
  else
    clipped->SetClipRect(clip_x1, clip_y1, clip_x2, clip_y2);
  // The content is drawn shifted up and left by the scroll offsets; the clip rectangle hides what
  // falls outside the view.
  clipped->SetPosition(x - scroll_x_, y - scroll_y_, clip_x1, clip_y1, clip_x2, clip_y2);
  int content_width = child_->GetWidth(), content_height = child_->GetHeight();
  // Queued fractions become pixels of the current content size, rounded to nearest. Example:
  // 1000-wide content with x1 0.25 gives 250. Each ScrollToRegion re-enters SetPosition, which
  // finds requests_ empty.
  for (const ScrollRequest& r : requests)
    ScrollToRegion(int(content_width * r.x1 + 0.5f), int(content_height * r.y1 + 0.5f),
                   int(content_width * r.x2 + 0.5f), int(content_height * r.y2 + 0.5f), r.center);
}

// Both axes are scrolled together. Re-running SetPosition with the stored position and clip makes
// the new offsets take effect at once.
void MaxSizeFrame::ScrollToRegion(int x1, int y1, int x2, int y2, bool center) {
  if (!child_) return;
  scroll_x_ = ScrollAxisToRegion(scroll_x_, width_, child_->GetWidth(), x1, x2, center);
  scroll_y_ = ScrollAxisToRegion(scroll_y_, height_, child_->GetHeight(), y1, y2, center);
  SetPosition(x_, y_, clip_x1_, clip_y1_, clip_x2_, clip_y2_);
}

// Fractions of the content size, stored until the next SetPosition, when the content has been
// sized.
void MaxSizeFrame::RequestScroll(float x1, float y1, float x2, float y2, bool center) {
  requests_.push_back({x1, y1, x2, y2, center});
}

// The ping region is taken relative to the visible frame. Adding the scroll turns it into content
// coordinates. After scrolling, the child's shift (for example -200 when scroll_x_ goes from 0 to
// 200) moves the region before it is passed on. Parents therefore see where the region now lies.
void MaxSizeFrame::OnChildPing(BrixFrame*, int x1, int y1, int x2, int y2, bool center) {
  if (!child_) return;
  int old_x = child_->GetX(), old_y = child_->GetY();
  ScrollToRegion(x1 + scroll_x_, y1 + scroll_y_, x2 + scroll_x_, y2 + scroll_y_, center);
  int dx = child_->GetX() - old_x, dy = child_->GetY() - old_y;
  NewAbsolutePing(x1 + dx, y1 + dy, x2 + dx, y2 + dy, center);
}

// The inner MaxSizeFrame has an unlimited height, so its vertical view always equals the content
// and vertical scroll stays 0.
MaxWidthFrame::MaxWidthFrame(BrixFrame* child, float max_width)
    : SingleParentFrame(new MaxSizeFrame(child, max_width, kSizeUnlimited)) {}

std::string MaxWidthFrame::GetType() { return "MaxWidthFrame"; }

// The unused vertical region 0..0 has no effect, because that axis never scrolls.
void MaxWidthFrame::ScrollToRegion(int x1, int x2, bool center) {
  GetMaxSizeFrame()->ScrollToRegion(x1, 0, x2, 0, center);
}

void MaxWidthFrame::RequestScroll(float x1, float x2, bool center) {
  GetMaxSizeFrame()->RequestScroll(x1, 0, x2, 0, center);
}

// Mirror of MaxWidthFrame, with the width unlimited.
MaxHeightFrame::MaxHeightFrame(BrixFrame* child, float max_height)
    : SingleParentFrame(new MaxSizeFrame(child, kSizeUnlimited, max_height)) {}

std::string MaxHeightFrame::GetType() { return "MaxHeightFrame"; }

void MaxHeightFrame::ScrollToRegion(int y1, int y2, bool center) {
  GetMaxSizeFrame()->ScrollToRegion(0, y1, 0, y2, center);
}

void MaxHeightFrame::RequestScroll(float y1, float y2, bool center) {
  GetMaxSizeFrame()->RequestScroll(0, y1, 0, y2, center);
}

// The inner MinWidthFrame widens narrow content to the width, and the outer limit caps wider
// content at the same width, which then scrolls.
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

// A cell id of 0 marks an empty cell.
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
  // The cell's id is cleared before building the new cell. Re-setting the same frame detaches it
  // and adds it back, so its settings are replaced without deleting it.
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

// The cell returns to a default Cell. Its frame is detached without being deleted and returned, or
// null if the cell was empty.
BrixFrame* TableFrame::RemoveCell(int column, int row) {
  CheckCell(column, row);
  Cell& cell = CellAt(column, row);
  ListId id = cell.id;
  cell = Cell();
  DirtySize();
  return id ? RemoveChildNoDelete(id) : nullptr;
}

// source(c, r) gives the index in the old cells_ to copy into new cell (c, r), or -1 for an empty
// cell. The frame of any old cell that no new cell copies is removed after the new grid is
// installed. Column and row layout data are reset because they no longer match the grid.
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
  // Keeps the overlapping top-left block. Example: 3x2 to 2x3 fills new cell (1,1) from old index
  // 1 + 1*3 = 4; new row 2 starts empty.
  Rebuild(columns, rows, [&](int c, int r) { return c < old_columns && r < old_rows ? c + r * old_columns : -1; });
}

// index may equal rows_ to append. Rows from index on move down by one. Example: index 0 leaves
// new row 0 empty and fills new row 1 from old row 0.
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

// The old row at index is never copied, so Rebuild removes its frames.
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

// Both paddings are fractions of the window height (see RecomputeSize). Unchanged values skip
// DirtySize.
void TableFrame::SetPadding(float horz_padding, float vert_padding) {
  if (horz_padding == horz_padding_ && vert_padding == vert_padding_) return;
  horz_padding_ = horz_padding;
  vert_padding_ = vert_padding;
  DirtySize();
}

namespace {

// The share of one cell along one axis (for the round-up flags).
double CellShare(int kind, float value, int available, int count) {
  // Default cells share the axis equally and Fraction cells take their value; other kinds count 0.
  // The tiny term keeps a running sum meant to reach a whole number from landing just below it.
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
  // Match takes the line's current size. Fill gets what is left. Example: rec 300 with two
  // 10-pixel gaps gives available 280 and gaps 20. With used 120 (the gaps plus a 100-pixel
  // column), an empty filling column gets 280+20-120+0 = 180, making 300 in all. Default and
  // Fraction truncate unless flagged: a flagged third of 280 gets 94.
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
  // Both pads scale with the window height and are rounded to the nearest pixel.
  int hpad = int(WindowHeightOf(this) * horz_padding_ + 0.5f);
  int vpad = int(WindowHeightOf(this) * vert_padding_ + 0.5f);
  // max avoids negative gaps when the table has no columns or rows.
  int horz_gaps = std::max(columns_ - 1, 0) * hpad, vert_gaps = std::max(rows_ - 1, 0) * vpad;
  int avail_w = rec_width - horz_gaps, avail_h = rec_height - vert_gaps;
  // Lines only grow within a pass, so they must start from zero each time.
  for (Line& l : columns_info_) l = Line();
  for (Line& l : rows_info_) l = Line();

  // A line's share is the largest share of any of its cells.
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

  // total_w and total_h start at the gaps and grow with each line, so they are what Fill cells
  // subtract from the recommendation.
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
        // Passes 0 to 2 size the plain, Fill and Match cells in that order, so fills see the space
        // the plain cells took and matches see final line sizes. Pass 3 re-sizes GreedyFill cells
        // with the space that remains.
        if (pass < 3 ? cell_class != pass : !greedy) continue;
        Line& column = columns_info_[c];
        Line& row = rows_info_[r];
        BrixFrame* frame = children_[cell.id];
        frame->UpdateSize(CellRecommendation(cell.horz_kind, cell.horz_value, avail_w, horz_gaps, total_w, column.size,
                                             column_round_up_[c], columns_),
                          CellRecommendation(cell.vert_kind, cell.vert_value, avail_h, vert_gaps, total_h, row.size,
                                             row_round_up_[r], rows_));
        // A cell may widen its column but never narrow it. The growth is added to the totals so
        // later Fill cells see less space.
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
      // The justify factor splits a line's slack. Example: a 100-wide column holding a 60-wide
      // frame with horz_justify 0.5 places it 20 pixels in.
      frame->SetPosition(column.position + x + int((column.size - frame->GetWidth()) * cell.horz_justify),
                         row.position + y + int((row.size - frame->GetHeight()) * cell.vert_justify), clip_x1,
                         clip_y1, clip_x2, clip_y2);
    }
  }
}

RowFrame::RowFrame(const std::vector<BrixFrame*>& frames, const std::vector<CellSize>& sizes, float horz_justify,
                   float vert_justify)
    : SingleParentFrame(new TableFrame((int)frames.size(), 1, horz_justify, vert_justify)) {
  // Each given size applies horizontally. Frames without a size entry get a default CellSize.
  for (size_t i = 0; i < frames.size(); i++)
    GetTable()->SetCell((int)i, 0, frames[i], i < sizes.size() ? sizes[i] : CellSize());
}

std::string RowFrame::GetType() { return "RowFrame"; }

ColFrame::ColFrame(const std::vector<BrixFrame*>& frames, const std::vector<CellSize>& sizes, float horz_justify,
                   float vert_justify)
    : SingleParentFrame(new TableFrame(1, (int)frames.size(), horz_justify, vert_justify)) {
  // Mirror of RowFrame: the given sizes apply vertically, and the horizontal size is the default.
  for (size_t i = 0; i < frames.size(); i++)
    GetTable()->SetCell(0, (int)i, frames[i], CellSize(), i < sizes.size() ? sizes[i] : CellSize());
}

std::string ColFrame::GetType() { return "ColFrame"; }
