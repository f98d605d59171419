// Scrolling frames: a clipped view of a larger frame with sliders at its edges.
#include "Brix/BrixFrameWidgets.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Brix/BrixWindow.h"
#include "Brix/OpenGl.h"
#include "Brix/Utils.h"

// ----- Scrolling frames -----

UnfocusableScrollingFrame::UnfocusableScrollingFrame(BrixFrame* content, SliderView* slider_view)
    : content_(content), clipped_(new ClippedFrame(content)), slider_view_(slider_view) {
  // The clipped view of the content is the first child; sliders are added by RecomputeSize only
  // once the content proves larger than the view.
  AddChild(clipped_);
}

std::string UnfocusableScrollingFrame::GetType() { return "UnfocusableScrollingFrame"; }

// The scroll offset on an axis is the tab position of that axis's slider, so an axis without a
// slider is never scrolled.
int UnfocusableScrollingFrame::GetScrollX() const { return horz_slider_ ? horz_slider_->GetTabPosition() : 0; }
int UnfocusableScrollingFrame::GetScrollY() const { return vert_slider_ ? vert_slider_->GetTabPosition() : 0; }

// The sliders answer the scroll and page keys of their axis.
SliderFrame* UnfocusableScrollingFrame::MakeSlider(bool horizontal) {
  if (horizontal)
    return new SliderFrame(true, slider_view_, {kGuiKeyScrollLeft, kGuiKeyPageLeft},
                           {kGuiKeyScrollRight, kGuiKeyPageRight});
  return new SliderFrame(false, slider_view_, {kGuiKeyScrollUp, kGuiKeyPageUp}, {kGuiKeyScrollDown, kGuiKeyPageDown});
}

void UnfocusableScrollingFrame::RecomputeSize(int rec_width, int rec_height) {
  int old_view_w = view_width_, old_view_h = view_height_;
  int old_content_w = clipped_->GetWidth(), old_content_h = clipped_->GetHeight();
  // Saved before anything changes so the old scroll position can be carried over to the new view
  // and content sizes at the end.
  int old_x = GetScrollX(), old_y = GetScrollY();
  view_width_ = rec_width;
  view_height_ = rec_height;
  // Taken out of their fields and reused if still needed, so that a slider keeps its state.
  SliderFrame* old_horz = horz_slider_;
  SliderFrame* old_vert = vert_slider_;
  ListId old_horz_id = horz_slider_id_, old_vert_id = vert_slider_id_;
  horz_slider_ = vert_slider_ = nullptr;
  horz_slider_id_ = vert_slider_id_ = 0;

  // The slider of one axis: the old one again if there was one, else a new child.
  auto take_slider = [&](bool horizontal, SliderFrame** slider, ListId* id, SliderFrame** old, ListId old_id) {
    if (*old) {
      *slider = *old;
      *id = old_id;
      *old = nullptr;
    } else {
      *slider = MakeSlider(horizontal);
      *id = AddChild(*slider);
    }
    (*slider)->UpdateSize(rec_width, rec_height);
  };
  // A slider takes room from the view, which may make the other one necessary too.
  for (bool changed = true; changed;) {
    changed = false;
    // The content is re-laid out against the current view each pass, because its size may depend
    // on the room it is given.
    clipped_->UpdateSize(view_width_, view_height_);
    if (view_width_ < clipped_->GetWidth() && !horz_slider_) {
      take_slider(true, &horz_slider_, &horz_slider_id_, &old_horz, old_horz_id);
      view_height_ = std::max(0, view_height_ - horz_slider_->GetHeight());
      changed = true;
    }
    if (view_height_ < clipped_->GetHeight() && !vert_slider_) {
      take_slider(false, &vert_slider_, &vert_slider_id_, &old_vert, old_vert_id);
      view_width_ = std::max(0, view_width_ - vert_slider_->GetWidth());
      changed = true;
    }
  }
  // With both sliders present, each is cut to the view's length so they do not overlap in the
  // corner.
  if (horz_slider_ && vert_slider_) {
    horz_slider_->UpdateSize(view_width_, rec_height);
    vert_slider_->UpdateSize(rec_width, view_height_);
  }
  // On an axis without a slider, the view shrinks to the content, which fits on that axis.
  if (!horz_slider_) view_width_ = clipped_->GetWidth();
  if (!vert_slider_) view_height_ = clipped_->GetHeight();
  width_ = view_width_ + (vert_slider_ ? vert_slider_->GetWidth() : 0);
  height_ = view_height_ + (horz_slider_ ? horz_slider_->GetHeight() : 0);
  // An old slider still held here was not reused and is dropped from the children.
  if (old_horz) RemoveChild(old_horz_id);
  if (old_vert) RemoveChild(old_vert_id);

  int content_w = clipped_->GetWidth(), content_h = clipped_->GetHeight();
  if (horz_slider_) {
    // Each setter reclamps the tab through UpdateTab; the rescaled position is set only after both
    // sizes are final.
    horz_slider_->SetTotalSize(content_w);
    horz_slider_->SetTabSize(view_width_);
    horz_slider_->SetTabPosition(RescaleScrollPosition(old_x, old_view_w, old_content_w, view_width_, content_w));
  }
  if (vert_slider_) {
    vert_slider_->SetTotalSize(content_h);
    vert_slider_->SetTabSize(view_height_);
    vert_slider_->SetTabPosition(RescaleScrollPosition(old_y, old_view_h, old_content_h, view_height_, content_h));
  }
}

void UnfocusableScrollingFrame::Reposition() {
  BrixFrame::SetPosition(x_, y_, clip_x1_, clip_y1_, clip_x2_, clip_y2_);
  clipped_->SetClipRect(x_, y_, x_ + std::max(view_width_ - 1, 0), y_ + std::max(view_height_ - 1, 0));
  // The content is shifted back by the scroll offset, so the scrolled-to part falls inside the
  // clip rectangle set just above.
  clipped_->SetPosition(x_ - GetScrollX(), y_ - GetScrollY(), clip_x1_, clip_y1_, clip_x2_, clip_y2_);
  // The horizontal slider sits below the view and the vertical one to its right.
  if (horz_slider_) horz_slider_->SetPosition(x_, y_ + view_height_, clip_x1_, clip_y1_, clip_x2_, clip_y2_);
  if (vert_slider_) vert_slider_->SetPosition(x_ + view_width_, y_, clip_x1_, clip_y1_, clip_x2_, clip_y2_);
}

void UnfocusableScrollingFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  std::vector<ScrollRequest> requests;
  // Swapping empties the queue, so each request is served once. Requests hold fractions of the
  // content, which become pixels only after layout; for example, x1 = 0.5 on 200-pixel content
  // gives 100.
  requests.swap(requests_);
  BrixFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  Reposition();
  int content_w = clipped_->GetWidth(), content_h = clipped_->GetHeight();
  for (const ScrollRequest& r : requests)
    ScrollToRegion(int(content_w * r.x1 + 0.5f), int(content_h * r.y1 + 0.5f), int(content_w * r.x2 + 0.5f),
                   int(content_h * r.y2 + 0.5f), r.center);
}

void UnfocusableScrollingFrame::ScrollToRegion(int x1, int y1, int x2, int y2, bool center) {
  int content_w = clipped_->GetWidth(), content_h = clipped_->GetHeight();
  if (horz_slider_)
    horz_slider_->SetTabPosition(ScrollAxisToRegion(GetScrollX(), view_width_, content_w, x1, x2, center));
  if (vert_slider_)
    vert_slider_->SetTabPosition(ScrollAxisToRegion(GetScrollY(), view_height_, content_h, y1, y2, center));
  Reposition();
}

void UnfocusableScrollingFrame::RequestScroll(float x1, float y1, float x2, float y2, bool center) {
  // Stored until the next SetPosition, when the content size is known.
  requests_.push_back({x1, y1, x2, y2, center});
}

void UnfocusableScrollingFrame::ScrollBy(int dx, int dy) {
  // SetTabPosition clamps, so a step past either end stops at the edge.
  if (horz_slider_) horz_slider_->SetTabPosition(GetScrollX() + dx);
  if (vert_slider_) vert_slider_->SetTabPosition(GetScrollY() + dy);
  Reposition();
}

void UnfocusableScrollingFrame::OnChildPing(BrixFrame* child, int x1, int y1, int x2, int y2, bool center) {
  // Only pings from the scrolled content are handled here; others go up unchanged.
  if (child != clipped_) {
    BrixFrame::OnChildPing(child, x1, y1, x2, y2, center);
    return;
  }
  int old_x = clipped_->GetX(), old_y = clipped_->GetY();
  int sx = GetScrollX(), sy = GetScrollY();
  // The ping is offset by the current scroll before the region is scrolled into view.
  ScrollToRegion(x1 + sx, y1 + sy, x2 + sx, y2 + sy, center);
  int dx = clipped_->GetX() - old_x, dy = clipped_->GetY() - old_y;
  // The ping is passed on, moved by how far the content shifted, so ancestors see where the region
  // now lies.
  NewAbsolutePing(x1 + dx, y1 + dy, x2 + dx, y2 + dy, center);
}

ScrollingFrame::ScrollingFrame(BrixFrame* content, SliderView* slider_view)
    : FocusFrame(nullptr), inner_(new UnfocusableScrollingFrame(content, slider_view)) {
  SetChild(inner_);
}

std::string ScrollingFrame::GetType() { return "ScrollingFrame"; }
