// Text prompts, menus, settings-menu items and dialogs, driven by key and mouse samples through
// a window's input step and focus routing.
#include "gui_harness.h"

namespace {

class PromptTest : public GuiTest {
 protected:
  // A string prompt in focus, holding text.
  StringPromptFrame* AddStringPrompt(const std::string& text, int max_length) {
    auto* widget = new StringPromptWidget(text, max_length);
    Add(widget);
    return widget->GetPrompt();
  }
  IntegerPromptFrame* AddIntegerPrompt(int value, int min_value, int max_value) {
    auto* widget = new IntegerPromptWidget(value, min_value, max_value);
    Add(widget);
    return widget->GetPrompt();
  }
  // Runs a script of keys: a letter or digit types it; "<" left, ">" right, "^" home, "$" end,
  // "B" backspace, "D" delete; "S" holds shift and "s" lets it go.
  void Keys(const std::string& script) {
    for (char c : script) {
      switch (c) {
        case '<': Tap(kKeyLeft); break;
        case '>': Tap(kKeyRight); break;
        case '^': Tap(kKeyHome); break;
        case '$': Tap(kKeyEnd); break;
        case 'B': Tap(kKeyBackspace); break;
        case 'D': Tap(kKeyDelete); break;
        case 'S': Hold(kKeyLeftShift, true); break;
        case 's': Hold(kKeyLeftShift, false); break;
        default: Type(std::string(1, c)); break;
      }
    }
  }
};

TEST_F(PromptTest, StringPromptEditing) {
  struct Case {
    const char* start;
    int max_length;
    const char* keys;
    const char* text;
    int cursor, sel_start, sel_end;
  };
  const Case cases[] = {
      {"", 3, "abcd", "abc", 3, 3, 3},        // full: the fourth character is refused
      {"abc", 3, "^S>s", "abc", 1, 0, 1},     // a selected character ...
      {"abc", 3, "^S>sx", "xbc", 1, 1, 1},    // ... may be replaced even when full
      {"abc", 3, "S^sz", "z", 1, 1, 1},       // the whole text selected backwards and replaced
      {"hello", 10, "B", "hell", 4, 4, 4},
      {"hello", 10, "^D", "ello", 0, 0, 0},
      {"hello", 10, "^B", "hello", 0, 0, 0},  // nothing before the start
      {"hello", 10, "$D", "hello", 5, 5, 5},  // nothing after the end
      {"hello", 10, "^>S>>sB", "hlo", 1, 1, 1},
      {"hello", 10, "^>S>>sD", "hlo", 1, 1, 1},
      {"hello", 10, "^S>>s>", "hello", 2, 2, 2},   // right collapses a selection at its end
      {"hello", 10, "$S<<s<", "hello", 3, 3, 3},   // left at its start
      {"hello", 10, "<<<<<<<<", "hello", 0, 0, 0}, // the cursor stops at the ends
      {"hello", 10, "^>>x", "hexllo", 3, 3, 3},
      {"ab", 10, "S^s$", "ab", 2, 2, 2},
      {"", 10, "a b", "a b", 3, 3, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << k.start << "\" + " << k.keys);
    StringPromptFrame* p = AddStringPrompt(k.start, k.max_length);
    Keys(k.keys);
    EXPECT_EQ(k.text, p->GetText());
    EXPECT_EQ(k.cursor, p->GetCursor());
    EXPECT_EQ(k.sel_start, p->GetSelectionStart());
    EXPECT_EQ(k.sel_end, p->GetSelectionEnd());
    // What the prompt shows is its text.
    EXPECT_EQ(k.text, p->Dummy()->GetTextFrame()->GetText());
    w.RemoveFrame(ids.back());
    ids.pop_back();
  }
}

// Multi-byte characters are edited whole: the cursor steps over them, Backspace and Delete
// remove them, a selection covers them, and the maximum length counts characters. Positions
// are byte offsets at character starts. é is 2 bytes, € 3, the clef 4.
TEST_F(PromptTest, StringPromptEditsUtf8ByCharacter) {
  const std::string e = "\xc3\xa9", euro = "\xe2\x82\xac", clef = "\xf0\x9d\x84\x9e";
  struct Case {
    std::string start;
    int max_length;
    const char* keys;
    std::string text;
    int cursor, sel_start, sel_end;
  };
  const Case cases[] = {
      {"a" + e + euro + clef, 10, "$<", "a" + e + euro + clef, 6, 6, 6},
      {"a" + e + euro + clef, 10, "$<<", "a" + e + euro + clef, 3, 3, 3},
      {"a" + e + euro + clef, 10, "$<<<", "a" + e + euro + clef, 1, 1, 1},
      {"a" + e + euro + clef, 10, "^>>", "a" + e + euro + clef, 3, 3, 3},
      {"a" + e + euro + clef, 10, "$B", "a" + e + euro, 6, 6, 6},
      {"a" + e + euro + clef, 10, "$BB", "a" + e, 3, 3, 3},
      {"a" + e + euro + clef, 10, "^>D", "a" + euro + clef, 1, 1, 1},
      {"a" + e + euro + clef, 10, "^>S>>s", "a" + e + euro + clef, 6, 1, 6},
      {"a" + e + euro + clef, 10, "^>S>>sx", "ax" + clef, 2, 2, 2},
      {e + e + e, 3, "x", e + e + e, 6, 6, 6},      // three characters fill a length of 3
      {e + e, 3, "$x", e + e + "x", 5, 5, 5},
      {e + e + e + e, 3, "", e + e + e, 6, 6, 6},  // cut to three characters, not bytes
      {"\xff" + e, 10, "$<<B", "\xff" + e, 0, 0, 0},  // a stray byte is one character
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << k.start << "\" + " << k.keys);
    StringPromptFrame* p = AddStringPrompt(k.start, k.max_length);
    Keys(k.keys);
    EXPECT_EQ(k.text, p->GetText());
    EXPECT_EQ(k.cursor, p->GetCursor());
    EXPECT_EQ(k.sel_start, p->GetSelectionStart());
    EXPECT_EQ(k.sel_end, p->GetSelectionEnd());
    w.RemoveFrame(ids.back());
    ids.pop_back();
  }
  // A selection asked for inside a character starts at that character.
  StringPromptFrame* p = AddStringPrompt("a" + euro, 10);
  p->Select(2, 3);
  EXPECT_EQ(1, p->GetSelectionStart());
  EXPECT_EQ(1, p->GetSelectionEnd());
  p->Select(2, 4);
  EXPECT_EQ(1, p->GetSelectionStart());
  EXPECT_EQ(4, p->GetSelectionEnd());
}

TEST_F(PromptTest, IntegerPromptEditing) {
  struct Case {
    int value, min_value, max_value;
    const char* keys;
    const char* text;
    int value_after;
  };
  const Case cases[] = {
      {0, 0, 10, "S^s50", "10", 10},  // 5 replaces the 0, then 50 is clamped to 10
      {0, 0, 10, "S^s5", "5", 5},
      {3, 0, 10, "^-", "3", 3},       // no minus sign when the minimum is not negative
      {3, 0, 10, "abc", "3", 3},      // no letters
      {5, 0, 100, "^0", "5", 5},      // no leading zero
      {5, 0, 100, "$0", "50", 50},
      {0, -10, 10, "S^s-", "-", 0},   // a lone sign waits for digits
      {0, -10, 10, "S^s-0", "-", 0},  // a zero right after the sign is refused
      {0, -10, 10, "S^s-7", "-7", -7},
      {0, -10, 10, "S^s-77", "-10", -10},
      {4, -10, 10, "^-", "-4", -4},
      {4, -10, 10, "^-^-", "-4", -4},  // one sign only
      {4, -10, 10, "B", "", 0},        // an empty text stands for 0 within the range
      {7, 5, 10, "B", "", 5},
      {1, 0, 2000000000, "$999999999999", "2000000000", 2000000000},  // no overflow
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.value << " in " << k.min_value << ".." << k.max_value << " + " << k.keys);
    IntegerPromptFrame* p = AddIntegerPrompt(k.value, k.min_value, k.max_value);
    Keys(k.keys);
    EXPECT_EQ(k.text, p->GetText());
    EXPECT_EQ(k.value_after, p->GetValue());
    EXPECT_LE(p->GetCursor(), (int)p->GetText().size());
    w.RemoveFrame(ids.back());
    ids.pop_back();
  }
}

// With the system's text input on, typed characters come from its text alone: each goes in
// once and whole, in order with the editing keys of the same frame, while a character key's
// own press inserts nothing (its text follows it, or nothing does, as with Ctrl held). With
// text input off the key presses type, as the other prompt tests show.
TEST_F(PromptTest, TypedTextGoesInOnceWholeAndInOrder) {
  const std::string e = "\xc3\xa9", ss = "\xc3\x9f", ni = "\xe6\x97\xa5", hon = "\xe6\x9c\xac";
  // One frame's input: a key pressed and let go (key != 0) or a piece of typed text.
  struct Step {
    int key;
    std::string text;
  };
  struct Case {
    const char* what;
    std::string start;
    int max_length;
    std::vector<std::vector<Step>> frames;
    std::string text;
    int cursor;
  };
  const Case cases[] = {
      {"a key and its text", "", 10, {{{'a', ""}, {0, "a"}}}, "a", 1},
      {"a dead key's e and the composed text", "", 10, {{{'e', ""}, {0, e}}}, e, 2},
      {"a key without text", "x", 10, {{{'y', ""}}}, "x", 1},
      {"text and keys in one frame", "", 10, {{{0, "a"}, {kKeyLeft, ""}, {0, ss}}}, ss + "a", 2},
      {"Backspace after typed text", "x", 10, {{{0, e}}, {{kKeyBackspace, ""}}}, "x", 1},
      {"Left, Delete over typed text", "", 10, {{{0, ss + e}}, {{kKeyLeft, ""}, {kKeyDelete, ""}}}, ss, 2},
      {"an input method's two characters", "a", 10, {{{0, ni + hon}}}, "a" + ni + hon, 7},
      {"the maximum length in characters", "a", 2, {{{0, ni + hon}}}, "a" + ni, 4},
      {"a stray byte is dropped alone", "", 10, {{{0, "\xff" + e + "\x80"}}}, e, 2},
      {"controls are refused", "", 10, {{{0, "\xc2\x85\x7f\t"}}}, "", 0},
  };
  source.text_input = true;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    StringPromptFrame* p = AddStringPrompt(k.start, k.max_length);
    for (const std::vector<Step>& frame : k.frames) {
      std::vector<OsKeyEvent> samples;
      for (const Step& step : frame) {
        if (!step.key) {
          samples.push_back(source.Text(step.text));
          continue;
        }
        samples.push_back(source.Sample(Key(step.key), 1, 10));
        samples.push_back(source.Sample(Key(step.key), 0, 10));
      }
      RunFrame(samples);
    }
    EXPECT_EQ(k.text, p->GetText());
    EXPECT_EQ(k.cursor, p->GetCursor());
    EXPECT_EQ(k.cursor, p->GetSelectionStart());
    w.RemoveFrame(ids.back());
    ids.pop_back();
  }
  // An integer prompt takes digits as text, and refuses what it refuses from keys.
  IntegerPromptFrame* n = AddIntegerPrompt(0, 0, 99);
  Keys("B");
  for (const std::string& t : {std::string("4"), e, std::string("-"), std::string("2"), std::string("7")})
    RunFrame({source.Text(t)});
  EXPECT_EQ("99", n->GetText());  // 427 clamped
}

// Outside a real window the text is drawn at a pixel size of 1, too small to aim at single
// characters (the gallery's end-to-end test clicks between characters); the ends are certain.
TEST_F(PromptTest, ClickPlacesTheCursorAndDragSelects) {
  StringPromptFrame* p = AddStringPrompt("abcdefghij", 20);
  DummyTextPromptFrame* d = p->Dummy();
  int left = d->GetX(), right = d->GetX() + d->GetWidth() - 1, y = d->GetY() + d->GetHeight() / 2;
  ASSERT_GT(d->GetBoundaryX(10), d->GetBoundaryX(0));
  Click(left, y);
  EXPECT_EQ(0, p->GetCursor());
  EXPECT_FALSE(p->HasSelection());
  // Press at the start, drag past the end, release: all selected, the cursor at the end.
  source.x = left;
  source.y = y;
  RunFrame({source.Sample(Key(kKeyMouseLeftButton), 1, 10)});
  EXPECT_EQ(0, p->GetCursor());
  MoveTo(right + 30, y);
  RunFrame({source.Sample(Key(kKeyMouseLeftButton), 0, 10)});
  EXPECT_EQ(0, p->GetSelectionStart());
  EXPECT_EQ(10, p->GetSelectionEnd());
  EXPECT_EQ(10, p->GetCursor());
  // Moving after the release selects nothing more; typing replaces the selection.
  MoveTo(left, y);
  EXPECT_EQ(10, p->GetCursor());
  Type("z");
  EXPECT_EQ("z", p->GetText());
  // A click outside the prompt leaves the cursor alone.
  Click(right + 50, y + 50);
  EXPECT_EQ(1, p->GetCursor());
}

TEST_F(PromptTest, TenThousandCharactersGoInAndLayOut) {
  StringPromptFrame* p = AddStringPrompt("", 20000);
  std::vector<OsKeyEvent> samples;
  for (int i = 0; i < 10000; i++) {
    int key = kKeyA + i % 26;
    samples.push_back(source.Sample(Key(key), 1, 10));
    samples.push_back(source.Sample(Key(key), 0, 10));
    if (samples.size() == 200) {
      RunFrame(samples);
      samples.clear();
    }
  }
  ASSERT_EQ(10000u, p->GetText().size());
  EXPECT_EQ(10000, p->GetCursor());
  EXPECT_EQ("abc", p->GetText().substr(0, 3));
  // The whole text is measured: the prompt is far wider than the window, and its boundaries
  // grow with every character.
  EXPECT_GT(p->GetWidth(), width);
  EXPECT_EQ(p->Dummy()->GetTextFrame()->GetWidth(), p->Dummy()->GetBoundaryX(10000));
  Keys("^S$sB");
  EXPECT_EQ("", p->GetText());
}

TEST_F(PromptTest, PromptInAScrollingFrameScrollsTheCursorIntoView) {
  auto* widget = new StringPromptWidget(std::string(500, 'w'), 1000);
  Add(new ScrollingFrame(new RecWidthFrame(widget, 0), nullptr));
  widget->DemandFocus();
  StringPromptFrame* p = widget->GetPrompt();
  ASSERT_GT(p->GetWidth(), width);
  Tap(kKeyHome);
  int home_x = p->GetX();
  Tap(kKeyEnd);
  // The end of the text was brought into the window's view.
  int cursor_x = p->Dummy()->GetTextFrame()->GetX() + p->Dummy()->GetBoundaryX(500);
  EXPECT_LT(p->GetX(), home_x);
  EXPECT_GE(cursor_x, 0);
  EXPECT_LT(cursor_x, width);
}

class MenuTest : public GuiTest {
 protected:
  MenuFrame* AddMenu(const std::vector<std::string>& items, int per_line = 1, bool horizontal = true,
                     bool scrolling = true) {
    auto* menu = new MenuFrame(per_line, horizontal, scrolling);
    for (const std::string& s : items) menu->AddItem(s);
    Add(menu);
    return menu;
  }
  // The centre of an item in window pixels.
  void ItemCentre(MenuFrame* menu, int index, int* x, int* y) {
    int x1, y1, x2, y2;
    menu->Dummy()->GetItemRect(index, &x1, &y1, &x2, &y2);
    *x = menu->Dummy()->GetX() + (x1 + x2) / 2;
    *y = menu->Dummy()->GetY() + (y1 + y2) / 2;
  }
};

TEST_F(MenuTest, TypeAheadFindsTheFirstItemStartingWithWhatWasTyped) {
  struct Step {
    char c;     // 0: a pause of `ms` without typing
    int ms;     // time passing after the key
    int selection;
    const char* search;
  };
  const std::vector<std::string> items = {"apple", "banana", "Bandana", "basil", "cherry"};
  const std::vector<std::vector<Step>> scripts = {
      // b then a within 300 ms: "ba" selects banana; n, d narrow it to Bandana.
      {{'b', 100, 1, "b"}, {'a', 100, 1, "ba"}, {'n', 100, 1, "ban"}, {'d', 100, 2, "band"}},
      // A pause of more than 300 ms starts a new search.
      {{'b', 100, 1, "b"}, {0, 301, 1, ""}, {'a', 100, 0, "a"}},
      // Just under 300 ms between keys (the pause and the next key's frame) keeps it.
      {{'b', 280, 1, "b"}, {'a', 0, 1, "ba"}, {'s', 0, 3, "bas"}},
      // No match: a longer search keeps what matched; a first letter is dropped.
      {{'b', 100, 1, "b"}, {'x', 100, 1, "b"}, {'a', 100, 1, "ba"}},
      {{'x', 100, 0, ""}, {'c', 100, 4, "c"}},
  };
  for (const auto& script : scripts) {
    MenuFrame* menu = AddMenu(items);
    for (const Step& s : script) {
      SCOPED_TRACE(testing::Message() << "after '" << (s.c ? s.c : '_') << "'");
      if (s.c) Type(std::string(1, s.c));
      // Each typed key takes one frame of 16 ms; then the pause.
      if (s.ms) RunFrame({}, s.ms);
      EXPECT_EQ(s.selection, menu->GetSelection());
      EXPECT_EQ(s.search, menu->GetSearch());
    }
    EXPECT_FALSE(menu->IsConfirmed());
    w.RemoveFrame(ids.back());
    ids.pop_back();
  }
}

TEST_F(MenuTest, GridCellsAndArrowKeys) {
  struct Case {
    int per_line;
    bool horizontal;
    int index, column, row;
  };
  const Case cells[] = {
      {3, true, 4, 1, 1}, {3, true, 2, 2, 0}, {3, true, 7, 1, 2},
      {3, false, 4, 1, 1}, {3, false, 2, 0, 2}, {3, false, 7, 2, 1},
      {1, true, 5, 0, 5},
  };
  for (const Case& k : cells) {
    DummyMenuFrame d(k.per_line, k.horizontal, nullptr);
    int c, r;
    d.GetCell(k.index, &c, &r);
    EXPECT_EQ(k.column, c) << k.index;
    EXPECT_EQ(k.row, r) << k.index;
  }

  // Eight items, three to a row: 0 1 2 / 3 4 5 / 6 7.
  MenuFrame* menu = AddMenu({"a", "b", "c", "d", "e", "f", "g", "h"}, 3, true, false);
  struct Move {
    int key, selection;
  };
  const Move moves[] = {
      {kKeyRight, 1}, {kKeyDown, 4}, {kKeyDown, 7}, {kKeyDown, 7}, {kKeyRight, 7},
      {kKeyUp, 4},    {kKeyRight, 5}, {kKeyDown, 5},  // no item below 5
      {kKeyLeft, 4},  {kKeyLeft, 3},  {kKeyLeft, 3},  {kKeyUp, 0}, {kKeyUp, 0},
  };
  for (const Move& m : moves) {
    Tap(m.key);
    EXPECT_EQ(m.selection, menu->GetSelection()) << GetName(Key(m.key));
  }
  // Items are placed on the grid: item 4 one cell right and one down.
  BrixFrame* item0 = menu->Dummy()->GetItem(0);
  BrixFrame* item4 = menu->Dummy()->GetItem(4);
  EXPECT_EQ(item0->GetX() + menu->Dummy()->GetItemWidth(), item4->GetX());
  EXPECT_EQ(item0->GetY() + menu->Dummy()->GetItemHeight(), item4->GetY());
}

TEST_F(MenuTest, ConfirmKeyAndClickChooseAnItem) {
  MenuFrame* menu = AddMenu({"one", "two", "three"});
  Tap(kKeyDown);
  Tap(kKeyEnter);
  EXPECT_TRUE(menu->IsConfirmed());
  EXPECT_EQ(1, menu->GetSelection());
  // A confirmed menu ignores the keys until it is unconfirmed.
  Tap(kKeyDown);
  EXPECT_EQ(1, menu->GetSelection());
  menu->Unconfirm(1);
  int x, y;
  ItemCentre(menu, 2, &x, &y);
  Click(x, y);
  EXPECT_TRUE(menu->IsConfirmed());
  EXPECT_EQ(2, menu->GetSelection());
  menu->Unconfirm(2);
  // Moving the mouse over an item selects it.
  ItemCentre(menu, 0, &x, &y);
  MoveTo(x, y);
  EXPECT_EQ(0, menu->GetSelection());
  EXPECT_FALSE(menu->IsConfirmed());
}

TEST_F(MenuTest, PagingScrollsTheSelectionIntoView) {
  std::vector<std::string> items;
  for (int i = 0; i < 100; i++) items.push_back("item " + std::to_string(i));
  height = 120;
  MenuFrame* menu = AddMenu(items);
  ASSERT_GT(menu->Dummy()->GetHeight(), menu->GetHeight());  // the menu scrolls
  int per_page = menu->GetHeight() / menu->Dummy()->GetItemHeight();
  ASSERT_GT(per_page, 1);
  for (int key : {kKeyPageDown, kKeyPageDown, kKeyDown, kKeyEnd, kKeyPageUp}) {
    Tap(key);
    int sel = menu->GetSelection();
    int x1, y1, x2, y2;
    menu->Dummy()->GetItemRect(sel, &x1, &y1, &x2, &y2);
    int top = menu->Dummy()->GetY() + y1, bottom = menu->Dummy()->GetY() + y2;
    EXPECT_GE(top, menu->GetY()) << sel;
    EXPECT_LT(bottom, menu->GetY() + menu->GetHeight()) << sel;
  }
  Tap(kKeyHome);
  (void)per_page;
}

TEST_F(MenuTest, PageKeysMoveByAScreenful) {
  std::vector<std::string> items;
  for (int i = 0; i < 100; i++) items.push_back("item " + std::to_string(i));
  height = 120;
  MenuFrame* menu = AddMenu(items);
  int per_page = menu->GetHeight() / menu->Dummy()->GetItemHeight();
  Tap(kKeyPageDown);
  EXPECT_EQ(per_page, menu->GetSelection());
  Tap(kKeyPageDown);
  EXPECT_EQ(2 * per_page, menu->GetSelection());
  Tap(kKeyPageUp);
  EXPECT_EQ(per_page, menu->GetSelection());
  for (int i = 0; i < 100; i++) Tap(kKeyPageDown);
  EXPECT_EQ(99, menu->GetSelection());
}

TEST_F(MenuTest, EmptyMenuIgnoresEveryKey) {
  MenuFrame* menu = AddMenu({});
  EXPECT_EQ(0, menu->GetWidth());
  EXPECT_EQ(0, menu->GetHeight());
  for (int key : {kKeyDown, kKeyUp, kKeyPageDown, kKeyEnter, kKeyA}) Tap(key);
  Click(5, 5);
  EXPECT_EQ(-1, menu->GetSelection());
  EXPECT_FALSE(menu->IsConfirmed());
}

TEST_F(MenuTest, InsertingAndRemovingKeepsTheSelectedItem) {
  MenuFrame* menu = AddMenu({"a", "b", "c"});
  Tap(kKeyDown);  // b
  menu->InsertItem(0, new Leaf(10, 10), "z");
  EXPECT_EQ(2, menu->GetSelection());
  EXPECT_EQ("b", menu->GetItemText(menu->GetSelection()));
  menu->RemoveItem(0);
  EXPECT_EQ("b", menu->GetItemText(menu->GetSelection()));
  menu->RemoveItem(1);  // the selected one: the selection stays in range
  EXPECT_EQ(1, menu->GetSelection());
  menu->RemoveItem(1);
  menu->RemoveItem(0);
  EXPECT_EQ(-1, menu->GetSelection());
}

using MenuDeathTest = MenuTest;

TEST_F(MenuDeathTest, MisuseEndsTheProgramWithTheAssertion) {
  struct Case {
    const char* assertion;
    void (*misuse)(MenuFrame*);
  };
  const Case cases[] = {
      {"item >= 0 && item < GetNumItems\\(\\)", [](MenuFrame* m) { m->SetSelection(5); }},
      {"index >= 0 && index < GetNumItems\\(\\)", [](MenuFrame* m) { m->RemoveItem(-1); }},
      {"index >= 0 && index <= GetNumItems\\(\\)", [](MenuFrame* m) { m->InsertItem(4, new Leaf(1, 1), ""); }},
      {"!is_confirmed_ \\|\\| GetSelection\\(\\) != index", [](MenuFrame* m) { m->Confirm(); m->RemoveItem(0); }},
      {"is_confirmed_ && GetSelection\\(\\) == item", [](MenuFrame* m) { m->Unconfirm(0); }},
      {"!is_confirmed_", [](MenuFrame* m) { m->Confirm(); m->Confirm(); }},
      {"!IsConfirmed\\(\\)", [](MenuFrame* m) { m->Confirm(); m->SetSelection(1); }},
  };
  for (const Case& k : cases) {
    EXPECT_DEATH(
        {
          MenuFrame m(1, true, false);
          m.AddItem("a");
          m.AddItem("b");
          k.misuse(&m);
        },
        k.assertion);
  }
  EXPECT_DEATH(
      {
        MenuFrame m;
        m.Confirm();
      },
      "GetNumItems\\(\\) > 0");
}

TEST_F(MenuTest, SettingsMenuItemsEditTheirValues) {
  int choice = 0, number = 5;
  std::string name = "old";
  Key key(kKeyA);
  auto* menu = new GuiMenuFrame();
  menu->AddGuiItem(new StringSelectMenuItem("Colour", {"red", "green", "blue"}, &choice));
  menu->AddGuiItem(new IntegerPromptMenuItem("Number", &number, 0, 50));
  menu->AddGuiItem(new StringPromptMenuItem("Name", &name, 8));
  menu->AddGuiItem(new KeyPromptMenuItem("Jump", &key));
  Add(menu);

  Tap(kKeyEnter);  // the select item steps at once
  EXPECT_EQ(1, choice);
  EXPECT_FALSE(menu->IsConfirmed());
  Tap(kKeyEnter);
  EXPECT_EQ(2, choice);
  Tap(kKeyEnter);
  EXPECT_EQ(0, choice);  // round to the first again

  Tap(kKeyDown);
  Tap(kKeyEnter);  // the number is selected whole: typing replaces it
  EXPECT_TRUE(menu->GetGuiItem(1)->IsEditing());
  Type("42");
  Tap(kKeyDown);  // keys go to the item while it edits
  EXPECT_EQ(1, menu->GetSelection());
  Tap(kKeyEnter);
  EXPECT_EQ(42, number);
  EXPECT_FALSE(menu->IsConfirmed());
  Tap(kKeyEnter);
  Type("7");
  Tap(kKeyEscape);  // cancel keeps the old value
  EXPECT_EQ(42, number);

  Tap(kKeyDown);
  Tap(kKeyEnter);
  Type("new name");  // cut at eight characters
  Tap(kKeyEnter);
  EXPECT_EQ("new name", name);

  Tap(kKeyDown);
  Tap(kKeyEnter);
  MoveTo(30, 30);  // mouse motion is not a key to bind
  Tap('q');
  EXPECT_EQ(Key('q'), key);
  EXPECT_FALSE(menu->IsConfirmed());
}

class DialogTest : public GuiTest {};

TEST_F(DialogTest, ButtonsAndTheCancelKeyAnswer) {
  struct Case {
    int buttons;
    const char* keys;  // "e" Enter, "x" Escape, "t" Tab
    int answer;
  };
  const Case cases[] = {
      {kDialogYes | kDialogNo, "e", kDialogYes},
      {kDialogYes | kDialogNo, "te", kDialogNo},
      {kDialogYes | kDialogNo, "x", kDialogNo},
      {kDialogOkay | kDialogCancel, "x", kDialogCancel},
      {kDialogOkay | kDialogCancel, "tte", kDialogOkay},  // Tab goes round the two buttons
      {kDialogOkay, "x", 0},                              // nothing to cancel with
  };
  FocusFrame* below = Add(new Leaf(10, 10));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.keys);
    DialogFrame* dialog = MakeDialog("Question", "Well?", nullptr, "", k.buttons);
    dialog->Open(&w);
    EXPECT_EQ(2, w.GetNumFocusLayers());
    EXPECT_FALSE(below->GetIsInFocus());
    LayOut();
    for (const char* c = k.keys; *c; c++) Tap(*c == 'e' ? kKeyEnter : *c == 'x' ? kKeyEscape : kKeyTab);
    RunFrame({});  // the dialog reads its buttons at the next step
    EXPECT_EQ(k.answer, dialog->GetAnswer());
    dialog->Close();
    EXPECT_EQ(1, w.GetNumFocusLayers());
    EXPECT_TRUE(below->GetIsInFocus());
  }
}

TEST_F(DialogTest, ExtraPromptTakesFocusAndTheButtonsLabelsAreFixed) {
  auto* prompt = new IntegerPromptWidget(0, 0, 999);
  DialogFrame* dialog = MakeDialog("Count", "How many?", prompt, "Count:", kDialogYes | kDialogNo | kDialogOkay | kDialogCancel);
  dialog->Open(&w);
  LayOut();
  EXPECT_TRUE(prompt->GetIsInFocus());
  EXPECT_EQ("Yes", dialog->GetButton(kDialogYes)->GetLabel()->GetText());
  EXPECT_EQ("No", dialog->GetButton(kDialogNo)->GetLabel()->GetText());
  EXPECT_EQ("Okay", dialog->GetButton(kDialogOkay)->GetLabel()->GetText());
  EXPECT_EQ("Cancel", dialog->GetButton(kDialogCancel)->GetLabel()->GetText());
  Tap(kKeyEnd);
  Type("12x");
  EXPECT_EQ("12", prompt->GetPrompt()->GetText());
  // The dialog is centred and inside the window.
  EXPECT_GE(dialog->GetX(), 0);
  EXPECT_LE(dialog->GetX() + dialog->GetWidth(), width);
  int x = dialog->GetButton(kDialogOkay)->GetX() + 3, y = dialog->GetButton(kDialogOkay)->GetY() + 3;
  source.x = x;
  source.y = y;
  RunFrame({source.Sample(Key(kKeyMouseLeftButton), 1, 10)});
  EXPECT_TRUE(dialog->GetButton(kDialogOkay)->GetButton()->IsDown());
  RunFrame({source.Sample(Key(kKeyMouseLeftButton), 0, 50)});
  RunFrame({});
  EXPECT_EQ(kDialogOkay, dialog->GetAnswer());
  dialog->Close();
}

TEST_F(DialogTest, TheFocusFrameGivenTakesTheFocusWhenTheDialogOpens) {
  // Two prompts in a table: the table is no focus frame, so without a focus frame named the
  // first button takes the focus; named, the second prompt takes it and gets what is typed.
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "not named");
    auto* first = new IntegerPromptWidget(0, 0, 999);
    auto* second = new IntegerPromptWidget(0, 0, 999);
    auto* both = new TableFrame(1, 2, 0, 0);
    both->SetCell(0, 0, first);
    both->SetCell(0, 1, second);
    DialogFrame* dialog = named ? MakeDialog("Size", "Width and height?", both, "Size:", second, kDialogOkay)
                                : MakeDialog("Size", "Width and height?", both, "Size:", kDialogOkay);
    dialog->Open(&w);
    LayOut();
    EXPECT_EQ(named, second->GetIsInFocus());
    EXPECT_FALSE(first->GetIsInFocus());
    EXPECT_EQ(!named, dialog->GetButton(kDialogOkay)->GetIsInFocus());
    Tap(kKeyEnd);
    Type("42");
    EXPECT_EQ(named ? "42" : "0", second->GetPrompt()->GetText());
    EXPECT_EQ("0", first->GetPrompt()->GetText());
    dialog->Close();
  }
}

TEST(DialogDeathTest, AFocusFrameOutsideTheDialogIsAProgrammingError) {
  SetFatalErrorHandler([](const std::string& message) { fprintf(stderr, "%s\n", message.c_str()); }, false);
  FocusFrame outside(new Leaf(1, 1));
  EXPECT_EXIT(MakeDialog("t", "m", new Leaf(1, 1), "", &outside, kDialogOkay), ::testing::ExitedWithCode(255),
              "BrixFrameWidgets.cpp:\n\n!focus \\|\\| \\(extra && IsWithin\\(focus, extra\\)\\)\\.");
}

}  // namespace
