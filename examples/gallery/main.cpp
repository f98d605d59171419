// The widget gallery: a small C++ program built on the Brix GUI library alone (no scripts).
// It opens the window, lays out one of every widget, and logs what the user does with them.
//
// Run it from a directory holding data/Sansation_Regular.ttf (or give a font file as the only
// argument). Close the window to quit.
//
// The shape of every Brix program:
//   1. System::Init, then create the window and load a font for InitDefaultGuiStyle.
//   2. Build a tree of frames and hand its root to the window with AddFrame. Containers own
//      their children; the window owns the root, and deletes everything when it closes.
//   3. Call system()->Think() once per frame: it paces the frame, reads input, routes keys
//      to the focused widget, lays out what changed and draws. Between two calls, look at
//      your widgets (was the button pressed? did the slider move?) and react.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Brix/Base.h"
#include "Brix/BrixFrameBase.h"
#include "Brix/BrixFrameWidgets.h"
#include "Brix/BrixWindow.h"
#include "Brix/Font.h"
#include "Brix/Image.h"
#include "Brix/InputStream.h"

namespace {

// A label beside a widget, as one row of a table.
BrixFrame* Labelled(const std::string& label, BrixFrame* widget) {
  auto* row = new TableFrame(2, 1, 0, 0.5f);
  row->SetPadding(0.01f, 0);
  row->SetCell(0, 0, new TextFrame(label));
  row->SetCell(1, 0, widget);
  return row;
}

// A small picture made in memory: a red-to-blue gradient (Image rows are internal_width wide).
Image* MakePicture() {
  Image* image = new Image(64, 32, 24);
  for (int y = 0; y < 32; y++) {
    for (int x = 0; x < 64; x++) {
      unsigned char* p = image->GetData() + (y * image->GetInternalWidth() + x) * 3;
      p[0] = (unsigned char)(255 - x * 4);
      p[1] = (unsigned char)(y * 8);
      p[2] = (unsigned char)(x * 4);
    }
  }
  return image;
}

// Logs where a widget is, so that the gallery's end-to-end test knows where to click.
// Logs where a widget is when that changed since it was last logged: the layout moves when
// the frame-rate text gains or loses a digit, and a test that points at a widget needs to know.
void LogPlace(const char* name, const BrixFrame* f) {
  static std::map<std::string, std::string> logged;
  char place[64];
  snprintf(place, sizeof(place), "%d %d %d %d", f->GetX(), f->GetY(), f->GetWidth(), f->GetHeight());
  std::string& last = logged[name];
  if (last == place) return;
  last = place;
  LOG("place %s %s", name, place);
}

}  // namespace

int main(int argc, char** argv) {
  // Log lines go to standard error.
  LogToFunction([](const std::string& line) { fputs(line.c_str(), stderr); }, false);
  System::Init();
  window()->SetTitle("Brix gallery");
  if (!window()->Create(800, 600, false, BrixWindowSettings())) {
    LOG("cannot open the window");
    return 1;
  }
  window()->SetVSync(true);
  Font* font = Font::Load(OpenFileStream(argc > 1 ? argv[1] : "data/Sansation_Regular.ttf"));
  if (!font) {
    LOG("cannot read the font");
    return 1;
  }
  InitDefaultGuiStyle(font);  // the default text style and the default look of every widget

  // Widgets that take keys are focus frames (ButtonWidget, the prompt widgets) or go inside
  // one (FocusFrame). Tab and Shift+Tab walk the focus; a click gives it.
  auto* button = new ButtonWidget("Press me");
  auto* ask = new ButtonWidget("Ask a question");
  auto* slider = new SliderFrame(true);
  slider->SetTotalSize(100);  // positions 0 ... total - tab size
  slider->SetTabSize(10);
  // At most 20 characters, in a box at least 0.2 of the window wide (default looks: null views).
  auto* name = new StringPromptWidget("", 20, nullptr, nullptr, 0.2f);
  // Digits only, clamped to 0 ... 120.
  auto* age = new IntegerPromptWidget(30, 0, 120, nullptr, nullptr, 0.08f);

  // The plain widgets: boxes, a picture, a tiled picture, arrows and the frame rate.
  Image* picture = MakePicture();  // the frames draw it; it must outlive them
  // The frame rate sits beside the arrows, in the row that is not the column's widest: the
  // width of its text changes with its digits, and the layout must not move with it.
  auto* arrows = new TableFrame(5, 1, 0.5f, 0.5f);
  for (int d = 0; d < 4; d++) arrows->SetCell(d, 0, new RecSizeFrame(new ArrowFrame(d), 0.03f, 0.04f));
  arrows->SetCell(4, 0, new FpsFrame());
  auto* boxes = new TableFrame(2, 1, 0, 0.5f);
  boxes->SetPadding(0.01f, 0);
  auto* solid = new SolidBoxFrame(new TextFrame("solid box"), Color(1, 1, 0.6f, 1), true);
  boxes->SetCell(0, 0, solid);
  boxes->SetCell(1, 0, new HollowBoxFrame(new TextFrame("hollow box"), Color(0.8f, 0, 0, 1)));
  auto* pictures = new TableFrame(2, 1, 0, 0.5f);
  pictures->SetPadding(0.01f, 0);
  pictures->SetCell(0, 0, new RecSizeFrame(new ImageFrame(picture), 0.12f, 0.08f));
  pictures->SetCell(1, 0, new RecSizeFrame(new TiledTextureFrame(picture), 0.2f, 0.08f));

  // A menu of fruit; it scrolls when its items do not fit the room it is given.
  auto* menu = new MenuFrame();
  for (const char* fruit : {"Apple", "Apricot", "Banana", "Blackberry", "Blueberry", "Cherry", "Grape", "Lemon",
                            "Mango", "Orange", "Peach", "Pear", "Plum", "Raspberry", "Strawberry"})
    menu->AddItem(fruit);

  // A table larger than its room, in a scrolling frame with sliders.
  auto* big_table = new TableFrame(6, 40, 0, 0);
  big_table->SetPadding(0.02f, 0.005f);
  for (int r = 0; r < 40; r++)
    for (int c = 0; c < 6; c++) big_table->SetCell(c, r, new TextFrame("cell " + std::to_string(r) + "," + std::to_string(c)));
  auto* scroller = new ScrollingFrame(big_table);

  // Everything in two columns: widgets on the left, menu and table on the right.
  auto* left = new TableFrame(1, 8, 0, 0);
  left->SetPadding(0, 0.015f);
  left->SetCell(0, 0, button);
  left->SetCell(0, 1, Labelled("Slider:", new RecWidthFrame(new FocusFrame(slider), 0.25f)));
  left->SetCell(0, 2, Labelled("Name:", name));
  left->SetCell(0, 3, Labelled("Age:", age));
  left->SetCell(0, 4, boxes);
  left->SetCell(0, 5, pictures);
  left->SetCell(0, 6, arrows);
  left->SetCell(0, 7, ask);
  auto* right = new TableFrame(1, 2, 0, 0);
  right->SetPadding(0, 0.02f);
  right->SetCell(0, 0, new RecSizeFrame(new FocusFrame(menu), 0.25f, 0.3f));
  right->SetCell(0, 1, new RecSizeFrame(scroller, 0.4f, 0.3f));
  auto* columns = new TableFrame(2, 1, 0, 0);
  columns->SetPadding(0.03f, 0);
  columns->SetCell(0, 0, left);
  columns->SetCell(1, 0, right);
  auto* page = new WindowFrame("Widget gallery", new ScalingPaddedFrame(columns, 0.01f, 0.01f, 0.01f, 0.01f));
  // Centred in the window (relative position 0.5, 0.5, justified by its own centre).
  ListId page_id = window()->AddFrame(page, 0.5f, 0.5f, 0.5f, 0.5f, 0);

  // Remembered values, to log changes only.
  int slider_value = slider->GetTabPosition();
  std::string name_text = name->GetPrompt()->GetText(), age_text = age->GetPrompt()->GetText();
  int scroll_y = 0;
  int drag_mode = SliderFrame::kNoDrag;
  DialogFrame* dialog = nullptr;
  bool placed = false;
  int window_width = window()->GetWidth(), window_height = window()->GetHeight();

  while (true) {
    system()->Think();
    if (!window()->IsCreated()) break;  // closed by the user

    LogPlace("button", button);
    LogPlace("ask", ask);
    LogPlace("slider", slider);
    LogPlace("name", name);
    LogPlace("age", age);
    LogPlace("menu", menu);
    LogPlace("table", scroller);
    LogPlace("solid", solid);
    if (!placed) {  // after the first layout
      placed = true;
      LOG("gallery ready");
    }
    // The user may resize the window: the frames lay themselves out again in the new size.
    if (window()->GetWidth() != window_width || window()->GetHeight() != window_height) {
      window_width = window()->GetWidth();
      window_height = window()->GetHeight();
      LOG("window size %dx%d", window_width, window_height);
    }
    if (button->GetButton()->WasPressed()) LOG("button pressed: Press me");
    if (slider->GetDragMode() != drag_mode) {
      drag_mode = slider->GetDragMode();
      LOG("slider %s", drag_mode == SliderFrame::kDragging ? "dragging" : drag_mode == SliderFrame::kPaging ? "paging" : "released");
    }
    if (slider->GetTabPosition() != slider_value) {
      slider_value = slider->GetTabPosition();
      LOG("slider value: %d", slider_value);
    }
    // A chosen menu stays confirmed until we take the choice.
    if (menu->IsConfirmed()) {
      LOG("menu choice: %s", menu->GetItemText(menu->GetSelection()).c_str());
      menu->Unconfirm(menu->GetSelection());
    }
    if (name->GetPrompt()->GetText() != name_text) {
      name_text = name->GetPrompt()->GetText();
      LOG("string prompt: \"%s\"", name_text.c_str());
    }
    if (age->GetPrompt()->GetText() != age_text) {
      age_text = age->GetPrompt()->GetText();
      LOG("integer prompt: \"%s\" = %d", age_text.c_str(), age->GetPrompt()->GetValue());
    }
    if (scroller->GetInner()->GetScrollY() != scroll_y) {
      scroll_y = scroller->GetInner()->GetScrollY();
      LOG("table scrolled: %d", scroll_y);
    }
    // A dialog takes the focus until it is answered (Open makes it modal).
    if (ask->GetButton()->WasPressed() && !dialog) {
      dialog = MakeDialog("Question", "Do you like this gallery?", nullptr, "", kDialogYes | kDialogNo);
      dialog->Open(window());
      LOG("dialog open");
    }
    if (dialog && dialog->GetAnswer()) {
      LOG("dialog answer: %s", DialogButtonLabel(dialog->GetAnswer()));
      dialog->Close();  // deletes it
      dialog = nullptr;
    }
  }

  LOG("gallery closed");
  // Frames draw with the font and the picture: take them off the window before those go.
  if (dialog) dialog->Close();
  window()->RemoveFrame(page_id);
  FreeDefaultGuiStyle();
  delete font;
  delete picture;
  System::Shutdown();
  return 0;
}
