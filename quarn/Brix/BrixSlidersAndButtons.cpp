// Sliders, buttons and arrows, with their default views.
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

// ----- Sliders and buttons -----

namespace {

// These stay null until CreateDefaultSliderAndButtonViews. A frame given no view falls back to
// these, and draws or sizes nothing from a view while they are still null.
ArrowView* gDefaultArrowView = nullptr;
ButtonView* gDefaultButtonView = nullptr;
SliderView* gDefaultSliderView = nullptr;

// The smaller side of the window the GUI draws in (0 before there is one): views scale their
// bevels and minimum sizes with it.
int GuiWindowMinSide() {
  // Returns 0 while there is no window, so the sizes computed from it then drop to their fixed
  // minimums.
  BrixWindow* w = window();
  return w ? std::min(w->GetWidth(), w->GetHeight()) : 0;
}

void SetColor(const Color& c) { GlSetColor(c); }


// Shadow bands of the given width along the lower and right inside edges of a box, closed
// by triangles at the top-right and bottom-left corners so the bevel looks diagonal there.
void DrawShadowBands(int x1, int y1, int x2, int y2, int band) {
  // The band is cut to the box's smaller side. For example, a 10x4 box with band 6 gets bands 4
  // pixels wide.
  if (band <= 0 || x2 < x1 || y2 < y1) return;
  band = std::min(band, std::min(x2 - x1 + 1, y2 - y1 + 1));
  // The right band starts band rows below the top; the triangle drawn next fills that corner with
  // a diagonal edge.
  DrawFilledRectangle(x2 - band + 1, y1 + band, x2, y2);
  DrawFilledRectangle(x1 + band, y2 - band + 1, x2, y2);
  DrawTriangle(x2 + 1, y1, x2 + 1, y1 + band, x2 - band + 1, y1 + band);
  DrawTriangle(x1, y2 + 1, x1 + band, y2 - band + 1, x1 + band, y2 + 1);
}

// Press and DoublePress are fresh presses; RepeatPress is counted only by the second helper.
bool IsPressType(int type) { return type == KeyEvent::Press || type == KeyEvent::DoublePress; }
bool IsPressOrRepeatType(int type) { return IsPressType(type) || type == KeyEvent::RepeatPress; }

bool ContainsAny(const KeyEvent& event, const std::vector<Key>& keys) {
  for (const Key& k : keys)
    if (event.Contains(k)) return true;
  return false;
}

}  // namespace

ArrowView* GetDefaultArrowView() { return gDefaultArrowView; }
ButtonView* GetDefaultButtonView() { return gDefaultButtonView; }
SliderView* GetDefaultSliderView() { return gDefaultSliderView; }

void CreateDefaultSliderAndButtonViews() {
  // Freeing first lets this run more than once without leaking. The slider view is built last
  // because it takes the other two views.
  FreeDefaultSliderAndButtonViews();
  gDefaultArrowView = new DefaultArrowView();
  gDefaultButtonView = new DefaultButtonView();
  gDefaultSliderView = new DefaultSliderView(gDefaultArrowView, gDefaultButtonView);
}

void FreeDefaultSliderAndButtonViews() {
  delete gDefaultSliderView;
  delete gDefaultButtonView;
  delete gDefaultArrowView;
  // The globals are reset so that frames fall back to drawing nothing, and so a second call only
  // deletes null pointers.
  gDefaultSliderView = nullptr;
  gDefaultButtonView = nullptr;
  gDefaultArrowView = nullptr;
}

// ----- Arrows -----

void DefaultArrowView::GetSize(int* width, int* height) const {
  // The arrow becomes a square on the smaller of the offered sides.
  int side = std::min(*width, *height);
  *width = *height = side;
}

bool DefaultArrowView::GetTriangle(int x1, int y1, int x2, int y2, int direction, float c[6]) {
  // The +1 centres on the inclusive pixel box; x1 = 0 and x2 = 9 give cx = 5.
  float cx = (x1 + x2 + 1) * 0.5f, cy = (y1 + y2 + 1) * 0.5f;
  // The half-extent is about 35% of the width, rounded. A width of 10 gives 3.5 + 0.5, so e = 4
  // and the triangle spans 8 pixels.
  float e = (float)int((x2 - x1 + 1) * 0.35f + 0.5f);
  switch (direction) {
    case kUp: {
      const float v[6] = {cx, cy - e, cx + e, cy + e, cx - e, cy + e};
      std::copy(v, v + 6, c);
      return true;
    }
    case kRight: {
      const float v[6] = {cx + e, cy, cx - e, cy + e, cx - e, cy - e};
      std::copy(v, v + 6, c);
      return true;
    }
    case kDown: {
      const float v[6] = {cx, cy + e, cx - e, cy - e, cx + e, cy - e};
      std::copy(v, v + 6, c);
      return true;
    }
    case kLeft: {
      const float v[6] = {cx - e, cy, cx + e, cy - e, cx + e, cy + e};
      std::copy(v, v + 6, c);
      return true;
    }
    default:
      return false;
  }
}

void DefaultArrowView::Render(int x1, int y1, int x2, int y2, int direction) const {
  float c[6];
  // An unknown direction draws nothing.
  if (!GetTriangle(x1, y1, x2, y2, direction, c)) return;
  SetColor(color_);
  DrawTriangle(c[0], c[1], c[2], c[3], c[4], c[5]);
}

ArrowFrame::ArrowFrame(int direction, ArrowView* view) : direction_(direction), view_(view) {}

std::string ArrowFrame::GetType() { return "ArrowFrame"; }

const ArrowView* ArrowFrame::View() const { return view_ ? view_ : gDefaultArrowView; }

void ArrowFrame::RecomputeSize(int rec_width, int rec_height) {
  width_ = rec_width;
  height_ = rec_height;
  // With no view, the arrow takes the whole offered size.
  if (View()) View()->GetSize(&width_, &height_);
}

void ArrowFrame::Render() const {
  if (View()) View()->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, direction_);
}

// ----- Buttons -----

DefaultButtonView::DefaultButtonView()
    : size_fraction_(0.003f), border_(0.2f, 0.2f, 0.2f, 1), highlight_(1, 1, 1, 1), shadow_(0.5f, 0.5f, 0.5f, 1),
      face_(0.9f, 0.9f, 0.9f, 1), pressed_face_(0.75f, 0.75f, 0.77f, 1), focus_(0, 0, 1, 1) {}

void DefaultButtonView::GetPadding(bool is_down, int* left, int* top, int* right, int* bottom) const {
  int s = BevelSize(GuiWindowMinSide());
  // Pressing moves the face one pixel toward the bottom right while the total padding stays the
  // same. For example, with s = 3 it is 4 left and 5 right when up, and 5 left and 4 right when
  // down.
  int d = is_down ? 1 : 0;
  *left = *top = s + d + 1;
  *right = *bottom = s - d + 2;
}

void DefaultButtonView::Render(int x1, int y1, int x2, int y2, bool is_down, bool is_primary_focus,
                               const BrixFrame* label) const {
  int left, top, right, bottom;
  GetPadding(is_down, &left, &top, &right, &bottom);
  SetColor(border_);
  DrawRectangle(x1, y1, x2, y2);
  if (is_down) {
    SetColor(shadow_);
    DrawFilledRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    SetColor(pressed_face_);
  } else {
    SetColor(highlight_);
    DrawFilledRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    SetColor(shadow_);
    // When up, bottom is s + 2, so the shadow band is s + 1 wide inside the border.
    DrawShadowBands(x1 + 1, y1 + 1, x2 - 1, y2 - 1, bottom - 1);
    SetColor(face_);
  }
  int fx1 = x1 + left, fy1 = y1 + top, fx2 = x2 - right, fy2 = y2 - bottom;
  // The face is skipped when the padding leaves no room inside the box.
  if (fx1 <= fx2 && fy1 <= fy2) DrawFilledRectangle(fx1, fy1, fx2, fy2);
  // The label is drawn after the face so it lies on top.
  if (label && label->IsVisible()) label->Render();
  if (is_primary_focus) {
    SetColor(focus_);
    DrawRectangle(x1, y1, x2, y2);
    GlSetDottedLines(true);
    // The dotted rectangle runs one pixel outside the face, around the label area.
    DrawRectangle(fx1 - 1, fy1 - 1, fx2 + 1, fy2 + 1);
    GlSetDottedLines(false);
  }
}

DummyButtonFrame::DummyButtonFrame(BrixFrame* label, ButtonView* view)
    : SingleParentFrame(new PaddedFrame(label, 0, 0, 0, 0)), view_(view) {
  UpdatePadding();
}

std::string DummyButtonFrame::GetType() { return "DummyButtonFrame"; }

const ButtonView* DummyButtonFrame::View() const { return view_ ? view_ : gDefaultButtonView; }

void DummyButtonFrame::UpdatePadding() {
  int left = 0, top = 0, right = 0, bottom = 0;
  if (View()) View()->GetPadding(is_down_, &left, &top, &right, &bottom);
  GetPadded()->SetPadding(left, top, right, bottom);
}

void DummyButtonFrame::SetIsDown(bool is_down) {
  // Returning early skips a padding update when the state does not change.
  if (is_down == is_down_) return;
  is_down_ = is_down;
  UpdatePadding();
}

// The paddings follow the window's size, so they are asked for again at every layout.
void DummyButtonFrame::RecomputeSize(int rec_width, int rec_height) {
  UpdatePadding();
  SingleParentFrame::RecomputeSize(rec_width, rec_height);
}

void DummyButtonFrame::Render() const {
  if (View())
    View()->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, is_down_, IsPrimaryFocus(), child_);
  else
    SingleParentFrame::Render();
}

ButtonFrame::ButtonFrame(BrixFrame* label, ButtonView* view, const std::vector<Key>& hot_keys)
    : SingleParentFrame(new DummyButtonFrame(label, view)) {
  SetHotKeys(hot_keys);
}

std::string ButtonFrame::GetType() { return "ButtonFrame"; }

void ButtonFrame::SetHotKeys(const std::vector<Key>& hot_keys) {
  hot_keys_ = hot_keys;
  // hot_key_down_ runs parallel to hot_keys_ and starts with every key up.
  hot_key_down_.assign(hot_keys.size(), false);
}

bool ButtonFrame::MouseInside() {
  if (!window_ || !window_->input()) return false;
  // The point must be visible, so a mouse over a clipped-off part of the button does not count as
  // inside.
  return IsPointVisible(window_->input()->GetMouseX(), window_->input()->GetMouseY());
}

void ButtonFrame::SetState(int state) {
  if (state == state_) return;
  bool was_down = state_ == kDown;
  state_ = state;
  // Only a change into or out of kDown moves the face, so going from hover to up redraws nothing.
  // Leaving kDown also clears the hold time.
  if (state == kDown && !was_down) {
    GetFace()->SetIsDown(true);
  } else if (was_down && state != kDown) {
    GetFace()->SetIsDown(false);
    hold_time_ = 0;
    // Brings the button back into view when it is released inside a scrolled frame.
    if (IsInFocus()) NewRelativePing(0, 0, 1, 1, false);
  }
}

bool ButtonFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  int type = event.type;
  if (type < KeyEvent::Nothing || type > KeyEvent::DoublePress) ASSERT(false);
  bool handled = false, pressing = false;

  bool hot_down = false;
  // Each hot key keeps its own held flag. hot_down stays true while any of them is held, even one
  // not in this event.
  for (size_t i = 0; i < hot_keys_.size(); i++) {
    if (event.Contains(hot_keys_[i])) {
      if (IsPressOrRepeatType(type)) {
        hot_key_down_[i] = true;
        pressing = handled = true;
      } else if (type == KeyEvent::Release) {
        hot_key_down_[i] = false;
        handled = true;
      }
    }
    hot_down = hot_down || hot_key_down_[i];
  }

  // Confirm acts only on the focused button, and a repeat or release counts only if this button
  // saw the press.
  if (event.Contains(kGuiKeyConfirm) && IsPrimaryFocus()) {
    if (IsPressType(type)) {
      confirm_down_ = true;
      pressing = handled = true;
    } else if (type == KeyEvent::RepeatPress && confirm_down_) {
      pressing = handled = true;
    } else if (type == KeyEvent::Release && confirm_down_) {
      confirm_down_ = false;
      handled = true;
    }
  }

  bool inside = MouseInside();
  if (event.Contains(kGuiKeyPrimaryClick)) {
    // A release ends the mouse press wherever the mouse is; a press counts only inside the button.
    if (type == KeyEvent::Release && mouse_down_) {
      mouse_down_ = false;
      handled = true;
    } else if (IsPressType(type) && inside) {
      mouse_down_ = true;
      pressing = handled = true;
    } else if (type == KeyEvent::RepeatPress && mouse_down_ && inside) {
      pressing = handled = true;
    }
  }

  int state;
  // Keys win over the mouse. A click pressed inside and dragged out gives kDownOutside, and coming
  // back in gives kDown again, because mouse_down_ is still set.
  if (hot_down || confirm_down_)
    state = kDown;
  else if (inside)
    state = mouse_down_ ? kDown : kHover;
  else
    state = mouse_down_ ? kDownOutside : kUp;
  SetState(state);

  // OnActivated runs for each press or repeat that leaves the button down; a release never
  // activates. was_pressed_ is set only on a fresh press.
  if (pressing && state_ == kDown) {
    was_active_ = true;
    if (IsPressType(type)) was_pressed_ = true;
    OnActivated(type);
  }
  // The event also goes to the face and label, and counts as handled if either side took it.
  if (SingleParentFrame::OnKeyEvent(event, gained_focus)) handled = true;
  return handled;
}

void ButtonFrame::Think(int dt) {
  // The flags are cleared here, so after an event they stay set until the next Think. The hold
  // time grows only while the button is down.
  was_pressed_ = was_active_ = false;
  hold_time_ = state_ == kDown ? hold_time_ + dt : 0;
  SingleParentFrame::Think(dt);
}

void ButtonFrame::OnFocusChange() {
  // Losing focus drops every held input, so the button cannot stay down without input.
  if (IsInFocus()) return;
  confirm_down_ = mouse_down_ = false;
  hot_key_down_.assign(hot_keys_.size(), false);
  SetState(kUp);
}

// ----- Sliders -----

DefaultSliderView::DefaultSliderView(ArrowView* arrow_view, ButtonView* button_view)
    : arrow_view_(arrow_view), button_view_(button_view), min_tab_fraction_(0.03f), bevel_fraction_(0.003f),
      track_(0.7f, 0.7f, 0.7f, 1), track_edge_(0.2f, 0.2f, 0.2f, 1), tab_outline_(0.2f, 0.2f, 0.2f, 1),
      tab_inner_(1, 1, 1, 1), tab_shadow_(0.5f, 0.5f, 0.5f, 1), tab_face_(0.9f, 0.9f, 0.9f, 1) {}

int DefaultSliderView::GetMinTabLength() const {
  // Example: a window whose smaller side is 600 gives 18 pixels; with no window, 2.
  return std::max(2, int(min_tab_fraction_ * GuiWindowMinSide()));
}

// As thick as a line of default text, and never too thin to hit.
int DefaultSliderView::GetThickness() const { return std::max(9, int(0.025f * GuiWindowMinSide())); }

void DefaultSliderView::Render(const DummySliderFrame* slider) const {
  int tx1, ty1, tx2, ty2;
  slider->GetTrackRect(&tx1, &ty1, &tx2, &ty2);
  if (tx2 < tx1 || ty2 < ty1) return;
  SetColor(track_);
  DrawFilledRectangle(tx1, ty1, tx2, ty2);
  SetColor(track_edge_);
  // The edge lines run along the two long sides of the track.
  if (slider->IsHorizontal()) {
    DrawLine(tx1, ty1, tx2, ty1);
    DrawLine(tx1, ty2, tx2, ty2);
  } else {
    DrawLine(tx1, ty1, tx1, ty2);
    DrawLine(tx2, ty1, tx2, ty2);
  }
  int x1, y1, x2, y2;
  slider->GetTabRect(&x1, &y1, &x2, &y2);
  if (x2 < x1 || y2 < y1) return;
  // Example: a smaller side of 600 gives 1 + 2 = 3; a tab 5 pixels thick caps it at 2.
  int bevel = int(bevel_fraction_ * GuiWindowMinSide()) + 2;
  bevel = std::min(bevel, std::min(x2 - x1 + 1, y2 - y1 + 1) / 2);
  SetColor(tab_outline_);
  DrawRectangle(x1, y1, x2, y2);
  SetColor(tab_inner_);
  if (x1 + 1 <= x2 - 1 && y1 + 1 <= y2 - 1) DrawFilledRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  SetColor(tab_shadow_);
  // The band runs inside the one-pixel outline, hence bevel - 1.
  DrawShadowBands(x1 + 1, y1 + 1, x2 - 1, y2 - 1, bevel - 1);
  SetColor(tab_face_);
  if (x1 + bevel <= x2 - bevel && y1 + bevel <= y2 - bevel)
    DrawFilledRectangle(x1 + bevel, y1 + bevel, x2 - bevel, y2 - bevel);
}

SliderButtonFrame::SliderButtonFrame(DummySliderFrame* slider, int direction, SliderView* view)
    : ButtonFrame(new ArrowFrame(direction, view ? view->GetArrowView() : nullptr),
                  view ? view->GetButtonView() : nullptr),
      slider_(slider), direction_(direction) {}

std::string SliderButtonFrame::GetType() { return "SliderButtonFrame"; }

void SliderButtonFrame::OnActivated(int) {
  // Up and left arrows step backward; the others step forward.
  slider_->Step(direction_ == ArrowView::kUp || direction_ == ArrowView::kLeft ? -1 : 1);
}

DummySliderFrame::DummySliderFrame(bool is_horizontal, SliderView* view) : is_horizontal_(is_horizontal), view_(view) {
  // Button 0 decrements and sits at the start, and button 1 increments at the end.
  buttons_[0] = new SliderButtonFrame(this, is_horizontal ? ArrowView::kLeft : ArrowView::kUp, view);
  buttons_[1] = new SliderButtonFrame(this, is_horizontal ? ArrowView::kRight : ArrowView::kDown, view);
  AddChild(buttons_[0]);
  AddChild(buttons_[1]);
}

std::string DummySliderFrame::GetType() { return "DummySliderFrame"; }

const SliderView* DummySliderFrame::View() const { return view_ ? view_ : gDefaultSliderView; }

void DummySliderFrame::RecomputeSize(int rec_width, int rec_height) {
  int thickness = View() ? View()->GetThickness() : 0;
  int length = is_horizontal_ ? rec_width : rec_height;
  int buttons_length = 0;
  // Each button is offered half the length, and the track gets what the buttons leave. If the
  // buttons need more than the length, the slider grows to fit them and the track length is 0.
  for (SliderButtonFrame* b : buttons_) {
    if (is_horizontal_)
      b->UpdateSize(length / 2, thickness);
    else
      b->UpdateSize(thickness, length / 2);
    buttons_length += is_horizontal_ ? b->GetWidth() : b->GetHeight();
    // The slider is at least as thick as its thickest button.
    thickness = std::max(thickness, is_horizontal_ ? b->GetHeight() : b->GetWidth());
  }
  length = std::max(length, buttons_length);
  track_length_ = length - buttons_length;
  width_ = is_horizontal_ ? length : thickness;
  height_ = is_horizontal_ ? thickness : length;
  // The tab is recomputed because the track length may have changed.
  UpdateTab();
}

void DummySliderFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  BrixFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  buttons_[0]->SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  if (is_horizontal_)
    buttons_[1]->SetPosition(x + width_ - buttons_[1]->GetWidth(), y, clip_x1, clip_y1, clip_x2, clip_y2);
  else
    buttons_[1]->SetPosition(x, y + height_ - buttons_[1]->GetHeight(), clip_x1, clip_y1, clip_x2, clip_y2);
}

void DummySliderFrame::Render() const {
  if (View()) View()->Render(this);
  // The track and tab are drawn first, and the arrow buttons over them.
  MultiParentFrame::Render();
}

void DummySliderFrame::UpdateTab() {
  // When the view covers everything, the tab fills the track. Otherwise its length is
  // proportional, with a minimum. Example: tab 100 of total 400 on an 81-pixel track gives 100 *
  // 80 / 400 = 20, above a minimum of 18. The 64-bit product keeps large sizes from overflowing.
  if (tab_size_ >= total_size_)
    tab_length_ = track_length_;
  else
    tab_length_ = std::max(View() ? View()->GetMinTabLength() : 2,
                           int((int64_t)tab_size_ * (track_length_ - 1) / total_size_));
  tab_length_ = std::max(0, std::min(tab_length_, track_length_));
  // A size change can shrink the range, so the position is clamped again.
  tab_position_ = std::max(0, std::min(tab_position_, GetMaxPosition()));
}

void DummySliderFrame::SetTabPosition(int position) {
  tab_position_ = std::max(0, std::min(position, GetMaxPosition()));
}

void DummySliderFrame::SetTabSize(int tab_size) {
  tab_size_ = std::max(0, tab_size);
  UpdateTab();
}

void DummySliderFrame::SetTotalSize(int total_size) {
  total_size_ = std::max(0, total_size);
  UpdateTab();
}

// Steps a tenth of the tab size, rounded up; a tab size of 95 steps 10, and a tab size of 0 steps
// nothing.
void DummySliderFrame::Step(int sign) { SetTabPosition(tab_position_ + sign * ((tab_size_ + 9) / 10)); }

int DummySliderFrame::TabOffsetOf(int position) const {
  if (tab_size_ >= total_size_) return 0;
  // Maps a position to pixels along the free track, rounding down. With total 400, tab 100, track
  // 81 and tab length 20, position 150 gives 150 * 61 / 300 = 30.
  return int((int64_t)position * (track_length_ - tab_length_) / (total_size_ - tab_size_));
}

int DummySliderFrame::PositionForOffset(int offset) const {
  int range = GetMaxPosition(), free = track_length_ - tab_length_;
  if (range <= 0) return 0;
  // If the track leaves the tab no room to move, the current position is kept.
  if (free <= 0) return tab_position_;
  offset = std::max(0, std::min(offset, free));
  // Offsets are floor(p * free / range); the largest p that stays at or below the offset.
  int p = int(((int64_t)(offset + 1) * range - 1) / free);
  p = std::max(0, std::min(p, range));
  while (p < range && TabOffsetOf(p + 1) <= offset) p++;
  while (p > 0 && TabOffsetOf(p) > offset) p--;
  return p;
}

int DummySliderFrame::GetTrackStart() const {
  // The track begins where the first button ends.
  return is_horizontal_ ? x_ + buttons_[0]->GetWidth() : y_ + buttons_[0]->GetHeight();
}

void DummySliderFrame::GetTrackRect(int* x1, int* y1, int* x2, int* y2) const {
  int start = GetTrackStart();
  if (is_horizontal_) {
    *x1 = start;
    *x2 = start + track_length_ - 1;
    *y1 = y_;
    *y2 = y_ + height_ - 1;
  } else {
    *y1 = start;
    *y2 = start + track_length_ - 1;
    *x1 = x_;
    *x2 = x_ + width_ - 1;
  }
}

void DummySliderFrame::GetTabRect(int* x1, int* y1, int* x2, int* y2) const {
  // The tab rectangle is the track rectangle narrowed along the slider's axis.
  int start = GetTrackStart() + GetTabOffset();
  GetTrackRect(x1, y1, x2, y2);
  if (is_horizontal_) {
    *x1 = start;
    *x2 = start + tab_length_ - 1;
  } else {
    *y1 = start;
    *y2 = start + tab_length_ - 1;
  }
}

SliderFrame::SliderFrame(bool is_horizontal, SliderView* view, const std::vector<Key>& decrement_keys,
                         const std::vector<Key>& increment_keys)
    : SingleParentFrame(new DummySliderFrame(is_horizontal, view)), decrement_keys_(decrement_keys),
      increment_keys_(increment_keys) {
  // With no keys given, the plain arrow keys of the slider's axis are used.
  if (decrement_keys_.empty()) decrement_keys_ = {is_horizontal ? kGuiKeyLeft : kGuiKeyUp};
  if (increment_keys_.empty()) increment_keys_ = {is_horizontal ? kGuiKeyRight : kGuiKeyDown};
}

std::string SliderFrame::GetType() { return "SliderFrame"; }

void SliderFrame::LargeStep(int sign) {
  // A large step is nine tenths of the tab size, rounded up, so consecutive pages overlap. A tab
  // size of 100 steps 90.
  SetTabPosition(GetTabPosition() + sign * ((GetTabSize() * 9 + 9) / 10));
}

bool SliderFrame::GetMouse(int* x, int* y) const {
  if (!window_ || !window_->input()) return false;
  *x = window_->input()->GetMouseX();
  *y = window_->input()->GetMouseY();
  return true;
}

void SliderFrame::PageTowardMouse() {
  int mx, my, x1, y1, x2, y2;
  if (!GetMouse(&mx, &my)) return;
  Slider()->GetTabRect(&x1, &y1, &x2, &y2);
  bool horizontal = Slider()->IsHorizontal();
  int along = horizontal ? mx : my, start = horizontal ? x1 : y1, end = horizontal ? x2 : y2;
  // A mouse on the tab itself pages nothing.
  if (along < start)
    LargeStep(-1);
  else if (along > end)
    LargeStep(1);
}

void SliderFrame::FollowMouse() {
  int mx, my;
  if (!GetMouse(&mx, &my)) return;
  // An unmoved mouse leaves the position alone, so key steps taken during a drag are not undone.
  if (mx == last_mouse_x_ && my == last_mouse_y_) return;
  last_mouse_x_ = mx;
  last_mouse_y_ = my;
  int along = Slider()->IsHorizontal() ? mx : my;
  // Subtracting the grab offset keeps the pixel of the tab that was clicked under the cursor.
  SetTabPosition(Slider()->PositionForOffset(along - grab_offset_ - Slider()->GetTrackStart()));
}

bool SliderFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  int type = event.type;
  bool handled = false;
  if (IsPressOrRepeatType(type)) {
    // If an event holds keys of both lists, only the decrement is applied.
    if (ContainsAny(event, decrement_keys_)) {
      LargeStep(-1);
      handled = true;
    } else if (ContainsAny(event, increment_keys_)) {
      LargeStep(1);
      handled = true;
    }
  }
  if (event.Contains(kGuiKeyPrimaryClick)) {
    int mx, my;
    if (type == KeyEvent::Release) {
      // The mouse may have moved since the last step: the drag ends where it was let go.
      if (drag_mode_ == kDragging) FollowMouse();
      if (drag_mode_ != kNoDrag) handled = true;
      drag_mode_ = kNoDrag;
    } else if (IsPressType(type) && GetMouse(&mx, &my) && IsPointVisible(mx, my)) {
      int x1, y1, x2, y2;
      Slider()->GetTrackRect(&x1, &y1, &x2, &y2);
      if (mx >= x1 && mx <= x2 && my >= y1 && my <= y2) {
        Slider()->GetTabRect(&x1, &y1, &x2, &y2);
        if (mx >= x1 && mx <= x2 && my >= y1 && my <= y2) {
          drag_mode_ = kDragging;
          grab_offset_ = Slider()->IsHorizontal() ? mx - x1 : my - y1;
          last_mouse_x_ = mx;
          last_mouse_y_ = my;
        } else {
          // Paging repeats while the click is held, through the RepeatPress branch below.
          drag_mode_ = kPaging;
          PageTowardMouse();
        }
        handled = true;
      }
    } else if (type == KeyEvent::RepeatPress && drag_mode_ == kPaging) {
      PageTowardMouse();
      handled = true;
    }
  }
  // A drag follows the mouse on every event, as well as in Think.
  if (drag_mode_ == kDragging) FollowMouse();
  if (SingleParentFrame::OnKeyEvent(event, gained_focus)) handled = true;
  return handled;
}

void SliderFrame::Think(int dt) {
  if (drag_mode_ == kDragging) FollowMouse();
  SingleParentFrame::Think(dt);
}

void SliderFrame::OnFocusChange() {
  // Losing focus ends any drag or paging.
  if (!IsInFocus()) drag_mode_ = kNoDrag;
}
