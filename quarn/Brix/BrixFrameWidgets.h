// Widgets, text frames, menus and prompts of the GUI library, and the default style.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Brix/BrixFrameBase.h"
#include "Brix/Font.h"
#include "Brix/Image.h"
#include "Brix/InputStream.h"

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
  // Draws in another font from the next layout on (a null font changes nothing).
  void SetFont(Font* font);
  Font* GetFont() const { return font_; }
  // Null until the first layout.
  const TextRenderer* GetRenderer() const { return renderer_; }
  // From the top of the frame to the baseline (the renderer's ascent, or more for glyphs
  // beyond ASCII that reach higher), as of the last layout.
  int GetAscent() const { return ascent_; }
  // With false, a new atlas that layout needs gets its pixels only when the frame first draws
  // (rich text lays out pieces in many sizes that it may never draw).
  void SetAtlasAtLayout(bool at_layout) { atlas_at_layout_ = at_layout; }

 private:
  bool atlas_at_layout_ = true;
  int ascent_ = 0;
  std::string text_;
  Color color_;
  float size_;
  Font* font_;
  int flags_;
  TextRenderer* renderer_ = nullptr;
};

// Rich text. The byte 0x01 opens a tag and the next 0x01 closes it; a tag holds commands
// one after another: B, I, U set bold, italic, underline and /B, /I, /U clear them;
// C + 6 or 8 lowercase hex digits sets the colour (RRGGBB or RRGGBBAA); F + 1 to 16 lowercase
// hex digits names a live Font by address; J + number sets the justification of the line in
// which it is in effect at the line's first character; S + number sets the size to that many
// times the base size. Anything else in a tag is a markup error.
static const char kTextTag = '\x01';

// Where a walk through marked-up text stands and the style in effect there.
struct TextParseState {
  size_t pos = 0;
  float justify = 0;
  Color color;
  float size = 0;  // fraction of the window height
  Font* font = nullptr;
  int flags = 0;

  TextParseState() {}
  TextParseState(const TextStyle& style, float justification)
      : justify(justification), color(style.color), size(style.size), font(style.font), flags(style.flags) {}
  TextStyle GetStyle() const { return TextStyle(color, size, font, flags); }
  // Colour, size, font and flags (not the position or justification).
  bool SameStyle(const TextParseState& o) const;
};

enum class TextParse { kChar, kEnd, kError };

// Reads the tags at the state's position and then one character: kChar with *ch set and the
// state just after it, kEnd when only tags were left, kError on bad or unterminated markup.
// The state is undefined after an error.
TextParse ParseNextCharacter(const std::string& text, float base_size, TextParseState* state, unsigned char* ch);
// The same for one UTF-8 character (DecodeUtf8 of Font.h): *cp is its code point or
// kInvalidByte, and *start (when given) the byte where it begins.
TextParse ParseNextCodePoint(const std::string& text, float base_size, TextParseState* state, int* cp,
                             size_t* start = nullptr);

// Renderers for the styles met while laying out rich text, taken on first use and released
// together when the measurer goes.
class TextMeasurer {
 public:
  // pixel_size turns a size fraction into a pixel size (the window's height by default).
  explicit TextMeasurer(int (*pixel_size)(float) = TextPixelSize) : pixel_size_(pixel_size) {}
  ~TextMeasurer();
  TextRenderer* Get(const TextParseState& style);

 private:
  typedef std::tuple<Font*, int, int> Key;  // font, pixel size, flags
  int (*pixel_size_)(float);
  std::map<Key, TextRenderer*> held_;
  Key last_key_;
  TextRenderer* last_renderer_ = nullptr;
};

// Inserts line breaks so that each line fits in `width` pixels where it can: after the last
// space that fits (dropping the spaces there), else with a hyphen after the last character
// before which "-" still fits, else before the character that does not fit (at least one
// character per line). Markup is copied unchanged. False on a markup error.
bool WrapRichText(const std::string& text, const TextParseState& base, float base_size, int width,
                  TextMeasurer* measurer, std::string* out);

// A line of rich text cut into runs of one style; an empty line has one empty piece.
struct RichTextLine {
  struct Piece {
    std::string text;
    TextStyle style;
  };
  std::vector<Piece> pieces;
  float justify = 0;  // in effect at the line's first character
};
// False on a markup error.
bool SplitRichText(const std::string& text, const TextParseState& base, float base_size,
                   std::vector<RichTextLine>* lines);

// Rich text: pieces of one style each (owned TextFrame children), lines with their baselines
// aligned and justified to the widest line, optionally word-wrapped to the recommended width.
// Bad markup leaves the frame empty (0 x 0).
class FancyTextFrame : public MultiParentFrame {
 public:
  // Word wrap on, centred lines.
  FancyTextFrame(const std::string& text, const TextStyle& style);
  explicit FancyTextFrame(const std::string& text) : FancyTextFrame(text, kDefaultTextStyle) {}
  FancyTextFrame(const std::string& text, bool word_wrap, float justify, const TextStyle& style);
  ~FancyTextFrame() override;

  std::string GetType() override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

  // Dirties the size only when the text changes.
  void SetText(const std::string& text);
  const std::string& GetText() const { return text_; }
  // The base font, from the next layout on (a null font changes nothing); markup's F still
  // switches fonts within the text.
  void SetFont(Font* font);
  Font* GetFont() const { return font_; }
  // Lines and pieces of the last layout (for tests): each piece's offset from the frame.
  struct PlacedPiece {
    ListId id;
    int x, y;
  };
  const std::vector<std::vector<PlacedPiece> >& GetLines() const { return lines_; }

 private:
  void ClearPieces();

  std::string text_;
  float justify_;
  Color color_;
  float size_;
  Font* font_;
  int flags_;
  bool word_wrap_;
  std::vector<std::vector<PlacedPiece> > lines_;
};

// ----- Views and widgets -----

class DummyTextPromptFrame;
class ButtonFrame;
class ButtonView;
class SliderView;
class PaddedFrame;
class Texture;

// The look of an input box: a padding around its content and the drawing of the box.
class InputBoxView {
 public:
  virtual ~InputBoxView() {}
  virtual void GetPadding(int* left, int* top, int* right, int* bottom) const = 0;
  virtual void Render(int x1, int y1, int x2, int y2, const BrixFrame* child) const = 0;
};

class DefaultInputBoxView : public InputBoxView {
 public:
  DefaultInputBoxView(const Color& background = Color(1, 1, 1, 1), const Color& border = Color(0.2f, 0.2f, 0.2f, 1))
      : background_(background), border_(border) {}
  void GetPadding(int* left, int* top, int* right, int* bottom) const override;
  void Render(int x1, int y1, int x2, int y2, const BrixFrame* child) const override;

 private:
  Color background_, border_;
};

// The look of an editable line of text: its style, the room kept around the text for the
// cursor, and the drawing of selection, text and cursor.
class TextPromptView {
 public:
  virtual ~TextPromptView() {}
  virtual TextStyle GetTextStyle() const = 0;
  virtual void GetPadding(int* left, int* top, int* right, int* bottom) const = 0;
  virtual void Render(const DummyTextPromptFrame* prompt) const = 0;
};

class DefaultTextPromptView : public TextPromptView {
 public:
  DefaultTextPromptView(Font* font, const Color& selection = Color(0.6f, 0.6f, 1, 1));
  TextStyle GetTextStyle() const override { return style_; }
  void GetPadding(int* left, int* top, int* right, int* bottom) const override;
  void Render(const DummyTextPromptFrame* prompt) const override;
  // The cursor's alpha at a time within its 1000 ms cycle: shown, fading out from 400 ms to
  // 500 ms, hidden, fading in from 900 ms.
  static float CursorAlpha(int ms);

 private:
  TextStyle style_;
  Color selection_, cursor_;
};

// The look of a window: the title's style, the paddings of title and border, and the frame.
class WindowView {
 public:
  virtual ~WindowView() {}
  virtual TextStyle GetTitleStyle() const = 0;
  // title[4] and border[4] are left, top, right, bottom.
  virtual void GetPadding(bool has_title, int title[4], int border[4]) const = 0;
  virtual void Render(int x1, int y1, int x2, int y2, const BrixFrame* title, const BrixFrame* content) const = 0;
};

class DefaultWindowView : public WindowView {
 public:
  explicit DefaultWindowView(Font* font);
  TextStyle GetTitleStyle() const override { return title_style_; }
  void GetPadding(bool has_title, int title[4], int border[4]) const override;
  void Render(int x1, int y1, int x2, int y2, const BrixFrame* title, const BrixFrame* content) const override;

 private:
  Color light_, dark_, inside_;
  TextStyle title_style_;
};

// The default views made by InitDefaultGuiStyle (null before it and after FreeDefaultGuiStyle).
InputBoxView* GetDefaultInputBoxView();
TextPromptView* GetDefaultTextPromptView();
WindowView* GetDefaultWindowView();

// A filled rectangle behind its child, optionally with a one-pixel outline (the child then
// sits one pixel in).
class SolidBoxFrame : public SingleParentFrame {
 public:
  SolidBoxFrame(BrixFrame* child, const Color& fill, bool has_border = false,
                const Color& border = Color(0, 0, 0, 1));
  std::string GetType() override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void SetFillColor(const Color& fill) { fill_ = fill; }

 private:
  bool has_border_;
  Color fill_, border_;
};

// A one-pixel outline around its child.
class HollowBoxFrame : public SingleParentFrame {
 public:
  HollowBoxFrame(BrixFrame* child, const Color& border);
  std::string GetType() override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

 private:
  Color border_;
};

// A box (drawn by its view) around content, such as a text prompt.
class InputBoxFrame : public SingleParentFrame {
 public:
  explicit InputBoxFrame(BrixFrame* content, InputBoxView* view = nullptr);
  std::string GetType() override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  BrixFrame* GetContent() const;

 private:
  const InputBoxView* View() const;
  InputBoxView* view_;
};

// A picture scaled to fit the recommendation with its aspect ratio kept.
class ImageFrame : public BrixFrame {
 public:
  ImageFrame(Texture* texture, bool owns_texture, const Color& color = Color(1, 1, 1, 1));
  // A texture of the image (not owned by the frame, which must outlive it).
  explicit ImageFrame(Image* image, const Color& color = Color(1, 1, 1, 1));
  // Loads the picture; an unreadable one gives an empty frame (0 x 0).
  explicit ImageFrame(InputStream stream, const Color& color = Color(1, 1, 1, 1));
  ImageFrame(InputStream stream, const Color& color_key, int tolerance, const Color& color = Color(1, 1, 1, 1));
  ~ImageFrame() override;
  std::string GetType() override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  const Texture* GetTexture() const { return texture_; }

 private:
  Texture* texture_;
  std::unique_ptr<Texture> owned_texture_;  // texture_, when the frame owns it
  Color color_;
};

// Fills the recommended rectangle with a picture repeated at its natural size.
class TiledTextureFrame : public BrixFrame {
 public:
  TiledTextureFrame(Texture* texture, bool owns_texture, const Color& color = Color(1, 1, 1, 1));
  explicit TiledTextureFrame(Image* image, const Color& color = Color(1, 1, 1, 1));
  explicit TiledTextureFrame(InputStream stream, const Color& color = Color(1, 1, 1, 1));
  // Pixels within tolerance of the colour key become transparent; an unreadable picture gives
  // a frame that draws nothing.
  TiledTextureFrame(InputStream stream, const Color& color_key, int tolerance, const Color& color = Color(1, 1, 1, 1));
  ~TiledTextureFrame() override;
  std::string GetType() override;
  void Render() const override;
  const Texture* GetTexture() const { return texture_; }

 private:
  Texture* texture_;
  std::unique_ptr<Texture> owned_texture_;  // texture_, when the frame owns it
  Color color_;
};

// The system's frames-per-second figure, as text.
class FpsFrame : public SingleParentFrame {
 public:
  explicit FpsFrame(const TextStyle& style = kDefaultTextStyle);
  std::string GetType() override;
  void Think(int dt) override;
  TextFrame* GetText() const { return static_cast<TextFrame*>(child_); }
};

// A framed window around content, with an optional title bar.
class WindowFrame : public SingleParentFrame {
 public:
  // An empty title means no title bar.
  WindowFrame(const std::string& title, BrixFrame* content, WindowView* view = nullptr);
  ~WindowFrame() override;
  std::string GetType() override;
  void Render() const override;
  void Think(int dt) override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void SetWindow(BrixWindow* window) override;
  void OnWindowResize(int width, int height) override;
  // Null without a title.
  TextFrame* GetTitle() const;
  BrixFrame* GetContent() const;

 private:
  const WindowView* View() const;
  PaddedFrame* title_;  // owned, attached to this frame beside the child
  WindowView* view_;
};

// A focusable push button with a text label.
class ButtonWidget : public FocusFrame {
 public:
  ButtonWidget(const std::string& label, ButtonView* view = nullptr, const TextStyle& style = kDefaultTextStyle,
               const std::vector<Key>& hot_keys = {});
  std::string GetType() override;
  ButtonFrame* GetButton() const;
  TextFrame* GetLabel() const { return label_; }

 private:
  TextFrame* label_;
};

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


// ----- Scrolling views -----

// A view of its content as large as the recommendation allows, with a horizontal and / or
// vertical slider when the content does not fit. It takes no focus itself: the sliders
// answer the keys of the focus frame around it.
class UnfocusableScrollingFrame : public MultiParentFrame {
 public:
  // A null view means the current default slider view.
  UnfocusableScrollingFrame(BrixFrame* content, SliderView* slider_view = nullptr);

  std::string GetType() override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void OnChildPing(BrixFrame* child, int x1, int y1, int x2, int y2, bool center) override;

  void ScrollToRegion(int x1, int y1, int x2, int y2, bool center);
  void RequestScroll(float x1, float y1, float x2, float y2, bool center);
  // Moves the view by the given pixels (clamped by the sliders) and places the content again.
  void ScrollBy(int dx, int dy);

  int GetViewWidth() const { return view_width_; }
  int GetViewHeight() const { return view_height_; }
  int GetScrollX() const;
  int GetScrollY() const;
  SliderFrame* GetHorizontalSlider() const { return horz_slider_; }
  SliderFrame* GetVerticalSlider() const { return vert_slider_; }
  BrixFrame* GetContent() const { return content_; }

 private:
  SliderFrame* MakeSlider(bool horizontal);
  void Reposition();

  std::vector<ScrollRequest> requests_;
  BrixFrame* content_;
  ClippedFrame* clipped_;
  SliderFrame* horz_slider_ = nullptr;
  SliderFrame* vert_slider_ = nullptr;
  ListId horz_slider_id_ = 0, vert_slider_id_ = 0;
  int view_width_ = 0, view_height_ = 0;
  SliderView* slider_view_;
};

// A focusable scrolling view: the sliders answer the scroll and page keys while it has focus.
class ScrollingFrame : public FocusFrame {
 public:
  ScrollingFrame(BrixFrame* content, SliderView* slider_view = nullptr);

  std::string GetType() override;

  void ScrollToRegion(int x1, int y1, int x2, int y2, bool center) {
    inner_->ScrollToRegion(x1, y1, x2, y2, center);
  }
  void RequestScroll(float x1, float y1, float x2, float y2, bool center) {
    inner_->RequestScroll(x1, y1, x2, y2, center);
  }
  // One step is a tenth of the view, one page nine tenths (both rounded up).
  void StepUp() { inner_->ScrollBy(0, -Step(inner_->GetViewHeight())); }
  void StepDown() { inner_->ScrollBy(0, Step(inner_->GetViewHeight())); }
  void StepLeft() { inner_->ScrollBy(-Step(inner_->GetViewWidth()), 0); }
  void StepRight() { inner_->ScrollBy(Step(inner_->GetViewWidth()), 0); }
  void PageUp() { inner_->ScrollBy(0, -Page(inner_->GetViewHeight())); }
  void PageDown() { inner_->ScrollBy(0, Page(inner_->GetViewHeight())); }
  void PageLeft() { inner_->ScrollBy(-Page(inner_->GetViewWidth()), 0); }
  void PageRight() { inner_->ScrollBy(Page(inner_->GetViewWidth()), 0); }
  static int Step(int view) { return (view + 9) / 10; }
  static int Page(int view) { return (9 * view + 9) / 10; }

  UnfocusableScrollingFrame* GetInner() const { return inner_; }

 private:
  UnfocusableScrollingFrame* inner_;
};


// ----- Menus, prompts and dialogs -----

class TableFrame;
class UnfocusableScrollingFrame;
class ScrollingFrame;

// The drawn part of a text prompt: the text (a TextFrame child) with its cursor and selection.
// Positions are character indices 0 ... length.
class DummyTextPromptFrame : public SingleParentFrame {
 public:
  DummyTextPromptFrame(const std::string& text, const TextStyle& style, TextPromptView* view);
  std::string GetType() override;
  void Render() const override;
  void Think(int dt) override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

  TextFrame* GetTextFrame() const { return static_cast<TextFrame*>(child_); }
  const std::string& GetText() const { return GetTextFrame()->GetText(); }
  int GetCursor() const { return cursor_; }
  int GetSelectionStart() const { return sel_start_; }
  int GetSelectionEnd() const { return sel_end_; }
  int GetBlinkTime() const { return blink_ms_; }
  // Whether the cursor is drawn while the prompt is in focus (on by default).
  void SetCursorShown(bool shown) { cursor_shown_ = shown; }
  bool IsCursorShown() const { return cursor_shown_ && IsInFocus(); }
  // The x offset from the text's left edge of the boundary before character i (0 ... length):
  // the running sum of the character widths, the first trimmed left and the last extended right.
  int GetBoundaryX(int i) const;
  // The boundary nearest to a window x coordinate.
  int BoundaryAt(int window_x) const;
  const TextPromptView* View() const;

 private:
  friend class BaseTextPromptFrame;
  void SetState(const std::string& text, int cursor, int sel_start, int sel_end);
  void UpdateBoundaries() const;
  int cursor_ = 0, sel_start_ = 0, sel_end_ = 0;
  int blink_ms_ = 0;
  bool cursor_shown_ = true;
  TextPromptView* view_;
  mutable std::vector<int> boundaries_;
  mutable const TextRenderer* boundaries_renderer_ = nullptr;
  mutable std::string boundaries_text_;
  int pad_left_ = 0, pad_top_ = 0;
};

// One-line text editing: the mouse places the cursor and selects, characters are offered to
// CanInsert, Backspace / Delete remove, the cursor keys move (with Shift extending the
// selection), Home and End jump to the ends.
// Typed characters take one road each: while the system's text input is on they come from its
// text (UTF-8, so also dead keys, compose and input methods) and the key presses insert
// nothing; while it is off (or the input has no text input) they come from the key presses.
class BaseTextPromptFrame : public SingleParentFrame {
 public:
  BaseTextPromptFrame(const std::string& text, const TextStyle& style, TextPromptView* view);
  std::string GetType() override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  // Whether the character may go in, replacing the selection or at the cursor.
  virtual bool CanInsert(char c, bool replacing) = 0;
  // Brings the text into its canonical form after an insertion.
  virtual void Reformat() {}
  // The same for one typed character of any code point, as its UTF-8 bytes (always one whole,
  // valid character): by default only single-byte characters, through CanInsert.
  virtual bool CanInsertCharacter(const std::string& character, bool replacing);

  const std::string& GetText() const { return Dummy()->GetText(); }
  // Replaces the text as it is (no CanInsert, no Reformat); the cursor goes to the end.
  void SetText(const std::string& text);
  int GetCursor() const { return Dummy()->GetCursor(); }
  int GetSelectionStart() const { return Dummy()->GetSelectionStart(); }
  int GetSelectionEnd() const { return Dummy()->GetSelectionEnd(); }
  bool HasSelection() const { return GetSelectionStart() != GetSelectionEnd(); }
  // Selects characters start ... end - 1 and puts the cursor at end.
  void Select(int start, int end);
  DummyTextPromptFrame* Dummy() const { return static_cast<DummyTextPromptFrame*>(child_); }

  // Brings the rectangle of one character of a prompt into view.
  class CharacterPing : public Ping {
   public:
    CharacterPing(DummyTextPromptFrame* frame, int index) : Ping(frame, false), index_(index) {}
    void GetCoords(int* x1, int* y1, int* x2, int* y2) override;

   private:
    int index_;
  };

 protected:
  // Sets the text and keeps cursor and anchor inside it; no reformatting.
  void Edit(const std::string& text, int cursor, int anchor);
  int anchor_ = 0;

 private:
  void Changed();
  void MoveCursor(int position, bool extend);
  // Offers one character (its UTF-8 bytes) and puts it in when accepted.
  void Insert(const std::string& character);
  // Inserts typed text character by character, as if each had been typed alone.
  void InsertText(const std::string& text);
  bool dragging_ = false;
};

// A prompt for text of at most a given length (in characters): printable ASCII from key
// presses, any printable character from typed text.
class StringPromptFrame : public BaseTextPromptFrame {
 public:
  StringPromptFrame(const std::string& text, int max_length, const TextStyle& style, TextPromptView* view = nullptr);
  StringPromptFrame(const std::string& text, int max_length);
  std::string GetType() override;
  bool CanInsert(char c, bool replacing) override;
  bool CanInsertCharacter(const std::string& character, bool replacing) override;
  int GetMaxLength() const { return max_length_; }

 private:
  int max_length_;
};

// A prompt for a whole number in minimum ... maximum.
class IntegerPromptFrame : public BaseTextPromptFrame {
 public:
  IntegerPromptFrame(int value, int min_value, int max_value, const TextStyle& style, TextPromptView* view = nullptr);
  IntegerPromptFrame(int value, int min_value, int max_value);
  std::string GetType() override;
  bool CanInsert(char c, bool replacing) override;
  void Reformat() override;
  // The value of the text, clamped (the minimum clamped to 0 for an empty text or a lone "-").
  int GetValue() const;
  void SetValue(int value);

 private:
  int min_, max_;
};

// A string prompt in an input box, able to take focus. With a minimum width (a fraction of the
// window width) the box does not shrink around a short text.
class StringPromptWidget : public FocusFrame {
 public:
  StringPromptWidget(const std::string& text, int max_length, InputBoxView* box_view = nullptr,
                     TextPromptView* view = nullptr, float min_width = 0);
  std::string GetType() override;
  StringPromptFrame* GetPrompt() const { return prompt_; }

 private:
  StringPromptFrame* prompt_;
};

class IntegerPromptWidget : public FocusFrame {
 public:
  IntegerPromptWidget(int value, int min_value, int max_value, InputBoxView* box_view = nullptr,
                      TextPromptView* view = nullptr, float min_width = 0);
  std::string GetType() override;
  IntegerPromptFrame* GetPrompt() const { return prompt_; }

 private:
  IntegerPromptFrame* prompt_;
};

class DummyMenuFrame;

// The look of a menu: the style of text items, the prompt view of editable items, and the
// drawing of the item backgrounds.
class MenuView {
 public:
  virtual ~MenuView() {}
  virtual TextStyle GetItemTextStyle() const = 0;
  virtual TextPromptView* GetItemPromptView() const = 0;
  // Pixels around each item.
  virtual int GetItemPadding() const = 0;
  virtual void Render(const DummyMenuFrame* menu) const = 0;
};

class DefaultMenuView : public MenuView {
 public:
  explicit DefaultMenuView(Font* font);
  TextStyle GetItemTextStyle() const override { return item_style_; }
  TextPromptView* GetItemPromptView() const override { return const_cast<DefaultTextPromptView*>(&prompt_view_); }
  int GetItemPadding() const override { return 1; }
  void Render(const DummyMenuFrame* menu) const override;

 private:
  TextStyle item_style_;
  DefaultTextPromptView prompt_view_;
  Color selected_, unselected_;
};

// The items of a menu in a grid of equal cells. With horizontal filling, items run along the
// rows (items_per_line columns); with vertical filling down the columns (items_per_line rows).
class DummyMenuFrame : public MultiParentFrame {
 public:
  DummyMenuFrame(int items_per_line, bool horizontal_fill, MenuView* view);
  std::string GetType() override;
  void Render() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

  int GetNumItems() const { return (int)items_.size(); }
  BrixFrame* GetItem(int index) const { return GetChild(items_[index]); }
  int GetSelection() const { return selection_; }
  int GetItemsPerLine() const { return items_per_line_; }
  bool IsHorizontalFill() const { return horizontal_fill_; }
  int GetItemWidth() const { return item_width_; }
  int GetItemHeight() const { return item_height_; }
  // Grid position of an item, and back (-1 outside the items).
  void GetCell(int index, int* column, int* row) const;
  int IndexAt(int column, int row) const;
  // The item under a window point, or -1.
  int ItemAtPoint(int x, int y) const;
  // An item's rectangle relative to the menu's top-left corner (inclusive).
  void GetItemRect(int index, int* x1, int* y1, int* x2, int* y2) const;
  const MenuView* View() const;

  // Brings one item of a menu into view.
  class ItemPing : public Ping {
   public:
    ItemPing(DummyMenuFrame* menu, int index) : Ping(menu, false), index_(index) {}
    void GetCoords(int* x1, int* y1, int* x2, int* y2) override;

   private:
    int index_;
  };

 private:
  friend class MenuFrame;
  void Insert(int index, BrixFrame* frame);
  void Remove(int index);
  int items_per_line_;
  bool horizontal_fill_;
  int item_width_ = 0, item_height_ = 0;
  int selection_ = -1;  // -1 only while empty
  std::vector<ListId> items_;
  MenuView* view_;
};

// A menu: the arrow keys move the selection over the grid, the page keys by a screenful,
// Confirm or a click chooses; typing selects the first item whose text starts with what was
// typed in the last 300 ms. A chosen menu stays confirmed until Unconfirm.
class MenuFrame : public SingleParentFrame {
 public:
  // Wraps an item frame for layout (padding, width and height policies).
  class ItemBorderFactory {
   public:
    virtual ~ItemBorderFactory() {}
    virtual BrixFrame* Wrap(BrixFrame* item) const = 0;
  };
  // Policies: 0 exact, 1 at least, 2 at most the recommended size.
  class BasicItemBorderFactory : public ItemBorderFactory {
   public:
    BasicItemBorderFactory(int padding, float scaling_padding, int horz_policy, int vert_policy)
        : padding_(padding), scaling_padding_(scaling_padding), horz_policy_(horz_policy), vert_policy_(vert_policy) {}
    BrixFrame* Wrap(BrixFrame* item) const override;

   private:
    int padding_;
    float scaling_padding_;
    int horz_policy_, vert_policy_;
  };

  // A null factory uses padding from the view, at least the recommended width and the item's own
  // height. With scrolling, the items sit in a scrolling view with sliders.
  MenuFrame(int items_per_line = 1, bool horizontal_fill = true, bool scrolling = true, MenuView* view = nullptr,
            ItemBorderFactory* factory = nullptr);
  ~MenuFrame() override;
  std::string GetType() override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Think(int dt) override;

  int GetNumItems() const { return Dummy()->GetNumItems(); }
  int GetSelection() const { return Dummy()->GetSelection(); }
  bool IsConfirmed() const { return is_confirmed_; }
  void SetSelection(int item);
  // Adds a frame (wrapped by the factory) with the text type-ahead searches; returns its index.
  int AddItem(BrixFrame* frame, const std::string& text);
  // Adds a text item in the view's item style.
  int AddItem(const std::string& text);
  void InsertItem(int index, BrixFrame* frame, const std::string& text);
  void RemoveItem(int index);
  const std::string& GetItemText(int index) const { return texts_[index]; }
  void Confirm();
  void Unconfirm(int item);
  void SetMouseSelection(bool on) { mouse_selection_ = on; }
  const std::string& GetSearch() const { return search_; }
  DummyMenuFrame* Dummy() const { return dummy_; }

 private:
  void Move(int new_selection);
  int LinesPerPage() const;
  bool TypeAhead(char c);
  DummyMenuFrame* dummy_;
  UnfocusableScrollingFrame* scroller_ = nullptr;
  ItemBorderFactory* factory_;
  bool owns_factory_;
  std::vector<std::string> texts_;
  bool mouse_selection_ = true;
  int last_mouse_x_ = -1, last_mouse_y_ = -1;
  std::string search_;
  int search_ms_ = 0;
  bool is_confirmed_ = false;
};

// An entry of a settings menu: a label and a value, and what confirming it does. Items that edit
// take the menu's keys until they are done.
class GuiMenuItem {
 public:
  explicit GuiMenuItem(const std::string& text) : text_(text) {}
  virtual ~GuiMenuItem() {}
  const std::string& GetText() const { return text_; }
  // Makes the frame shown in the menu (owned by the menu afterwards).
  BrixFrame* MakeFrame(const TextStyle& style, TextPromptView* prompt_view);
  // Confirming the item: true when it is finished at once, false when it now edits.
  virtual bool Start() = 0;
  // Keys while editing; returns true when editing is finished.
  virtual bool OnEditKey(const KeyEvent&) { return true; }
  bool IsEditing() const { return editing_; }

 protected:
  virtual BrixFrame* MakeValueFrame(const TextStyle& style, TextPromptView* prompt_view) = 0;
  std::string text_;
  bool editing_ = false;
  friend class GuiMenuFrame;
};

// Waits for the next key pressed and stores it.
class KeyPromptMenuItem : public GuiMenuItem {
 public:
  KeyPromptMenuItem(const std::string& text, Key* key) : GuiMenuItem(text), key_(key) {}
  bool Start() override;
  bool OnEditKey(const KeyEvent& event) override;

 protected:
  BrixFrame* MakeValueFrame(const TextStyle& style, TextPromptView* prompt_view) override;

 private:
  Key* key_;
  TextFrame* value_ = nullptr;
};

// Edits a string; Confirm keeps the edit, Cancel restores the old text.
class StringPromptMenuItem : public GuiMenuItem {
 public:
  StringPromptMenuItem(const std::string& text, std::string* value, int max_length)
      : GuiMenuItem(text), value_(value), max_length_(max_length) {}
  bool Start() override;
  bool OnEditKey(const KeyEvent& event) override;

 protected:
  BrixFrame* MakeValueFrame(const TextStyle& style, TextPromptView* prompt_view) override;

 private:
  std::string* value_;
  int max_length_;
  StringPromptFrame* prompt_ = nullptr;
};

// Steps through a list of strings.
class StringSelectMenuItem : public GuiMenuItem {
 public:
  StringSelectMenuItem(const std::string& text, const std::vector<std::string>& choices, int* index)
      : GuiMenuItem(text), choices_(choices), index_(index) {}
  bool Start() override;

 protected:
  BrixFrame* MakeValueFrame(const TextStyle& style, TextPromptView* prompt_view) override;

 private:
  std::vector<std::string> choices_;
  int* index_;
  TextFrame* value_ = nullptr;
};

// Edits a whole number in minimum ... maximum.
class IntegerPromptMenuItem : public GuiMenuItem {
 public:
  IntegerPromptMenuItem(const std::string& text, int* value, int min_value, int max_value)
      : GuiMenuItem(text), value_(value), min_(min_value), max_(max_value) {}
  bool Start() override;
  bool OnEditKey(const KeyEvent& event) override;

 protected:
  BrixFrame* MakeValueFrame(const TextStyle& style, TextPromptView* prompt_view) override;

 private:
  int* value_;
  int min_, max_;
  IntegerPromptFrame* prompt_ = nullptr;
};

// A menu of GuiMenuItems (owned): confirming an item starts it, and an editing item gets the
// keys until it is done.
class GuiMenuFrame : public MenuFrame {
 public:
  explicit GuiMenuFrame(MenuView* view = nullptr) : MenuFrame(1, true, true, view) {}
  ~GuiMenuFrame() override;
  std::string GetType() override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void AddGuiItem(GuiMenuItem* item);
  GuiMenuItem* GetGuiItem(int index) const { return items_[index]; }

 private:
  std::vector<GuiMenuItem*> items_;
};

// The look of dialogs: the views of their parts, the styles of message and labels, and how much
// of the window a dialog may take before it scrolls.
class DialogView {
 public:
  virtual ~DialogView() {}
  virtual InputBoxView* GetInputBoxView() const = 0;
  virtual ButtonView* GetButtonView() const = 0;
  virtual SliderView* GetSliderView() const = 0;
  virtual TextPromptView* GetTextPromptView() const = 0;
  virtual WindowView* GetWindowView() const = 0;
  virtual TextStyle GetTextStyle() const = 0;
  virtual TextStyle GetLabelStyle() const = 0;
  virtual float GetMaxWidth() const = 0;   // fraction of the window width
  virtual float GetMaxHeight() const = 0;  // fraction of the window height
  virtual float GetSpacing() const = 0;    // between rows and buttons, fraction of the window height
};

// The default views of the other kinds; a message in black and labels in dark blue at 0.025.
class DefaultDialogView : public DialogView {
 public:
  explicit DefaultDialogView(Font* font);
  InputBoxView* GetInputBoxView() const override;
  ButtonView* GetButtonView() const override;
  SliderView* GetSliderView() const override;
  TextPromptView* GetTextPromptView() const override;
  WindowView* GetWindowView() const override;
  TextStyle GetTextStyle() const override { return text_style_; }
  TextStyle GetLabelStyle() const override { return label_style_; }
  float GetMaxWidth() const override { return 0.8f; }
  float GetMaxHeight() const override { return 0.8f; }
  float GetSpacing() const override { return 0.015f; }

 private:
  TextStyle text_style_, label_style_;
};

MenuView* GetDefaultMenuView();
DialogView* GetDefaultDialogView();
// Made and freed by the default style.
void CreateDefaultWidgetViews(Font* font);
void FreeDefaultWidgetViews();

// Dialog buttons, in the order they are shown.
enum DialogButtons { kDialogYes = 1, kDialogNo = 2, kDialogOkay = 4, kDialogCancel = 8 };
// Their labels: "Yes", "No", "Okay", "Cancel".
const char* DialogButtonLabel(int button);

// A dialog: a titled window with a message, an optional labelled extra frame (a prompt) and a
// row of buttons. Its answer is the button pressed (Cancel also answers to the cancel key).
class DialogFrame : public FocusFrame {
 public:
  // With buttons a mask of DialogButtons; the extra frame (may be null) is owned. focus, a
  // focus frame inside the extra frame (or the extra frame itself), takes the focus when the
  // dialog opens; without one it goes to the extra frame when that can hold it, else to the
  // first button.
  DialogFrame(const std::string& title, const std::string& message, BrixFrame* extra, const std::string& extra_label,
              FocusFrame* focus, int buttons, DialogView* view = nullptr);
  DialogFrame(const std::string& title, const std::string& message, BrixFrame* extra, const std::string& extra_label,
              int buttons, DialogView* view = nullptr);
  std::string GetType() override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Think(int dt) override;
  void RecomputeSize(int rec_width, int rec_height) override;
  // The DialogButtons value pressed, 0 while unanswered.
  int GetAnswer() const { return answer_; }
  ButtonWidget* GetButton(int button) const;
  BrixFrame* GetExtra() const { return extra_; }

  // Shows the dialog centred in the window on a focus layer of its own (modal) and gives the
  // focus to the frame chosen at construction.
  void Open(BrixWindow* window, int depth = 1000);
  // Takes the dialog off the window and deletes it, returning focus to the layer below.
  void Close();

 private:
  std::vector<std::pair<int, ButtonWidget*>> buttons_;
  BrixFrame* extra_;
  FocusFrame* focus_;
  int answer_ = 0;
  float max_width_, max_height_;
  ListId id_ = 0;
  BrixWindow* open_in_ = nullptr;
};

// Builds the dialog frame (see DialogFrame).
DialogFrame* MakeDialog(const std::string& title, const std::string& message, BrixFrame* extra,
                        const std::string& extra_label, FocusFrame* focus, int buttons, DialogView* view = nullptr);
DialogFrame* MakeDialog(const std::string& title, const std::string& message, BrixFrame* extra,
                        const std::string& extra_label, int buttons, DialogView* view = nullptr);

// ----- Default style -----

// Fills the default text style with the font (and replaces the default widget views).
void InitDefaultGuiStyle(Font* font);
void FreeDefaultGuiStyle();
