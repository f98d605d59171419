// Widgets, text frames, menus and prompts of the GUI library, and the default style.
#pragma once

#include <map>
#include <string>
#include <tuple>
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

  std::string GetType() override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

  // Dirties the size only when the text changes.
  void SetText(const std::string& text);
  const std::string& GetText() const { return text_; }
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

// ----- Sliders and buttons -----

// ----- Menus, prompts and dialogs -----

// ----- Default style -----

// Fills the default text style with the font (and replaces the default widget views).
void InitDefaultGuiStyle(Font* font);
void FreeDefaultGuiStyle();
