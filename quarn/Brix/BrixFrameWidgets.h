// Widgets, text frames, menus and prompts of the GUI library, and the default style.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "Brix/BrixFrameBase.h"
#include "Brix/Font.h"
#include "Brix/Image.h"

class TextRenderer;

// ----- Text styles -----

struct TextStyle {
  Color color;
  float size = 0.025f;  // fraction of the window height
  Font* font = nullptr;  // not owned
  int flags = 0;         // kFontBold, kFontItalic, kFontUnderline
  TextStyle() {}
  TextStyle(const Color& c, float s, Font* f, int fl) : color(c), size(s), font(f), flags(fl) {}
};

// Black, 0.025 of the window height, the font given to InitDefaultGuiStyle, no flags.
extern TextStyle kDefaultTextStyle;

// The pixel size of a size fraction of the window height: int(height x fraction), with the
// window object's height at the time of layout (0 without a System).
int TextPixelSize(float fraction);

// ----- Text frames -----

// One string in one style.
class TextFrame : public BrixFrame {
 public:
  TextFrame(const std::string& text, const TextStyle& style);
  // In the default text style.
  explicit TextFrame(const std::string& text) : TextFrame(text, kDefaultTextStyle) {}
  ~TextFrame() override;

  std::string GetType() override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

  // Dirties the size only when the text changes.
  void SetText(const std::string& text);
  const std::string& GetText() const { return text_; }
  void SetTextSize(float size);
  void SetColor(const Color& color) { color_ = color; }
  const Color& GetColor() const { return color_; }
  // Null until the first layout.
  const TextRenderer* GetRenderer() const { return renderer_; }

 private:
  std::string text_;
  Color color_;
  float size_;
  Font* font_;
  int flags_;
  TextRenderer* renderer_ = nullptr;
};

// ----- Views and widgets -----

// ----- Sliders and buttons -----

// Views draw a widget and answer its size questions, so a look can be replaced without
// touching the behaviour. A frame given no view uses the current default view of its kind
// (made by InitDefaultGuiStyle), looked up whenever it is needed.

// A direction triangle.
class ArrowView {
 public:
  enum Direction { kUp = 0, kRight = 1, kDown = 2, kLeft = 3 };
  virtual ~ArrowView() {}
  // Given the space offered, the size taken (both sides become the smaller one).
  virtual void GetSize(int* width, int* height) const = 0;
  virtual void Render(int x1, int y1, int x2, int y2, int direction) const = 0;
};

class DefaultArrowView : public ArrowView {
 public:
  explicit DefaultArrowView(const Color& color = Color(0, 0, 0, 1)) : color_(color) {}
  void GetSize(int* width, int* height) const override;
  void Render(int x1, int y1, int x2, int y2, int direction) const override;
  // The triangle's corners for a rectangle and direction (false for an unknown direction).
  static bool GetTriangle(int x1, int y1, int x2, int y2, int direction, float corners[6]);

 private:
  Color color_;
};

class ArrowFrame : public BrixFrame {
 public:
  explicit ArrowFrame(int direction, ArrowView* view = nullptr);
  std::string GetType() override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  int GetDirection() const { return direction_; }

 private:
  const ArrowView* View() const;
  int direction_;
  ArrowView* view_;
};

class ButtonView {
 public:
  virtual ~ButtonView() {}
  // Padding around the label, for the pressed or released look.
  virtual void GetPadding(bool is_down, int* left, int* top, int* right, int* bottom) const = 0;
  virtual void Render(int x1, int y1, int x2, int y2, bool is_down, bool is_primary_focus,
                      const BrixFrame* label) const = 0;
};

class DefaultButtonView : public ButtonView {
 public:
  DefaultButtonView();
  void GetPadding(bool is_down, int* left, int* top, int* right, int* bottom) const override;
  void Render(int x1, int y1, int x2, int y2, bool is_down, bool is_primary_focus,
              const BrixFrame* label) const override;
  // The bevel width for a window of the given smaller side.
  int BevelSize(int window_min_side) const { return int(size_fraction_ * window_min_side); }

 private:
  float size_fraction_;
  Color border_, highlight_, shadow_, face_, pressed_face_, focus_;
};

// The face of a button: the view's look around a padded label.
class DummyButtonFrame : public SingleParentFrame {
 public:
  DummyButtonFrame(BrixFrame* label, ButtonView* view = nullptr);
  std::string GetType() override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

  // Takes the paddings of the new look.
  void SetIsDown(bool is_down);
  bool IsDown() const { return is_down_; }
  PaddedFrame* GetPadded() const { return static_cast<PaddedFrame*>(child_); }

 private:
  const ButtonView* View() const;
  void UpdatePadding();
  bool is_down_ = false;
  ButtonView* view_;
};

// A push button around any label frame. It goes down while a hot key is held, while the
// confirm key is held with the button in primary focus, or while the mouse that clicked it
// stays over it. Put it in a focus frame for it to get keys.
class ButtonFrame : public SingleParentFrame {
 public:
  enum State { kUp = 0, kHover = 1, kDown = 2, kDownOutside = 3 };

  ButtonFrame(BrixFrame* label, ButtonView* view = nullptr, const std::vector<Key>& hot_keys = {});
  std::string GetType() override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Think(int dt) override;
  void OnFocusChange() override;

  bool IsDown() const { return state_ == kDown; }
  int GetState() const { return state_; }
  // An event this frame pressed the button (Press or DoublePress) ...
  bool WasPressed() const { return was_pressed_; }
  // ... or pressed it or repeated the press (RepeatPress too).
  bool WasActive() const { return was_active_; }
  // Milliseconds the button has been down (advanced by Think).
  int GetHoldTime() const { return hold_time_; }
  void SetHotKeys(const std::vector<Key>& hot_keys);
  const std::vector<Key>& GetHotKeys() const { return hot_keys_; }
  DummyButtonFrame* GetFace() const { return static_cast<DummyButtonFrame*>(child_); }

 protected:
  // Called for every event that pressed the button, after the flags are set.
  virtual void OnActivated(int event_type) { (void)event_type; }

 private:
  bool MouseInside();
  void SetState(int state);
  std::vector<Key> hot_keys_;
  std::vector<bool> hot_key_down_;
  int state_ = kUp;
  bool mouse_down_ = false;
  bool confirm_down_ = false;
  bool was_pressed_ = false, was_active_ = false;
  int hold_time_ = 0;
};

class DummySliderFrame;

class SliderView {
 public:
  virtual ~SliderView() {}
  // Smallest tab length in pixels.
  virtual int GetMinTabLength() const = 0;
  virtual ArrowView* GetArrowView() const = 0;
  // Thickness of the slider across its track, in pixels.
  virtual int GetThickness() const = 0;
  virtual void Render(const DummySliderFrame* slider) const = 0;
  // Look of the two arrow buttons (null: the default button view).
  virtual ButtonView* GetButtonView() const { return nullptr; }
};

class DefaultSliderView : public SliderView {
 public:
  DefaultSliderView(ArrowView* arrow_view, ButtonView* button_view);
  int GetMinTabLength() const override;
  ArrowView* GetArrowView() const override { return arrow_view_; }
  int GetThickness() const override;
  void Render(const DummySliderFrame* slider) const override;
  ButtonView* GetButtonView() const override { return button_view_; }

 private:
  ArrowView* arrow_view_;    // not owned
  ButtonView* button_view_;  // not owned
  float min_tab_fraction_, bevel_fraction_;
  Color track_, track_edge_, tab_outline_, tab_inner_, tab_shadow_, tab_face_;
};

// An arrow button at one end of a slider: each press (and each repeat while held) steps the
// slider.
class SliderButtonFrame : public ButtonFrame {
 public:
  SliderButtonFrame(DummySliderFrame* slider, int direction, SliderView* view);
  std::string GetType() override;

 protected:
  void OnActivated(int event_type) override;

 private:
  DummySliderFrame* slider_;
  int direction_;
};

// The track, the tab and the two arrow buttons of a slider; positions are in units of the
// total size (content pixels for a scroll bar).
class DummySliderFrame : public MultiParentFrame {
 public:
  DummySliderFrame(bool is_horizontal, SliderView* view = nullptr);
  std::string GetType() override;
  void Render() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

  void SetTabPosition(int position);  // clamped to 0 ... total - tab size
  void SetTabSize(int tab_size);
  void SetTotalSize(int total_size);
  int GetTabPosition() const { return tab_position_; }
  int GetTabSize() const { return tab_size_; }
  int GetTotalSize() const { return total_size_; }
  int GetMaxPosition() const { return std::max(0, total_size_ - tab_size_); }
  bool IsHorizontal() const { return is_horizontal_; }
  // Moves by one arrow step, a tenth of the tab size rounded up, toward the end (+1) or the start.
  void Step(int sign);

  // Geometry along the track, in pixels from the track's start.
  int GetTrackLength() const { return track_length_; }
  int GetTabLength() const { return tab_length_; }
  int GetTabOffset() const { return TabOffsetOf(tab_position_); }
  int TabOffsetOf(int position) const;
  // The largest position whose tab offset does not exceed the given one (the current position
  // when the tab cannot move).
  int PositionForOffset(int offset) const;
  // Window pixels where the track starts along the axis.
  int GetTrackStart() const;
  // The tab's rectangle in window pixels.
  void GetTabRect(int* x1, int* y1, int* x2, int* y2) const;
  void GetTrackRect(int* x1, int* y1, int* x2, int* y2) const;
  const SliderView* View() const;
  SliderButtonFrame* GetButton(int index) const { return buttons_[index]; }

 private:
  void UpdateTab();
  bool is_horizontal_;
  SliderButtonFrame* buttons_[2];
  int tab_size_ = 1, total_size_ = 1, tab_position_ = 0;
  int tab_length_ = 0, track_length_ = 0;
  SliderView* view_;
};

// A slider: keys page it, the arrow buttons step it, a click on the track pages toward the
// mouse and a click on the tab drags it. Put it in a focus frame for it to get keys.
class SliderFrame : public SingleParentFrame {
 public:
  enum DragMode { kNoDrag = 0, kPaging = 1, kDragging = 2 };

  // Keys left empty take the GUI arrow keys of the slider's axis.
  SliderFrame(bool is_horizontal, SliderView* view = nullptr, const std::vector<Key>& decrement_keys = {},
              const std::vector<Key>& increment_keys = {});
  std::string GetType() override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Think(int dt) override;
  void OnFocusChange() override;

  void SetTabPosition(int position) { Slider()->SetTabPosition(position); }
  void SetTabSize(int tab_size) { Slider()->SetTabSize(tab_size); }
  void SetTotalSize(int total_size) { Slider()->SetTotalSize(total_size); }
  int GetTabPosition() const { return Slider()->GetTabPosition(); }
  int GetTabSize() const { return Slider()->GetTabSize(); }
  int GetTotalSize() const { return Slider()->GetTotalSize(); }
  // A small step (an arrow button's) and a large one (a key's), toward the end (+1) or the start.
  void SmallStep(int sign) { Slider()->Step(sign); }
  void LargeStep(int sign);
  int GetDragMode() const { return drag_mode_; }
  DummySliderFrame* Slider() const { return static_cast<DummySliderFrame*>(child_); }

 private:
  bool GetMouse(int* x, int* y) const;
  void PageTowardMouse();
  void FollowMouse();
  std::vector<Key> decrement_keys_, increment_keys_;
  int drag_mode_ = kNoDrag;
  int grab_offset_ = 0;
  int last_mouse_x_ = 0, last_mouse_y_ = 0;
};

// The default views of this section (owned by the default style; null before InitDefaultGuiStyle).
ArrowView* GetDefaultArrowView();
ButtonView* GetDefaultButtonView();
SliderView* GetDefaultSliderView();
void CreateDefaultSliderAndButtonViews();
void FreeDefaultSliderAndButtonViews();


// ----- Menus, prompts and dialogs -----

// ----- Default style -----

// Fills the default text style with the font (and replaces the default widget views).
void InitDefaultGuiStyle(Font* font);
void FreeDefaultGuiStyle();
