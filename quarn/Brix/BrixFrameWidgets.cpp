/*
 * Builds the widget layer of the frame toolkit: solid and hollow boxes, input boxes, images, tiled
 * textures, an fps counter, titled windows, text buttons, editable string and integer prompts,
 * grid menus with settings items, and modal dialogs. Drawing is handed to view objects, and a
 * frame given a null view uses a process-wide default view; if that is null too, the frame draws
 * nothing or only its child. Layout follows the frame protocol: RecomputeSize offers children a
 * recommended size and adds borders or padding, SetPosition passes offsets and the clip rectangle
 * down, then Render and Think run. Text prompts are split between a base frame that owns editing
 * and key handling and a dummy frame that holds text, cursor and selection and maps byte offsets
 * to pixels. Until InitDefaultGuiStyle runs, the default views are null and kDefaultTextStyle has
 * no font.
 */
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

// ----- Text styles -----

TextStyle kDefaultTextStyle(Color(0, 0, 0, 1), 0.025f, nullptr, 0);

// Turns a fraction of the window height into pixels, truncating: 0.025 at a height of 800 gives
// 20. With no window, or for a zero, negative or NaN product, the size is 0.
int TextPixelSize(float fraction) {
  BrixWindow* w = window();
  if (!w) return 0;
  // A size from markup or a script can be anything; what no int holds is no text size.
  const double pixels = (double)w->GetHeight() * fraction;
  // NaN fails every comparison, so this one test rejects it together with zero and negative sizes.
  if (!(pixels > 0)) return 0;
  return pixels < INT_MAX ? (int)pixels : INT_MAX;
}

// ----- Views and widgets -----

namespace {

// The shared default views. CreateDefaultWidgetViews makes them and FreeDefaultWidgetViews deletes
// them and sets them back to null; any frame built without a view reads them at layout and draw
// time.
InputBoxView* gDefaultInputBoxView = nullptr;
TextPromptView* gDefaultTextPromptView = nullptr;
WindowView* gDefaultWindowView = nullptr;
MenuView* gDefaultMenuView = nullptr;
DialogView* gDefaultDialogView = nullptr;

void WidgetColor(const Color& c) { GlSetColor(c); }

// The renderer of a style at the current window size (one reference, released by the caller).
TextRenderer* StyleRenderer(const TextStyle& style) {
  // A style without a font yields null, and callers read that as zero width.
  return style.font ? style.font->AddRef(TextPixelSize(style.size), style.flags, false) : nullptr;
}

}  // namespace

// Each getter returns null before CreateDefaultWidgetViews and after FreeDefaultWidgetViews.
InputBoxView* GetDefaultInputBoxView() { return gDefaultInputBoxView; }
TextPromptView* GetDefaultTextPromptView() { return gDefaultTextPromptView; }
WindowView* GetDefaultWindowView() { return gDefaultWindowView; }
MenuView* GetDefaultMenuView() { return gDefaultMenuView; }
DialogView* GetDefaultDialogView() { return gDefaultDialogView; }

// One pixel on every side, the width of the outline that Render draws around the child.
void DefaultInputBoxView::GetPadding(int* left, int* top, int* right, int* bottom) const {
  *left = *top = *right = *bottom = 1;
}

// Draws the outline first, then fills the inside only when at least one pixel is left: a box two
// pixels wide (x1 = 0, x2 = 1) has an inside of 1..0, so no fill is drawn. The child comes last so
// it sits on top.
void DefaultInputBoxView::Render(int x1, int y1, int x2, int y2, const BrixFrame* child) const {
  WidgetColor(border_);
  DrawRectangle(x1, y1, x2, y2);
  if (x1 + 1 <= x2 - 1 && y1 + 1 <= y2 - 1) {
    WidgetColor(background_);
    DrawFilledRectangle(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  }
  if (child && child->IsVisible()) child->Render();
}

// Dark blue text, the given selection colour and a blue cursor, all at the default text size of
// 0.025 of the window height.
DefaultTextPromptView::DefaultTextPromptView(Font* font, const Color& selection)
    : style_(Color(0, 0, 0.5f, 1), 0.025f, font, 0), selection_(selection), cursor_(0, 0, 0.75f, 1) {}

void DefaultTextPromptView::GetPadding(int* left, int* top, int* right, int* bottom) const {
  *left = 1;
  *top = *bottom = 0;
  // Room for the cursor drawn after the last character.
  *right = 0;
  // With no renderer the right padding stays 0, and Render prints no cursor.
  if (TextRenderer* r = StyleRenderer(style_)) {
    *right = std::max(0, r->GetCharWidth('|', true, true) - 1);
    r->Release();
  }
}

// One blink per 1000 ms: fully shown for 0..400, fading over 400..500, hidden for 500..900, fading
// back in over 900..1000. For example 450 gives 0.5, 950 gives 0.5 and 700 gives 0.
float DefaultTextPromptView::CursorAlpha(int ms) {
  ms %= 1000;
  // The % operator keeps the sign of its left side, so -100 becomes -100 and is moved up to 900
  // here.
  if (ms < 0) ms += 1000;
  if (ms <= 400) return 1;
  if (ms <= 500) return (500 - ms) / 100.0f;
  if (ms <= 900) return 0;
  return (ms - 900) / 100.0f;
}

// Draws the selection band first so the text is drawn over it. The band runs from the pixel
// boundary of the selection start to one pixel before the boundary of its end, over the full text
// height.
void DefaultTextPromptView::Render(const DummyTextPromptFrame* prompt) const {
  const TextFrame* text = prompt->GetTextFrame();
  int tx = text->GetX(), ty = text->GetY();
  int s = prompt->GetSelectionStart(), e = prompt->GetSelectionEnd();
  if (s != e) {
    WidgetColor(selection_);
    DrawFilledRectangle(tx + prompt->GetBoundaryX(s), ty, tx + prompt->GetBoundaryX(e) - 1,
                        ty + text->GetHeight() - 1);
  }
  text->Render();
  if (prompt->IsCursorShown() && text->GetRenderer()) {
    Color c = cursor_;
    // The blink phase comes from the dummy frame's Think, which SetState resets to 0 after each
    // edit.
    c.a = CursorAlpha(prompt->GetBlinkTime());
    if (c.a > 0) {
      // The bar's ink starts at the boundary; the view's right padding keeps room for it at the end.
      text->GetRenderer()->Print(tx + prompt->GetBoundaryX(prompt->GetCursor()), ty, "|", c);
    }
  }
}

// Light and dark edge colours for the title gradient and the outlines, and a grey fill for the
// window body.
DefaultWindowView::DefaultWindowView(Font* font)
    : light_(0.9f, 0.9f, 0.95f, 1), dark_(0.6f, 0.6f, 0.7f, 1), inside_(0.8f, 0.8f, 0.8f, 1),
      title_style_(Color(0, 0, 0, 1), 0.025f, font, 0) {}

// Padding arrays are ordered left, top, right, bottom. The title gets 2 pixels on the left and top
// only when there is one, and the body gets 3 on every side, matching the three nested outlines
// Render draws.
void DefaultWindowView::GetPadding(bool has_title, int title[4], int border[4]) const {
  title[0] = title[1] = has_title ? 2 : 0;
  title[2] = title[3] = 0;
  border[0] = border[1] = border[2] = border[3] = 3;
}

// t is the title height. The title bar is filled with a gradient, the frame gets a dark outline
// around the whole window, then light and dark outlines around the body below the title, then the
// body fill.
void DefaultWindowView::Render(int x1, int y1, int x2, int y2, const BrixFrame* title,
                               const BrixFrame* content) const {
  int t = title ? title->GetHeight() : 0;
  if (t > 0) {
    // Light at the top and bottom edges, dark a quarter of the way down.
    int mid = y1 + t / 4;
    const float left = (float)x1, right = (float)(x2 + 1);
    const float top = (float)(y1 + 1), middle = (float)mid, bottom = (float)(y1 + t + 1);
    const LayerVertex corners[8] = {
        {left, top, 0, 0, 0, light_.r, light_.g, light_.b, light_.a},
        {right, top, 0, 0, 0, light_.r, light_.g, light_.b, light_.a},
        {right, middle, 0, 0, 0, dark_.r, dark_.g, dark_.b, dark_.a},
        {left, middle, 0, 0, 0, dark_.r, dark_.g, dark_.b, dark_.a},
        {left, middle, 0, 0, 0, dark_.r, dark_.g, dark_.b, dark_.a},
        {right, middle, 0, 0, 0, dark_.r, dark_.g, dark_.b, dark_.a},
        {right, bottom, 0, 0, 0, light_.r, light_.g, light_.b, light_.a},
        {left, bottom, 0, 0, 0, light_.r, light_.g, light_.b, light_.a},
    };
    // Eight vertices make two quads, and the colours blend between each quad's top and bottom
    // rows.
    DrawShadedQuads(corners, 2, light_);
  }
  WidgetColor(dark_);
  DrawRectangle(x1, y1, x2, y2);
  WidgetColor(light_);
  DrawRectangle(x1 + 1, y1 + t + 1, x2 - 1, y2 - 1);
  WidgetColor(dark_);
  DrawRectangle(x1 + 2, y1 + t + 2, x2 - 2, y2 - 2);
  // The body fill is drawn only when at least one pixel lies inside the innermost outline.
  if (x1 + 3 <= x2 - 3 && y1 + t + 3 <= y2 - 3) {
    WidgetColor(inside_);
    DrawFilledRectangle(x1 + 3, y1 + t + 3, x2 - 3, y2 - 3);
  }
  // Title and content are drawn after the chrome so they sit on top of it.
  if (title && title->IsVisible()) title->Render();
  if (content && content->IsVisible()) content->Render();
}

// Boxes.

SolidBoxFrame::SolidBoxFrame(BrixFrame* child, const Color& fill, bool has_border, const Color& border)
    : SingleParentFrame(child), has_border_(has_border), fill_(fill), border_(border) {}

std::string SolidBoxFrame::GetType() { return "SolidBoxFrame"; }

// A border takes one pixel on each side, so the child is offered 2 pixels less and the box is the
// child's size plus 2. Without a child, the box takes the recommended size.
void SolidBoxFrame::RecomputeSize(int rec_width, int rec_height) {
  int b = has_border_ ? 2 : 0;
  if (child_) {
    child_->UpdateSize(rec_width - b, rec_height - b);
    width_ = child_->GetWidth() + b;
    height_ = child_->GetHeight() + b;
  } else {
    width_ = rec_width;
    height_ = rec_height;
  }
}

void SolidBoxFrame::SetPosition(int x, int y, int cx1, int cy1, int cx2, int cy2) {
  BrixFrame::SetPosition(x, y, cx1, cy1, cx2, cy2);
  // Places the child inside the one-pixel border, or at the box's own corner when there is no
  // border.
  int b = has_border_ ? 1 : 0;
  if (child_) child_->SetPosition(x + b, y + b, cx1, cy1, cx2, cy2);
}

// The border is drawn over the fill's outer pixels, and the child is drawn last.
void SolidBoxFrame::Render() const {
  if (width_ <= 0 || height_ <= 0) return;
  WidgetColor(fill_);
  DrawFilledRectangle(x_, y_, x_ + width_ - 1, y_ + height_ - 1);
  if (has_border_) {
    WidgetColor(border_);
    DrawRectangle(x_, y_, x_ + width_ - 1, y_ + height_ - 1);
  }
  SingleParentFrame::Render();
}

HollowBoxFrame::HollowBoxFrame(BrixFrame* child, const Color& border) : SingleParentFrame(child), border_(border) {}

std::string HollowBoxFrame::GetType() { return "HollowBoxFrame"; }

// Same layout as a bordered SolidBoxFrame, with a one-pixel outline that is always present and no
// fill.
void HollowBoxFrame::RecomputeSize(int rec_width, int rec_height) {
  if (child_) {
    child_->UpdateSize(rec_width - 2, rec_height - 2);
    width_ = child_->GetWidth() + 2;
    height_ = child_->GetHeight() + 2;
  } else {
    width_ = rec_width;
    height_ = rec_height;
  }
}

void HollowBoxFrame::SetPosition(int x, int y, int cx1, int cy1, int cx2, int cy2) {
  BrixFrame::SetPosition(x, y, cx1, cy1, cx2, cy2);
  if (child_) child_->SetPosition(x + 1, y + 1, cx1, cy1, cx2, cy2);
}

void HollowBoxFrame::Render() const {
  if (width_ <= 0 || height_ <= 0) return;
  WidgetColor(border_);
  DrawRectangle(x_, y_, x_ + width_ - 1, y_ + height_ - 1);
  SingleParentFrame::Render();
}

// The content is always wrapped in a PaddedFrame. GetContent and RecomputeSize depend on this when
// they cast child_, and the view's padding replaces the initial one pixel at each layout.
InputBoxFrame::InputBoxFrame(BrixFrame* content, InputBoxView* view)
    : SingleParentFrame(new PaddedFrame(content, 1, 1, 1, 1)), view_(view) {}

std::string InputBoxFrame::GetType() { return "InputBoxFrame"; }

const InputBoxView* InputBoxFrame::View() const { return view_ ? view_ : gDefaultInputBoxView; }

BrixFrame* InputBoxFrame::GetContent() const { return static_cast<PaddedFrame*>(child_)->GetChild(); }

void InputBoxFrame::RecomputeSize(int rec_width, int rec_height) {
  // With no view at all, the padding stays at 1 on every side from construction.
  if (const InputBoxView* v = View()) {
    int l, t, r, b;
    v->GetPadding(&l, &t, &r, &b);
    static_cast<PaddedFrame*>(child_)->SetPadding(l, t, r, b);
  }
  SingleParentFrame::RecomputeSize(rec_width, rec_height);
}

void InputBoxFrame::Render() const {
  // The view draws the child too, so without a view neither the box nor its content appears.
  if (const InputBoxView* v = View()) v->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, child_);
}

// Pictures.

ImageFrame::ImageFrame(Texture* texture, bool owns_texture, const Color& color)
    : texture_(texture), owned_texture_(owns_texture ? texture : nullptr), color_(color) {}

// A texture built here from an image or stream is always owned by the frame.
ImageFrame::ImageFrame(Image* image, const Color& color)
    : ImageFrame(new Texture(image, GL_LINEAR, GL_LINEAR), true, color) {}

ImageFrame::ImageFrame(InputStream stream, const Color& color)
    : ImageFrame(Texture::Load(stream, GL_LINEAR, GL_LINEAR), true, color) {}

ImageFrame::ImageFrame(InputStream stream, const Color& key, int tolerance, const Color& color)
    : ImageFrame(Texture::LoadWithColorKey(stream, key, tolerance, GL_LINEAR, GL_LINEAR), true, color) {}

ImageFrame::~ImageFrame() = default;

std::string ImageFrame::GetType() { return "ImageFrame"; }

// Fits the texture's aspect ratio inside the offered size. A 200x100 texture (a = 2) offered
// 300x100 wants h = 150 > 100, so it becomes 200x100; offered 300x200, it becomes 300x150. A
// missing or empty texture gives 0x0.
void ImageFrame::RecomputeSize(int rw, int rh) {
  if (!texture_ || texture_->GetWidth() <= 0 || texture_->GetHeight() <= 0) {
    width_ = height_ = 0;
    return;
  }
  double a = (double)texture_->GetWidth() / texture_->GetHeight();
  int h = (int)(rw / a + 0.5);
  if (rh < h) {
    width_ = (int)(a * rh + 0.5);
    height_ = rh;
  } else {
    width_ = rw;
    height_ = h;
  }
}

void ImageFrame::Render() const {
  if (!texture_ || width_ <= 0 || height_ <= 0) return;
  // The image may fill only part of the texture's internal size, so the far texture coordinate is
  // the used fraction in each direction.
  DrawTexturedRectangle(x_, y_, x_ + width_ - 1, y_ + height_ - 1, 0, 0,
                        (float)texture_->GetWidth() / texture_->GetInternalWidth(),
                        (float)texture_->GetHeight() / texture_->GetInternalHeight(), true, texture_, color_);
}

TiledTextureFrame::TiledTextureFrame(Texture* texture, bool owns_texture, const Color& color)
    : texture_(texture), owned_texture_(owns_texture ? texture : nullptr), color_(color) {}

TiledTextureFrame::TiledTextureFrame(Image* image, const Color& color)
    : TiledTextureFrame(new Texture(image, GL_LINEAR, GL_LINEAR), true, color) {}

TiledTextureFrame::TiledTextureFrame(InputStream stream, const Color& color)
    : TiledTextureFrame(Texture::Load(stream, GL_LINEAR, GL_LINEAR), true, color) {}

TiledTextureFrame::TiledTextureFrame(InputStream stream, const Color& key, int tolerance, const Color& color)
    : TiledTextureFrame(Texture::LoadWithColorKey(stream, key, tolerance, GL_LINEAR, GL_LINEAR), true, color) {}

TiledTextureFrame::~TiledTextureFrame() = default;

std::string TiledTextureFrame::GetType() { return "TiledTextureFrame"; }

// Tiles the texture at its own pixel size from the frame's top-left corner. Tiles at the right and
// bottom edges are cut, and their texture coordinates shrink to match: with tw = 64 and a width of
// 150, tiles start at x_, x_ + 64 and x_ + 128, and the last one is 22 pixels wide with a u range
// of sw * 22 / 64.
void TiledTextureFrame::Render() const {
  if (!texture_ || width_ <= 0 || height_ <= 0) return;
  int tw = texture_->GetWidth(), th = texture_->GetHeight();
  if (tw <= 0 || th <= 0) return;
  float sw = (float)tw / texture_->GetInternalWidth(), sh = (float)th / texture_->GetInternalHeight();
  // Tiles cut at the right and bottom edges; only those inside the clip rectangle are drawn.
  int x_end = std::min(x_ + width_ - 1, clip_x2_), y_end = std::min(y_ + height_ - 1, clip_y2_);
  // Skips whole tiles before the clip edge. If clip_x1_ - x_ is 130 and tw is 64, drawing starts
  // at column 2 (x_ + 128). A clip edge left of the frame gives a negative quotient, which is
  // raised to 0.
  int first_col = std::max(0, (clip_x1_ - x_) / tw), first_row = std::max(0, (clip_y1_ - y_) / th);
  for (int ty = y_ + first_row * th; ty <= y_end; ty += th) {
    int y2 = std::min(ty + th - 1, y_ + height_ - 1);
    for (int tx = x_ + first_col * tw; tx <= x_end; tx += tw) {
      int x2 = std::min(tx + tw - 1, x_ + width_ - 1);
      DrawTexturedRectangle(tx, ty, x2, y2, 0, 0, sw * (x2 - tx + 1) / tw, sh * (y2 - ty + 1) / th, true, texture_,
                            color_);
    }
  }
}

FpsFrame::FpsFrame(const TextStyle& style) : SingleParentFrame(new TextFrame("0.00 fps", style)) {}

std::string FpsFrame::GetType() { return "FpsFrame"; }

// Formats the rate every tick, showing 0.00 when there is no system object. The text frame is the
// only child, so the base Think still runs.
void FpsFrame::Think(int dt) {
  char text[32];
  snprintf(text, sizeof(text), "%.2f fps", system() ? system()->GetFps() : 0.0f);
  GetText()->SetText(text);  // dirties the size only when the figure changed
  SingleParentFrame::Think(dt);
}

// Windows.

WindowFrame::WindowFrame(const std::string& title, BrixFrame* content, WindowView* view)
    : SingleParentFrame(new PaddedFrame(content, 3, 3, 3, 3)), title_(nullptr), view_(view) {
  // A title frame exists only for a non-empty title. It is held beside the base class's single
  // child, so this class forwards sizing, positioning, Think, SetWindow and resize events to it
  // and deletes it itself.
  if (!title.empty()) {
    const WindowView* v = View();
    TextStyle style = v ? v->GetTitleStyle() : kDefaultTextStyle;
    // The view's title style may have no font; the default font is filled in.
    if (!style.font) style.font = kDefaultTextStyle.font;
    title_ = new PaddedFrame(new TextFrame(title, style), 2, 2, 0, 0);
    title_->SetParent(this);
  }
}

// The title is not the child the base class manages, so it is detached and deleted here.
WindowFrame::~WindowFrame() {
  if (title_) {
    title_->SetParent(nullptr);
    delete title_;
  }
}

std::string WindowFrame::GetType() { return "WindowFrame"; }

const WindowView* WindowFrame::View() const { return view_ ? view_ : gDefaultWindowView; }

TextFrame* WindowFrame::GetTitle() const { return title_ ? static_cast<TextFrame*>(title_->GetChild()) : nullptr; }

BrixFrame* WindowFrame::GetContent() const { return static_cast<PaddedFrame*>(child_)->GetChild(); }

void WindowFrame::RecomputeSize(int rec_width, int rec_height) {
  // These fallback paddings are the same as the default view's and are used when no view exists.
  int tp[4] = {2, 2, 0, 0}, bp[4] = {3, 3, 3, 3};
  if (const WindowView* v = View()) v->GetPadding(title_ != nullptr, tp, bp);
  int th = 0, tw = 0;
  // The title is sized first with the full offered size, and the content is offered what height
  // remains. A 80x20 title over 150x100 content gives a 150x120 window.
  if (title_) {
    title_->SetPadding(tp[0], tp[1], tp[2], tp[3]);
    title_->UpdateSize(rec_width, rec_height);
    th = title_->GetHeight();
    tw = title_->GetWidth();
  }
  auto* content = static_cast<PaddedFrame*>(child_);
  content->SetPadding(bp[0], bp[1], bp[2], bp[3]);
  content->UpdateSize(rec_width, rec_height - th);
  width_ = std::max(tw, content->GetWidth());
  height_ = th + content->GetHeight();
}

// The title sits at the window's corner and the content directly below it.
void WindowFrame::SetPosition(int x, int y, int cx1, int cy1, int cx2, int cy2) {
  BrixFrame::SetPosition(x, y, cx1, cy1, cx2, cy2);
  int th = 0;
  if (title_) {
    title_->SetPosition(x, y, cx1, cy1, cx2, cy2);
    th = title_->GetHeight();
  }
  child_->SetPosition(x, y + th, cx1, cy1, cx2, cy2);
}

void WindowFrame::Render() const {
  if (const WindowView* v = View()) v->Render(x_, y_, x_ + width_ - 1, y_ + height_ - 1, title_, child_);
}

void WindowFrame::Think(int dt) {
  if (title_) title_->Think(dt);
  SingleParentFrame::Think(dt);
}

void WindowFrame::SetWindow(BrixWindow* window) {
  if (title_ && title_->GetWindow() != window) title_->SetWindow(window);
  SingleParentFrame::SetWindow(window);
}

void WindowFrame::OnWindowResize(int width, int height) {
  if (title_) title_->OnWindowResize(width, height);
  SingleParentFrame::OnWindowResize(width, height);
}

// Buttons with text.

ButtonWidget::ButtonWidget(const std::string& label, ButtonView* view, const TextStyle& style,
                           const std::vector<Key>& hot_keys)
    : FocusFrame(nullptr), label_(new TextFrame(label, style)) {
  // Base classes are built before members, so label_ did not yet exist when FocusFrame was
  // constructed; the button child can only be made here.
  SetChild(new ButtonFrame(label_, view, hot_keys));
}

std::string ButtonWidget::GetType() { return "ButtonWidget"; }

ButtonFrame* ButtonWidget::GetButton() const { return static_cast<ButtonFrame*>(child_); }

// ----- Menus, prompts and dialogs -----

namespace {

// Uses the input of the frame's window, or the global input when the frame is in no window.
Input* FrameInput(const BrixFrame* frame) {
  BrixWindow* w = frame->GetWindow();
  return w ? w->input() : input();
}

// Counts key repeats as presses.
bool IsAnyPress(int type) {
  return type == KeyEvent::Press || type == KeyEvent::RepeatPress || type == KeyEvent::DoublePress;
}

// Excludes repeats, so confirming, clicking and binding a key never fire again from a held key.
bool IsFirstPress(int type) { return type == KeyEvent::Press || type == KeyEvent::DoublePress; }

// The printable character (32 ... 126) typed by the event's keyboard keys, or 0.
char TypedCharacter(const KeyEvent& event, Input* in) {
  // Only presses count. The first key whose character is printable ASCII wins.
  if (!in || !IsAnyPress(event.type)) return 0;
  for (const Key& k : event.keys) {
    char c = in->GetAsciiValue(k);
    if (c >= 32 && c <= 126) return c;
  }
  return 0;
}

// The view's text style, or the default style when there is no view, with the default font filled
// in when the style has none.
TextStyle PromptStyle(TextPromptView* view) {
  TextPromptView* v = view ? view : gDefaultTextPromptView;
  TextStyle style = v ? v->GetTextStyle() : kDefaultTextStyle;
  if (!style.font) style.font = kDefaultTextStyle.font;
  return style;
}

// Compares ASCII letters without case, one byte at a time. The cast to unsigned char keeps bytes
// above 127 valid for tolower. An empty prefix matches any text.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++)
    if (tolower((unsigned char)text[i]) != tolower((unsigned char)prefix[i])) return false;
  return true;
}

std::string IntText(int value) {
  // 16 bytes hold any 32-bit int, including "-2147483648" and its terminator.
  char text[16];
  snprintf(text, sizeof(text), "%d", value);
  return text;
}

}  // namespace

// Text prompts.

DummyTextPromptFrame::DummyTextPromptFrame(const std::string& text, const TextStyle& style, TextPromptView* view)
    : SingleParentFrame(new TextFrame(text, style)), view_(view) {
  // Cursor at the end of the text, with an empty selection there.
  cursor_ = sel_start_ = sel_end_ = (int)text.size();
}

std::string DummyTextPromptFrame::GetType() { return "DummyTextPromptFrame"; }

const TextPromptView* DummyTextPromptFrame::View() const { return view_ ? view_ : gDefaultTextPromptView; }

// Left and top padding are kept for SetPosition. Right and bottom padding only enlarge the frame,
// which for the default view leaves room for the cursor after the last character.
void DummyTextPromptFrame::RecomputeSize(int rec_width, int rec_height) {
  int l = 0, t = 0, r = 0, b = 0;
  if (const TextPromptView* v = View()) v->GetPadding(&l, &t, &r, &b);
  pad_left_ = l;
  pad_top_ = t;
  child_->UpdateSize(rec_width - l - r, rec_height - t - b);
  width_ = child_->GetWidth() + l + r;
  height_ = child_->GetHeight() + t + b;
}

void DummyTextPromptFrame::SetPosition(int x, int y, int cx1, int cy1, int cx2, int cy2) {
  BrixFrame::SetPosition(x, y, cx1, cy1, cx2, cy2);
  child_->SetPosition(x + pad_left_, y + pad_top_, cx1, cy1, cx2, cy2);
}

// The view draws the selection, text and cursor; without a view only the text is drawn.
void DummyTextPromptFrame::Render() const {
  if (const TextPromptView* v = View()) {
    v->Render(this);
  } else {
    SingleParentFrame::Render();
  }
}

void DummyTextPromptFrame::Think(int dt) {
  // Counts in the same 1000 ms cycle as CursorAlpha, and a negative dt is treated as 0.
  blink_ms_ = (blink_ms_ + std::max(dt, 0)) % 1000;
  SingleParentFrame::Think(dt);
}

// Stores the positions as given. Edit is the caller that clamps them onto character starts first.
void DummyTextPromptFrame::SetState(const std::string& text, int cursor, int sel_start, int sel_end) {
  GetTextFrame()->SetText(text);
  cursor_ = cursor;
  sel_start_ = sel_start;
  sel_end_ = sel_end;
  blink_ms_ = 0;  // the cursor shows at once after every edit or move
}

// Caches the pixel offset of every byte position from the text frame's left edge, rebuilt when the
// renderer or text changes. The size check also rebuilds the empty cache the first time, since
// even empty text needs one entry. Without a renderer every offset is 0.
void DummyTextPromptFrame::UpdateBoundaries() const {
  const TextRenderer* r = GetTextFrame()->GetRenderer();
  const std::string& text = GetText();
  if (r == boundaries_renderer_ && text == boundaries_text_ && boundaries_.size() == text.size() + 1) return;
  boundaries_renderer_ = r;
  boundaries_text_ = text;
  boundaries_.assign(text.size() + 1, 0);
  // Indexed by byte: the bytes inside a character share the boundary before it, so that no
  // position inside a character is ever nearer than its start.
  const size_t n = text.size();
  // Summed in long long and clamped to INT_MAX, so very long text cannot overflow the int offsets.
  long long x = 0;
  for (size_t pos = 0; pos < n;) {
    const size_t start = pos;
    const int cp = DecodeUtf8(text, &pos);
    // The two flags tell the renderer whether this is the first and whether it is the last
    // character. For "aé" with widths 8 and 9, the bytes get 0, 8, 8 and 17.
    if (r) x += r->GetCodePointWidth(cp, start == 0, pos == n);
    const int at = (int)std::min<long long>(x, INT_MAX);
    for (size_t k = start + 1; k < pos; ++k) boundaries_[k] = boundaries_[start];
    boundaries_[pos] = at;
  }
}

// Any index is clamped into 0..size: -3 reads offset 0, and a value past the end reads the end
// offset.
int DummyTextPromptFrame::GetBoundaryX(int i) const {
  UpdateBoundaries();
  i = std::max(0, std::min(i, (int)boundaries_.size() - 1));
  return boundaries_[i];
}

// Maps a window x to the nearest character start. With offsets 0, 8, 8, 17 and the text at x =
// 100, window x 112 gives rel = 12; lower_bound finds index 3 (17), and since 12 - 8 < 17 - 12 it
// steps back to 2. That is inside é, so CharBoundaryAtOrBefore is applied.
int DummyTextPromptFrame::BoundaryAt(int window_x) const {
  UpdateBoundaries();
  int rel = window_x - GetTextFrame()->GetX();
  int n = (int)boundaries_.size() - 1;
  // At or past the last boundary is the end even when the last characters have no width.
  if (rel >= boundaries_[n]) return n;
  if (rel <= 0) return 0;
  // The boundaries only grow: find the first at or right of the point, then take the nearer.
  int i = (int)(std::lower_bound(boundaries_.begin(), boundaries_.end(), rel) - boundaries_.begin());
  if (i > 0 && rel - boundaries_[i - 1] < boundaries_[i] - rel) i--;
  return (int)CharBoundaryAtOrBefore(GetText(), i);
}

// Reports, in coordinates relative to the dummy frame, the rectangle of the character at index_,
// clamped into the text. Past the last character the rectangle is the two pixels of the cursor
// bar, capped at the frame's right edge.
void BaseTextPromptFrame::CharacterPing::GetCoords(int* x1, int* y1, int* x2, int* y2) {
  auto* d = static_cast<DummyTextPromptFrame*>(frame_);
  int n = (int)d->GetText().size();
  int i = std::max(0, std::min(index_, n));
  int base = d->GetTextFrame()->GetX() - d->GetX();
  *x1 = base + d->GetBoundaryX(i);
  // The cursor after the last character still needs the room of the bar.
  *x2 = i < n ? base + d->GetBoundaryX((int)NextCharBoundary(d->GetText(), i)) - 1
              : std::min(d->GetWidth() - 1, *x1 + 1);
  // A character of zero width would give x2 = x1 - 1, so it is widened to a single pixel column.
  if (*x2 < *x1) *x2 = *x1;
  *y1 = 0;
  *y2 = std::max(0, d->GetHeight() - 1);
}

BaseTextPromptFrame::BaseTextPromptFrame(const std::string& text, const TextStyle& style, TextPromptView* view)
    : SingleParentFrame(new DummyTextPromptFrame(text, style, view)) {
  // Matches the dummy's cursor at the end, so the first shift-move extends from there.
  anchor_ = (int)text.size();
}

std::string BaseTextPromptFrame::GetType() { return "BaseTextPromptFrame"; }

// anchor_ is the fixed end of the selection and the cursor is the moving end. Both are clamped to
// 0..n and moved onto a character start, so a cursor of 10 in 4-byte text becomes 4.
void BaseTextPromptFrame::Edit(const std::string& text, int cursor, int anchor) {
  int n = (int)text.size();
  // Positions are byte offsets, always at a character's start (or the end).
  cursor = (int)CharBoundaryAtOrBefore(text, std::max(0, std::min(cursor, n)));
  anchor_ = (int)CharBoundaryAtOrBefore(text, std::max(0, std::min(anchor, n)));
  Dummy()->SetState(text, cursor, std::min(cursor, anchor_), std::max(cursor, anchor_));
}

// Every edit and cursor move ends here, adding a ping for the character at the cursor.
void BaseTextPromptFrame::Changed() { AddPing(new CharacterPing(Dummy(), GetCursor())); }

// Cursor at the end with nothing selected.
void BaseTextPromptFrame::SetText(const std::string& text) {
  Edit(text, (int)text.size(), (int)text.size());
}

// The end becomes the cursor and the start the anchor, so a following shift-move grows the
// selection from its end.
void BaseTextPromptFrame::Select(int start, int end) { Edit(GetText(), end, start); }

// With extend the old anchor stays, so the selection runs from it to the new position; otherwise
// the selection collapses onto the position.
void BaseTextPromptFrame::MoveCursor(int position, bool extend) {
  Edit(GetText(), position, extend ? anchor_ : position);
  Changed();
}

// Handles, in order, mouse clicks and drags, text from the event, editing keys, and finally a
// typed character. It returns true when the event was used.
bool BaseTextPromptFrame::OnKeyEvent(const KeyEvent& event, bool) {
  Input* in = FrameInput(this);
  int mx = in ? in->GetMouseX() : 0, my = in ? in->GetMouseY() : 0;
  if (event.Contains(kGuiKeyPrimaryClick)) {
    // A release ends a drag and counts as handled only if a drag was in progress.
    if (event.type == KeyEvent::Release) {
      bool was = dragging_;
      dragging_ = false;
      return was;
    }
    // A press over the visible prompt moves the cursor to the nearest character start, and holding
    // shift extends the selection.
    if (IsFirstPress(event.type) && in && IsPointVisible(mx, my)) {
      MoveCursor(Dummy()->BoundaryAt(mx), in->IsKeyDownNow(kKeyEitherShift));
      dragging_ = true;
      return true;
    }
  }
  // During a drag every event updates the cursor, so pointer motion moves it too. The drag ends
  // once the button is found up.
  if (dragging_ && in) {
    if (!in->IsKeyDownNow(kGuiKeyPrimaryClick)) {
      dragging_ = false;
    } else {
      int b = Dummy()->BoundaryAt(mx);
      if (b != GetCursor()) MoveCursor(b, true);
    }
  }
  // Text from the event goes in whole character by character, and none of the key cases below are
  // tried.
  if (!event.text.empty()) {
    InsertText(event.text);
    return true;
  }
  if (!IsAnyPress(event.type)) return false;
  bool shift = in && in->IsKeyDownNow(kKeyEitherShift);
  const std::string& text = GetText();
  int s = GetSelectionStart(), e = GetSelectionEnd(), cursor = GetCursor(), n = (int)text.size();
  for (const Key& k : event.keys) {
    if (k.device != kDeviceKeyboard) continue;
    switch (k.index) {
      case kKeyBackspace:
      case kKeyDelete: {
        // With no selection, Backspace takes the character before the cursor and Delete the one
        // after it. In "abc" with the cursor at 3, Backspace sets s to 2 and erases "c".
        if (s == e) {
          if (k.index == kKeyBackspace && s > 0) s = (int)PrevCharBoundary(text, s);
          else if (k.index == kKeyDelete && e < n) e = (int)NextCharBoundary(text, e);
        }
        if (s != e) {
          std::string t = text;
          t.erase(s, e - s);
          Edit(t, s, s);
        }
        // A ping is added even when nothing was deleted, for example Backspace at position 0.
        Changed();
        return true;
      }
      case kKeyLeft:
        // Without shift, an existing selection collapses to its left end. Otherwise the cursor
        // steps one character, and shift keeps the anchor.
        MoveCursor(!shift && s != e ? s : (int)PrevCharBoundary(text, cursor), shift);
        return true;
      case kKeyRight:
        MoveCursor(!shift && s != e ? e : (int)NextCharBoundary(text, cursor), shift);
        return true;
      case kKeyHome:
        MoveCursor(0, shift);
        return true;
      case kKeyEnd:
        MoveCursor(n, shift);
        return true;
      default:
        break;
    }
  }
  char c = TypedCharacter(event, in);
  // c is nonzero only when in is non-null, so the call below has an input object.
  if (!c) return false;
  // Typing belongs to the prompt even when the character is refused, or when it comes as text.
  if (!in->IsTextInputOn()) Insert(std::string(1, c));
  return true;
}

// The character replaces the selection, or is placed at the cursor when the selection is empty,
// and the cursor lands after it. Reformat runs before the ping, so the ping marks the reformatted
// cursor. A refused character changes nothing.
void BaseTextPromptFrame::Insert(const std::string& character) {
  int s = GetSelectionStart(), e = GetSelectionEnd();
  if (!CanInsertCharacter(character, s != e)) return;
  std::string t = GetText();
  t.replace(s, e - s, character);
  const int after = s + (int)character.size();
  Edit(t, after, after);
  Reformat();
  Changed();
}

// Only single bytes reach CanInsert here; longer characters are refused unless a subclass
// overrides this.
bool BaseTextPromptFrame::CanInsertCharacter(const std::string& character, bool replacing) {
  return character.size() == 1 && CanInsert(character[0], replacing);
}

void BaseTextPromptFrame::InsertText(const std::string& text) {
  // Whole characters only: a byte that starts no valid character is dropped on its own.
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    if (DecodeUtf8(text, &pos) == kInvalidByte) continue;
    Insert(text.substr(start, pos - start));
  }
}

namespace {
// The first n characters of UTF-8 text.
std::string FirstChars(const std::string& text, int n) {
  // Steps over whole characters, so the cut never splits one; n = 0 gives an empty string.
  size_t pos = 0;
  for (int i = 0; i < n && pos < text.size(); ++i) pos = NextCharBoundary(text, pos);
  return text.substr(0, pos);
}
}  // namespace

// A negative maximum is treated as 0, and the starting text is cut to that many characters.
StringPromptFrame::StringPromptFrame(const std::string& text, int max_length, const TextStyle& style,
                                     TextPromptView* view)
    : BaseTextPromptFrame(FirstChars(text, std::max(0, max_length)), style, view),
      max_length_(std::max(0, max_length)) {}

StringPromptFrame::StringPromptFrame(const std::string& text, int max_length)
    : StringPromptFrame(text, max_length, PromptStyle(nullptr), nullptr) {}

std::string StringPromptFrame::GetType() { return "StringPromptFrame"; }

bool StringPromptFrame::CanInsert(char c, bool replacing) {
  // Single bytes must be printable ASCII.
  if (c < 32 || c > 126) return false;
  // The maximum length counts characters.
  return replacing || CountChars(GetText()) < (size_t)max_length_;
}

// Characters of more than one byte are decoded, and after the code point check below they face the
// same length rule as single bytes.
bool StringPromptFrame::CanInsertCharacter(const std::string& character, bool replacing) {
  if (character.size() == 1) return CanInsert(character[0], replacing);
  size_t pos = 0;
  const int cp = DecodeUtf8(character, &pos);
  // Controls (C1) and invalid bytes are no text to edit.
  if (cp == kInvalidByte || cp < 0xa0) return false;
  return replacing || CountChars(GetText()) < (size_t)max_length_;
}

IntegerPromptFrame::IntegerPromptFrame(int value, int min_value, int max_value, const TextStyle& style,
                                       TextPromptView* view)
    : BaseTextPromptFrame("", style, view), min_(min_value), max_(std::max(min_value, max_value)) {
  SetValue(value);
}

IntegerPromptFrame::IntegerPromptFrame(int value, int min_value, int max_value)
    : IntegerPromptFrame(value, min_value, max_value, PromptStyle(nullptr), nullptr) {}

std::string IntegerPromptFrame::GetType() { return "IntegerPromptFrame"; }

// A minus sign is allowed only when negatives are in range, and only at position 0 with no sign
// yet, unless a selection is being replaced. Digits are always allowed except a zero that would
// lead: typing 0 at position 0 of "12" is refused, but typing it into empty text gives "0".
bool IntegerPromptFrame::CanInsert(char c, bool replacing) {
  const std::string& text = GetText();
  int at = GetSelectionStart();
  if (c == '-') {
    if (min_ >= 0) return false;
    return replacing || (at == 0 && text.find('-') == std::string::npos);
  }
  if (c < '0' || c > '9') return false;
  if (c == '0' && !replacing) {
    if (at == 0 && !text.empty()) return false;             // a leading zero
    if (at == 1 && !text.empty() && text[0] == '-') return false;  // a zero right after the sign
  }
  return true;
}

// Empty text and a lone "-" count as 0. The result is clamped to the range, so with a minimum of 5
// empty text reads as 5.
int IntegerPromptFrame::GetValue() const {
  const std::string& text = GetText();
  long long v = (text.empty() || text == "-") ? 0 : strtoll(text.c_str(), nullptr, 10);
  return (int)std::max<long long>(min_, std::min<long long>(max_, v));
}

void IntegerPromptFrame::SetValue(int value) {
  // Clamped first, so the shown text is always within range.
  value = std::max(min_, std::min(max_, value));
  SetText(IntText(value));
}

// Runs after each insertion. It strips zeros after a minus sign ("-007" becomes "-7"), moves the
// cursor back by the bytes removed, then parses, clamps and prints the value. With a range of
// 0..100, typing 5 after "10" gives 105, which becomes "100", and Edit clamps the cursor to the
// new length.
void IntegerPromptFrame::Reformat() {
  std::string t = GetText();
  if (!t.empty() && t[0] == '-') {
    size_t k = 1;
    while (k < t.size() && t[k] == '0') k++;
    t.erase(1, k - 1);
  }
  int cursor = GetCursor() - ((int)GetText().size() - (int)t.size());
  // A lone sign (or nothing) is left for the user to finish.
  if (t.empty() || t == "-") {
    Edit(t, cursor, cursor);
    return;
  }
  long long v = strtoll(t.c_str(), nullptr, 10);  // saturates on overflow
  v = std::max<long long>(min_, std::min<long long>(max_, v));
  std::string out = IntText((int)v);
  Edit(out, cursor, cursor);
}

namespace {

// A positive width wraps the prompt in a minimum-width frame, and zero or less leaves it
// unwrapped.
BrixFrame* AtLeast(BrixFrame* frame, float min_width) {
  return min_width > 0 ? new MinWidthFrame(frame, min_width, 0) : frame;
}

}  // namespace

StringPromptWidget::StringPromptWidget(const std::string& text, int max_length, InputBoxView* box_view,
                                       TextPromptView* view, float min_width)
    : FocusFrame(nullptr), prompt_(new StringPromptFrame(text, max_length, PromptStyle(view), view)) {
  SetChild(new InputBoxFrame(AtLeast(prompt_, min_width), box_view));
}

std::string StringPromptWidget::GetType() { return "StringPromptWidget"; }

IntegerPromptWidget::IntegerPromptWidget(int value, int min_value, int max_value, InputBoxView* box_view,
                                         TextPromptView* view, float min_width)
    : FocusFrame(nullptr), prompt_(new IntegerPromptFrame(value, min_value, max_value, PromptStyle(view), view)) {
  SetChild(new InputBoxFrame(AtLeast(prompt_, min_width), box_view));
}

std::string IntegerPromptWidget::GetType() { return "IntegerPromptWidget"; }

// Menus.

DefaultMenuView::DefaultMenuView(Font* font)
    : item_style_(Color(0, 0, 0, 1), 0.025f, font, 0),
      prompt_view_(font, Color(0.75f, 0.75f, 1, 1)),
      selected_(0.55f, 0.55f, 0.9f, 1),
      unselected_(0.7f, 0.7f, 0.95f, 1) {}

// Item rectangles are relative to the menu, so they are moved to window coordinates and skipped
// when wholly outside the clip. The selected item gets the darker highlight, and the item is drawn
// over it.
void DefaultMenuView::Render(const DummyMenuFrame* menu) const {
  int n = menu->GetNumItems();
  for (int i = 0; i < n; i++) {
    int x1, y1, x2, y2;
    menu->GetItemRect(i, &x1, &y1, &x2, &y2);
    x1 += menu->GetX();
    x2 += menu->GetX();
    y1 += menu->GetY();
    y2 += menu->GetY();
    if (x2 < menu->GetClipX1() || x1 > menu->GetClipX2() || y2 < menu->GetClipY1() || y1 > menu->GetClipY2())
      continue;
    WidgetColor(i == menu->GetSelection() ? selected_ : unselected_);
    DrawFilledRectangle(x1, y1, x2, y2);
    const BrixFrame* item = menu->GetItem(i);
    if (item->IsVisible()) item->Render();
  }
}

DummyMenuFrame::DummyMenuFrame(int items_per_line, bool horizontal_fill, MenuView* view)
    : items_per_line_(std::max(1, items_per_line)), horizontal_fill_(horizontal_fill), view_(view) {}

std::string DummyMenuFrame::GetType() { return "DummyMenuFrame"; }

const MenuView* DummyMenuFrame::View() const { return view_ ? view_ : gDefaultMenuView; }

// Horizontal fill runs along rows and then wraps down; otherwise it runs down columns. With 3 per
// line, index 7 is column 1, row 2 when horizontal, and column 2, row 1 when not.
void DummyMenuFrame::GetCell(int index, int* column, int* row) const {
  int along = index % items_per_line_, across = index / items_per_line_;
  *column = horizontal_fill_ ? along : across;
  *row = horizontal_fill_ ? across : along;
}

// Reverses GetCell and gives -1 off the grid or past the last item. With 3 per line horizontal and
// 7 items, (2, 2) is index 8, so it gives -1.
int DummyMenuFrame::IndexAt(int column, int row) const {
  if (column < 0 || row < 0) return -1;
  int along = horizontal_fill_ ? column : row, across = horizontal_fill_ ? row : column;
  if (along >= items_per_line_) return -1;
  int index = along + across * items_per_line_;
  return index < GetNumItems() ? index : -1;
}

int DummyMenuFrame::ItemAtPoint(int x, int y) const {
  // Before layout the item size is 0, so no point maps to an item; points left of or above the
  // menu give -1 as well.
  if (item_width_ <= 0 || item_height_ <= 0 || x < x_ || y < y_) return -1;
  return IndexAt((x - x_) / item_width_, (y - y_) / item_height_);
}

void DummyMenuFrame::GetItemRect(int index, int* x1, int* y1, int* x2, int* y2) const {
  int c, r;
  GetCell(index, &c, &r);
  *x1 = c * item_width_;
  *y1 = r * item_height_;
  *x2 = *x1 + item_width_ - 1;
  *y2 = *y1 + item_height_ - 1;
}

void DummyMenuFrame::ItemPing::GetCoords(int* x1, int* y1, int* x2, int* y2) {
  auto* menu = static_cast<DummyMenuFrame*>(frame_);
  // An index that no longer exists gives an empty rectangle (x2 < x1).
  if (index_ < 0 || index_ >= menu->GetNumItems()) {
    *x1 = *y1 = 0;
    *x2 = *y2 = -1;
    return;
  }
  menu->GetItemRect(index_, x1, y1, x2, y2);
}

// Every cell takes the size of the largest item. Each item is offered its column's share of the
// width and a height of 0, so it takes its own height. With 5 items, 2 per line, horizontal fill
// and 300 offered, there are 3 lines, 2 columns, 3 rows and a share of 150.
void DummyMenuFrame::RecomputeSize(int rec_width, int rec_height) {
  int n = GetNumItems();
  if (n == 0) {
    item_width_ = item_height_ = width_ = height_ = 0;
    return;
  }
  int lines = (n + items_per_line_ - 1) / items_per_line_;
  int columns = horizontal_fill_ ? items_per_line_ : lines;
  int rows = horizontal_fill_ ? lines : items_per_line_;
  // Each item is offered its share of the width; its height is its own.
  int share = rec_width / columns;
  (void)rec_height;
  item_width_ = item_height_ = 0;
  for (ListId id : items_) {
    BrixFrame* f = GetChild(id);
    f->UpdateSize(share, 0);
    item_width_ = std::max(item_width_, f->GetWidth());
    item_height_ = std::max(item_height_, f->GetHeight());
  }
  width_ = columns * item_width_;
  height_ = rows * item_height_;
}

void DummyMenuFrame::SetPosition(int x, int y, int cx1, int cy1, int cx2, int cy2) {
  BrixFrame::SetPosition(x, y, cx1, cy1, cx2, cy2);
  for (int i = 0; i < GetNumItems(); i++) {
    int x1, y1, x2, y2;
    GetItemRect(i, &x1, &y1, &x2, &y2);
    // Each item is placed at its cell, in window coordinates.
    GetItem(i)->SetPosition(x + x1, y + y1, cx1, cy1, cx2, cy2);
  }
}

void DummyMenuFrame::Render() const {
  if (const MenuView* v = View()) {
    v->Render(this);
  } else {
    MultiParentFrame::Render();
  }
}

// The first item inserted becomes the selection. An item inserted at or before the selection moves
// it up, so the same item stays selected: with selection 2, inserting at 1 makes it 3.
void DummyMenuFrame::Insert(int index, BrixFrame* frame) {
  items_.insert(items_.begin() + index, AddChild(frame));
  if (selection_ < 0) selection_ = 0;
  else if (index <= selection_ && GetNumItems() > 1) selection_++;
}

// Removing an item before the selection moves it down. Removing the selected item selects the next
// one, or the new last item when it was last: with 3 items and selection 2, removing 2 leaves
// selection 1.
void DummyMenuFrame::Remove(int index) {
  RemoveChild(items_[index]);
  items_.erase(items_.begin() + index);
  if (GetNumItems() == 0) selection_ = -1;
  else if (index < selection_ || selection_ >= GetNumItems()) selection_--;
}

// Policy 0 gives an exact width, 1 a minimum width and 2 a maximum width, each at the recommended
// size; the height policy works the same way, and any other value adds no wrapper. Fixed padding
// goes outside those, and scaling padding is outermost.
BrixFrame* MenuFrame::BasicItemBorderFactory::Wrap(BrixFrame* item) const {
  BrixFrame* f = item;
  switch (horz_policy_) {
    case 0: f = new ExactWidthFrame(f, kSizeRecommended); break;
    case 1: f = new MinWidthFrame(f, kSizeRecommended, 0); break;
    case 2: f = new MaxWidthFrame(f, kSizeRecommended); break;
  }
  switch (vert_policy_) {
    case 0: f = new ExactHeightFrame(f, kSizeRecommended); break;
    case 1: f = new MinHeightFrame(f, kSizeRecommended, 0); break;
    case 2: f = new MaxHeightFrame(f, kSizeRecommended); break;
  }
  if (padding_ > 0) f = new PaddedFrame(f, padding_, padding_, padding_, padding_);
  if (scaling_padding_ > 0) f = new ScalingPaddedFrame(f, scaling_padding_, scaling_padding_, scaling_padding_, scaling_padding_);
  return f;
}

MenuFrame::MenuFrame(int items_per_line, bool horizontal_fill, bool scrolling, MenuView* view,
                     ItemBorderFactory* factory)
    : dummy_(new DummyMenuFrame(items_per_line, horizontal_fill, view)), factory_(factory), owns_factory_(!factory) {
  if (!factory_) {
    const MenuView* v = dummy_->View();
    // At least the width offered (so the selection fills the line), the item's own height.
    factory_ = new BasicItemBorderFactory(v ? v->GetItemPadding() : 1, 0, 1, 1);
  }
  // When scrolling, the item grid is placed inside a scrolling frame that cannot take focus, and
  // dummy_ still points at the grid.
  if (scrolling) {
    scroller_ = new UnfocusableScrollingFrame(dummy_);
    SetChild(scroller_);
  } else {
    SetChild(dummy_);
  }
}

MenuFrame::~MenuFrame() {
  if (owns_factory_) delete factory_;
}

std::string MenuFrame::GetType() { return "MenuFrame"; }

// Unlike Move, this adds no ping.
void MenuFrame::SetSelection(int item) {
  ASSERT(item >= 0 && item < GetNumItems());
  ASSERT(!IsConfirmed());
  dummy_->selection_ = item;
}

// Returns the new item's index, which is the last one.
int MenuFrame::AddItem(BrixFrame* frame, const std::string& text) {
  InsertItem(GetNumItems(), frame, text);
  return GetNumItems() - 1;
}

// The text is used both for the item's label and for type-ahead matching.
int MenuFrame::AddItem(const std::string& text) {
  const MenuView* v = dummy_->View();
  TextStyle style = v ? v->GetItemTextStyle() : kDefaultTextStyle;
  if (!style.font) style.font = kDefaultTextStyle.font;
  return AddItem(new TextFrame(text, style), text);
}

// texts_ runs parallel to the items, so both are inserted at the same index. Each item is wrapped
// by the factory first.
void MenuFrame::InsertItem(int index, BrixFrame* frame, const std::string& text) {
  ASSERT(index >= 0 && index <= GetNumItems());
  dummy_->Insert(index, factory_->Wrap(frame));
  texts_.insert(texts_.begin() + index, text);
}

void MenuFrame::RemoveItem(int index) {
  ASSERT(index >= 0 && index < GetNumItems());
  // The selected item cannot be removed while the menu is confirmed.
  ASSERT(!is_confirmed_ || GetSelection() != index);
  dummy_->Remove(index);
  texts_.erase(texts_.begin() + index);
}

void MenuFrame::Confirm() {
  ASSERT(!is_confirmed_);
  // Confirming needs at least one item, so the selection is a real index.
  ASSERT(GetNumItems() > 0);
  is_confirmed_ = true;
}

void MenuFrame::Unconfirm(int item) {
  ASSERT(is_confirmed_ && GetSelection() == item);
  is_confirmed_ = false;
}

void MenuFrame::Move(int new_selection) {
  // An out-of-range selection is ignored; a valid one is selected and pinged.
  if (new_selection < 0 || new_selection >= GetNumItems()) return;
  dummy_->selection_ = new_selection;
  AddPing(new DummyMenuFrame::ItemPing(dummy_, new_selection));
}

int MenuFrame::LinesPerPage() const {
  int h = dummy_->GetItemHeight();
  // Height 100 with items 24 high gives 4 lines. Before layout it is 1.
  return h > 0 ? std::max(1, height_ / h) : 1;
}

// Each typed character extends the search and restarts its 300 ms expiry, and the first item whose
// text starts with the search is selected. With "Apple", "Banana" and "Blue": b selects Banana,
// then l makes "bl" and selects Blue.
bool MenuFrame::TypeAhead(char c) {
  search_ += c;
  search_ms_ = 300;
  for (int i = 0; i < GetNumItems(); i++) {
    if (StartsWithNoCase(texts_[i], search_)) {
      Move(i);
      return true;
    }
  }
  // No match: a longer search keeps what matched so far; a first letter is dropped.
  search_.pop_back();
  // After "bl", an unmatched x leaves "bl" and still uses the key. A first letter with no match
  // leaves the search empty and returns false, so the key goes on to the child.
  return !search_.empty();
}

bool MenuFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  Input* in = FrameInput(this);
  int n = GetNumItems();
  int mx = in ? in->GetMouseX() : -1, my = in ? in->GetMouseY() : -1;
  // under is the item beneath the pointer, or -1 when the pointer is outside the visible grid or
  // there is no input.
  int under = (in && dummy_->IsPointVisible(mx, my)) ? dummy_->ItemAtPoint(mx, my) : -1;
  // Hovering selects only when the pointer moved since the last event, so a pointer resting on an
  // item does not undo keyboard moves.
  if (mouse_selection_ && (mx != last_mouse_x_ || my != last_mouse_y_) && under >= 0 && !is_confirmed_)
    dummy_->selection_ = under;
  last_mouse_x_ = mx;
  last_mouse_y_ = my;
  // Navigation keys act only with items present and while the menu is not confirmed; all other
  // events go to the child.
  if (n > 0 && !is_confirmed_ && IsAnyPress(event.type)) {
    int col, row;
    dummy_->GetCell(GetSelection(), &col, &row);
    int dc = 0, dr = 0;
    if (event.Contains(kGuiKeyUp)) dr = -1;
    else if (event.Contains(kGuiKeyDown)) dr = 1;
    else if (event.Contains(kGuiKeyLeft)) dc = -1;
    else if (event.Contains(kGuiKeyRight)) dc = 1;
    else if (event.Contains(kGuiKeyPageUp)) dr = -LinesPerPage();
    else if (event.Contains(kGuiKeyPageDown)) dr = LinesPerPage();
    else if (event.Contains(kGuiKeyPageLeft)) dc = -std::max(1, width_ / std::max(1, dummy_->GetItemWidth()));
    else if (event.Contains(kGuiKeyPageRight)) dc = std::max(1, width_ / std::max(1, dummy_->GetItemWidth()));
    // A step that lands off the grid walks back toward the start one cell at a time. With 3 per
    // line and 7 items, Down from index 5 (2, 1) tries (2, 2), finds nothing and stops at the
    // start, so there is no move. Page Down by 4 from (1, 0) tries rows 4, 3 and 2, then selects
    // index 4 at row 1.
    if (dc || dr) {
      // Along the grid as far as there are items that way (a page key stops at the last line).
      int c = col + dc, r = row + dr, target = -1;
      while (target < 0 && (c != col || r != row)) {
        // Negative cells are clamped to 0, so Page Up past the top lands on the first line right
        // away.
        target = dummy_->IndexAt(std::max(0, c), std::max(0, r));
        if (target < 0) {
          if (c != col) c += c > col ? -1 : 1;
          else r += r > row ? -1 : 1;
        }
      }
      if (target >= 0) Move(target);
      return true;
    }
    if (event.Contains(kGuiKeyConfirm)) {
      if (GetWindow()) ASSERT(GetWindow()->GetFocusFrame() == GetFocusFrame());
      Confirm();
      return true;
    }
    // A click confirms the item under the pointer, not the current selection.
    if (event.Contains(kGuiKeyPrimaryClick) && IsFirstPress(event.type) && under >= 0) {
      dummy_->selection_ = under;
      Confirm();
      return true;
    }
    // Type-ahead is tried only when no other key in the event matched.
    char c = TypedCharacter(event, in);
    if (c && TypeAhead(c)) return true;
  }
  return SingleParentFrame::OnKeyEvent(event, gained_focus);
}

void MenuFrame::Think(int dt) {
  if (search_ms_ > 0) {
    search_ms_ -= dt;
    // The search is cleared 300 ms after the last typed character.
    if (search_ms_ <= 0) search_.clear();
  }
  SingleParentFrame::Think(dt);
}

// Settings-menu items.

BrixFrame* GuiMenuItem::MakeFrame(const TextStyle& style, TextPromptView* prompt_view) {
  // Two columns: the item's label, then its value frame.
  auto* table = new TableFrame(2, 1, 0, 0.5f);
  table->SetCell(0, 0, new TextFrame(text_, style));
  table->SetCell(1, 0, MakeValueFrame(style, prompt_view));
  return table;
}

// Returns false so the menu stays confirmed and the next key events go to OnEditKey.
bool KeyPromptMenuItem::Start() {
  editing_ = true;
  value_->SetText("...");
  return false;
}

bool KeyPromptMenuItem::OnEditKey(const KeyEvent& event) {
  // Only first presses count; the event's first key becomes the binding.
  if (!IsFirstPress(event.type) || event.keys.empty()) return false;
  const Key& k = event.keys[0];
  // Mouse motion is not a key one binds.
  if (k.device == kDeviceKeyboard && k.index >= kKeyMouseUp && k.index <= kKeyMouseLeft) return false;
  // Cancel keeps the old key, and the shown name is restored either way. Returning true ends
  // editing.
  if (!event.Contains(kGuiKeyCancel)) *key_ = k;
  value_->SetText(GetName(*key_));
  return true;
}

BrixFrame* KeyPromptMenuItem::MakeValueFrame(const TextStyle& style, TextPromptView*) {
  value_ = new TextFrame(GetName(*key_), style);
  return value_;
}

// Starts editing with the whole stored value selected, so the first character typed replaces it.
bool StringPromptMenuItem::Start() {
  editing_ = true;
  prompt_->SetText(*value_);
  prompt_->Select(0, (int)value_->size());
  prompt_->Dummy()->SetCursorShown(true);
  return false;
}

bool StringPromptMenuItem::OnEditKey(const KeyEvent& event) {
  // Confirm stores the prompt's text and Cancel keeps the old value. Either way the prompt shows
  // the stored value again and editing ends.
  if (IsFirstPress(event.type) && (event.Contains(kGuiKeyConfirm) || event.Contains(kGuiKeyCancel))) {
    if (event.Contains(kGuiKeyConfirm)) *value_ = prompt_->GetText();
    prompt_->SetText(*value_);
    prompt_->Dummy()->SetCursorShown(false);
    return true;
  }
  // Every other event goes to the prompt, and editing continues.
  prompt_->OnKeyEvent(event, false);
  return false;
}

BrixFrame* StringPromptMenuItem::MakeValueFrame(const TextStyle&, TextPromptView* prompt_view) {
  // The prompt starts with the stored value and hides its cursor until editing starts.
  prompt_ = new StringPromptFrame(*value_, max_length_, PromptStyle(prompt_view), prompt_view);
  prompt_->Dummy()->SetCursorShown(false);
  return prompt_;
}

// Steps to the next choice, wrapping to the first, and returns true so the menu leaves the
// confirmed state at once.
bool StringSelectMenuItem::Start() {
  if (!choices_.empty()) {
    *index_ = (*index_ + 1) % (int)choices_.size();
    value_->SetText(choices_[*index_]);
  }
  return true;
}

BrixFrame* StringSelectMenuItem::MakeValueFrame(const TextStyle& style, TextPromptView*) {
  // An out-of-range stored index is reset to 0 before the first choice is shown.
  if (*index_ < 0 || *index_ >= (int)choices_.size()) *index_ = 0;
  value_ = new TextFrame(choices_.empty() ? "" : choices_[*index_], style);
  return value_;
}

// Starts editing with the whole current value selected, so typing replaces it.
bool IntegerPromptMenuItem::Start() {
  editing_ = true;
  prompt_->SetValue(*value_);
  prompt_->Select(0, (int)prompt_->GetText().size());
  prompt_->Dummy()->SetCursorShown(true);
  return false;
}

bool IntegerPromptMenuItem::OnEditKey(const KeyEvent& event) {
  if (IsFirstPress(event.type) && (event.Contains(kGuiKeyConfirm) || event.Contains(kGuiKeyCancel))) {
    // GetValue is clamped, so the stored value stays within the item's range.
    if (event.Contains(kGuiKeyConfirm)) *value_ = prompt_->GetValue();
    prompt_->SetValue(*value_);
    prompt_->Dummy()->SetCursorShown(false);
    return true;
  }
  prompt_->OnKeyEvent(event, false);
  return false;
}

BrixFrame* IntegerPromptMenuItem::MakeValueFrame(const TextStyle&, TextPromptView* prompt_view) {
  prompt_ = new IntegerPromptFrame(*value_, min_, max_, PromptStyle(prompt_view), prompt_view);
  prompt_->Dummy()->SetCursorShown(false);
  return prompt_;
}

GuiMenuFrame::~GuiMenuFrame() {
  // The menu owns its settings items, and items_ holds them in the same order as the menu's
  // entries.
  for (GuiMenuItem* item : items_) delete item;
}

std::string GuiMenuFrame::GetType() { return "GuiMenuFrame"; }

// The item is appended before its entry, so items_[i] describes entry i.
void GuiMenuFrame::AddGuiItem(GuiMenuItem* item) {
  const MenuView* v = Dummy()->View();
  TextStyle style = v ? v->GetItemTextStyle() : kDefaultTextStyle;
  if (!style.font) style.font = kDefaultTextStyle.font;
  items_.push_back(item);
  AddItem(item->MakeFrame(style, v ? v->GetItemPromptView() : nullptr), item->GetText());
}

bool GuiMenuFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  // While an item is being edited, every event goes to it and counts as handled. When the item
  // reports its edit is finished, the menu is unconfirmed.
  if (IsConfirmed()) {
    int sel = GetSelection();
    GuiMenuItem* item = items_[sel];
    if (item->editing_ && item->OnEditKey(event)) {
      item->editing_ = false;
      Unconfirm(sel);
    }
    return true;
  }
  // The base menu may confirm the selection on this event, and the item's Start then decides
  // whether editing follows or the menu unconfirms at once.
  bool handled = MenuFrame::OnKeyEvent(event, gained_focus);
  if (IsConfirmed()) {
    int sel = GetSelection();
    if (items_[sel]->Start()) Unconfirm(sel);
  }
  return handled;
}

// Dialogs.

DefaultDialogView::DefaultDialogView(Font* font)
    : text_style_(Color(0, 0, 0, 1), 0.025f, font, 0), label_style_(Color(0, 0, 0.25f, 1), 0.025f, font, 0) {}

// The dialog view hands out the shared default views of the other widgets.
InputBoxView* DefaultDialogView::GetInputBoxView() const { return gDefaultInputBoxView; }
ButtonView* DefaultDialogView::GetButtonView() const { return GetDefaultButtonView(); }
SliderView* DefaultDialogView::GetSliderView() const { return GetDefaultSliderView(); }
TextPromptView* DefaultDialogView::GetTextPromptView() const { return gDefaultTextPromptView; }
WindowView* DefaultDialogView::GetWindowView() const { return gDefaultWindowView; }

namespace {
// Whether frame is outer or lies inside it.
bool IsWithin(const BrixFrame* frame, const BrixFrame* outer) {
  // Walks up the parent chain from frame.
  for (; frame; frame = frame->GetParent())
    if (frame == outer) return true;
  return false;
}
}  // namespace

const char* DialogButtonLabel(int button) {
  switch (button) {
    case kDialogYes: return "Yes";
    case kDialogNo: return "No";
    case kDialogOkay: return "Okay";
    case kDialogCancel: return "Cancel";
  }
  // A value that matches no single button gets an empty label.
  return "";
}

DialogFrame::DialogFrame(const std::string& title, const std::string& message, BrixFrame* extra,
                         const std::string& extra_label, int buttons, DialogView* view)
    : DialogFrame(title, message, extra, extra_label, nullptr, buttons, view) {}

// Lays out the message, an optional labelled extra frame and a row of buttons in one column. The
// column is wrapped in scaling padding, then a scrolling frame, then a titled window.
DialogFrame::DialogFrame(const std::string& title, const std::string& message, BrixFrame* extra,
                         const std::string& extra_label, FocusFrame* focus, int buttons, DialogView* view)
    : FocusFrame(nullptr), extra_(extra), focus_(focus) {
  // A frame the dialog does not hold would take the focus on a layer below the dialog's own.
  ASSERT(!focus || (extra && IsWithin(focus, extra)));
  DialogView* v = view ? view : gDefaultDialogView;
  TextStyle text_style = v ? v->GetTextStyle() : kDefaultTextStyle;
  TextStyle label_style = v ? v->GetLabelStyle() : kDefaultTextStyle;
  if (!text_style.font) text_style.font = kDefaultTextStyle.font;
  if (!label_style.font) label_style.font = kDefaultTextStyle.font;
  float spacing = v ? v->GetSpacing() : 0.015f;

  std::vector<int> kinds;
  // Buttons always appear in the order Yes, No, Okay, Cancel, whatever order the flags are
  // combined in: kDialogOkay | kDialogCancel gives Okay then Cancel.
  for (int b : {kDialogYes, kDialogNo, kDialogOkay, kDialogCancel})
    if (buttons & b) kinds.push_back(b);
  // The row has at least one column even when no buttons are requested.
  auto* row = new TableFrame(std::max(1, (int)kinds.size()), 1, 0.5f, 0.5f);
  row->SetPadding(spacing, 0);
  for (size_t i = 0; i < kinds.size(); i++) {
    auto* b = new ButtonWidget(DialogButtonLabel(kinds[i]), v ? v->GetButtonView() : nullptr, text_style);
    row->SetCell((int)i, 0, b);
    buttons_.push_back({kinds[i], b});
  }
  // The button row is always the last row of the column.
  int rows = extra ? 3 : 2;
  auto* column = new TableFrame(1, rows, 0.5f, 0.5f);
  column->SetPadding(0, spacing);
  column->SetCell(0, 0, new TextFrame(message, text_style));
  if (extra) {
    auto* labelled = new TableFrame(2, 1, 0, 0.5f);
    labelled->SetPadding(spacing, 0);
    labelled->SetCell(0, 0, new TextFrame(extra_label, label_style));
    labelled->SetCell(1, 0, extra);
    column->SetCell(0, 1, labelled);
  }
  column->SetCell(0, rows - 1, row);
  BrixFrame* scroll = new ScrollingFrame(new ScalingPaddedFrame(column, spacing, spacing, spacing, spacing),
                                         v ? v->GetSliderView() : nullptr);
  max_width_ = v ? v->GetMaxWidth() : 0.8f;
  max_height_ = v ? v->GetMaxHeight() : 0.8f;
  SetChild(new WindowFrame(title, scroll, v ? v->GetWindowView() : nullptr));
}

// With a 1000x800 window and both limits at 0.8, the dialog is offered at most 800x640.
void DialogFrame::RecomputeSize(int rec_width, int rec_height) {
  // The scrolling view inside takes what it is offered: offer no more than the view allows.
  if (BrixWindow* w = GetWindow()) {
    if (w->GetWidth() > 0) rec_width = std::min(rec_width, (int)(w->GetWidth() * max_width_));
    if (w->GetHeight() > 0) rec_height = std::min(rec_height, (int)(w->GetHeight() * max_height_));
  }
  FocusFrame::RecomputeSize(rec_width, rec_height);
}

std::string DialogFrame::GetType() { return "DialogFrame"; }

// Returns null for a button the dialog was not given.
ButtonWidget* DialogFrame::GetButton(int button) const {
  for (auto& b : buttons_)
    if (b.first == button) return b.second;
  return nullptr;
}

bool DialogFrame::OnKeyEvent(const KeyEvent& event, bool gained_focus) {
  // The cancel key answers Cancel if that button exists, otherwise No; with neither, the key goes
  // on to the focused frame. The first answer stays.
  if (!answer_ && IsFirstPress(event.type) && event.Contains(kGuiKeyCancel)) {
    for (int b : {kDialogCancel, kDialogNo}) {
      if (GetButton(b)) {
        answer_ = b;
        return true;
      }
    }
  }
  return FocusFrame::OnKeyEvent(event, gained_focus);
}

void DialogFrame::Think(int dt) {
  // Before the buttons' own Think clears what the last input step pressed.
  for (auto& b : buttons_)
    if (!answer_ && b.second->GetButton()->WasPressed()) answer_ = b.first;
  FocusFrame::Think(dt);
}

// Pushes a focus level, adds the dialog centred in the window at the given depth, then gives focus
// to the chosen focus frame or the extra frame when it can be the primary focus, and otherwise to
// the first button. Close pops the level.
void DialogFrame::Open(BrixWindow* window, int depth) {
  open_in_ = window;
  window->PushFocus();
  id_ = window->AddFrame(this, 0.5f, 0.5f, 0.5f, 0.5f, depth);
  auto* extra_focus = focus_ ? focus_ : dynamic_cast<FocusFrame*>(extra_);
  if (extra_focus && extra_focus->CanBePrimaryFocus()) {
    extra_focus->DemandFocus();
  } else if (!buttons_.empty()) {
    buttons_[0].second->DemandFocus();
  }
}

void DialogFrame::Close() {
  // The window is copied to a local first, because RemoveFrame deletes this frame and its members
  // cannot be read after that. Clearing open_in_ makes a second Close do nothing.
  BrixWindow* window = open_in_;
  if (!window) return;
  open_in_ = nullptr;
  window->RemoveFrame(id_);  // deletes this frame
  window->PopFocus();
}

DialogFrame* MakeDialog(const std::string& title, const std::string& message, BrixFrame* extra,
                        const std::string& extra_label, FocusFrame* focus, int buttons, DialogView* view) {
  // The dialog is allocated on the heap, as Close requires.
  return new DialogFrame(title, message, extra, extra_label, focus, buttons, view);
}

DialogFrame* MakeDialog(const std::string& title, const std::string& message, BrixFrame* extra,
                        const std::string& extra_label, int buttons, DialogView* view) {
  return new DialogFrame(title, message, extra, extra_label, buttons, view);
}

// Called by InitDefaultGuiStyle and FreeDefaultGuiStyle.
void FreeDefaultWidgetViews() {
  delete gDefaultDialogView;
  delete gDefaultMenuView;
  delete gDefaultWindowView;
  delete gDefaultTextPromptView;
  delete gDefaultInputBoxView;
  // Nulling the pointers makes a repeated free harmless and lets frames see that there are no
  // defaults.
  gDefaultDialogView = nullptr;
  gDefaultMenuView = nullptr;
  gDefaultWindowView = nullptr;
  gDefaultTextPromptView = nullptr;
  gDefaultInputBoxView = nullptr;
}

void CreateDefaultWidgetViews(Font* font) {
  // Frees any earlier set first, so calling this twice does not leave the old views allocated.
  FreeDefaultWidgetViews();
  gDefaultInputBoxView = new DefaultInputBoxView();
  gDefaultTextPromptView = new DefaultTextPromptView(font);
  gDefaultWindowView = new DefaultWindowView(font);
  gDefaultMenuView = new DefaultMenuView(font);
  gDefaultDialogView = new DefaultDialogView(font);
}

// ----- Default style -----

void InitDefaultGuiStyle(Font* font) {
  // The default font is set before the views are built, so frames made afterwards get it filled
  // in.
  kDefaultTextStyle = TextStyle(Color(0, 0, 0, 1), 0.025f, font, 0);
  CreateDefaultSliderAndButtonViews();
  CreateDefaultWidgetViews(font);
}

void FreeDefaultGuiStyle() {
  // The font is only detached from the default style, not deleted here.
  kDefaultTextStyle.font = nullptr;
  FreeDefaultWidgetViews();
  FreeDefaultSliderAndButtonViews();
}
