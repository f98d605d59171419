"""The widget gallery (examples/gallery) under a virtual X server, driven by real pointer and key
input through the X server (XTest, via xdotool): each widget's callback appears in the log, and
what is drawn changes with it."""
import os
import re
import subprocess
import unittest

from vexrun import VEX, VexProcess, VexTestCase

GALLERY = os.environ.get("VEX_GALLERY", os.path.join(os.path.dirname(VEX), "examples", "gallery"))

# Default look: the menu's selected item and the solid box's fill, as the X server stores them.
SELECTED_ITEM = (140, 140, 229)   # (0.55, 0.55, 0.9)
UNSELECTED_ITEM = (178, 178, 242)  # (0.7, 0.7, 0.95)
SOLID_BOX = (255, 255, 153)        # (1, 1, 0.6)


def close(a, b, tolerance=3):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


@unittest.skipUnless(os.path.exists(GALLERY), "the gallery is not built")
class GalleryTest(VexTestCase):
    def setUp(self):
        game = self.make_game()
        self.p = VexProcess(game, self.x.display, program=GALLERY)
        self.addCleanup(self.p.kill)
        self.p.wait_for("gallery ready", 60)
        self.places = {}
        for m in re.finditer(r"place (\w+) (-?\d+) (-?\d+) (\d+) (\d+)", self.p.log):
            self.places[m.group(1)] = tuple(int(v) for v in m.group(2, 3, 4, 5))
        self.wid = self.p.window_id()
        self.xd("windowfocus", "--sync", self.wid)

    def xd(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.p.env, check=True)

    def at(self, name, fx=0.5, fy=0.5):
        """A point inside a placed widget, as fractions of its size."""
        x, y, w, h = self.places[name]
        return int(x + fx * (w - 1)), int(y + fy * (h - 1))

    def move(self, x, y):
        self.xd("mousemove", "--window", self.wid, x, y)

    def click(self, x, y):
        self.move(x, y)
        self.xd("click", 1)

    def keys(self, *names):
        for n in names:
            self.xd("key", "--window", self.wid, n)

    def wait(self, pattern):
        return self.p.wait_for(pattern, 30)

    def wait_count(self, pattern, n):
        return self.p.wait_count(pattern, n, 30)

    def finish(self):
        self.p.close_window()
        self.assertEqual(0, self.p.wait(60), self.p.log)
        self.assertIn("gallery closed", self.p.log)

    def test_button_click_is_logged_once(self):
        self.click(*self.at("button"))
        self.wait("button pressed: Press me")
        # A click elsewhere presses nothing.
        self.click(*self.at("solid"))
        self.keys("Tab")
        self.finish()
        self.assertEqual(1, self.p.log.count("button pressed: Press me"))

    def test_slider_drags_and_table_scrolls_with_the_wheel(self):
        x, y, w, h = self.places["slider"]
        # The tab sits just right of the left arrow button (as wide as the slider is thick).
        self.move(x + h + 2, y + h // 2)
        self.xd("mousedown", 1)
        self.wait(r"dragging")
        self.move(x + w // 2, y + h // 2)
        # The tab follows the pointer while the button is held.
        m = self.wait(r"slider value: (\d+)")
        self.xd("mouseup", 1)
        self.assertGreater(int(m.group(1)), 0)
        # The table takes focus with a click and scrolls down with the wheel.
        self.click(*self.at("table", 0.3, 0.3))
        for _ in range(3):
            self.xd("click", 5)
        m = self.wait(r"table scrolled: (\d+)")
        self.assertGreater(int(m.group(1)), 0)
        self.finish()

    def test_menu_walks_with_keys_chooses_and_searches(self):
        shot = self.p.screenshot()
        # The first item is selected (sampled right of its text), the solid box is filled.
        self.assertTrue(close(SELECTED_ITEM, shot.pixel(*self.at("menu", 0.8, 0.02))))
        x, y, w, h = self.places["solid"]
        inside = [shot.pixel(i, j) for i in range(x + 1, x + w - 1) for j in range(y + 1, y + h - 1)]
        self.assertGreater(sum(close(SOLID_BOX, c) for c in inside), len(inside) // 2)  # the rest is text
        self.assertTrue(close((0, 0, 0), shot.pixel(x, y + h // 2), 40))  # the black border
        # A click on the first item focuses the menu and chooses it.
        x, y, w, h = self.places["menu"]
        self.click(x + 5, y + 5)
        self.wait("menu choice: Apple")
        self.move(x + w + 40, y)  # out of the way: the pointer selects the item it moves over
        self.keys("Down", "Down", "Return")
        self.wait("menu choice: Banana")
        # The selection's look moved to the third item.
        item_h = h // 8
        shot = self.p.screenshot()
        self.assertTrue(close(SELECTED_ITEM, shot.pixel(x + int(w * 0.8), y + 2 * item_h + item_h // 2)))
        self.assertTrue(close(UNSELECTED_ITEM, shot.pixel(x + int(w * 0.8), y + item_h // 2)))
        # Typing b, l selects Blackberry.
        self.keys("b", "l", "Return")
        self.wait("menu choice: Blackberry")
        self.finish()

    def test_prompts_take_text_and_the_integer_prompt_refuses_letters(self):
        self.click(*self.at("name"))
        self.xd("type", "--delay", "60", "Ann Lee")
        self.wait('string prompt: "Ann Lee"')
        self.click(*self.at("age"))
        # Select the whole number and type over it; the letter goes nowhere.
        self.keys("Home", "shift+End")
        self.xd("type", "--delay", "60", "4x2")
        self.wait('integer prompt: "42" = 42')
        self.keys("BackSpace", "BackSpace", "minus", "1", "2", "3", "4")
        self.wait('integer prompt: "120" = 120')  # 1234 clamped to the maximum
        self.finish()
        log = self.p.log
        self.assertNotIn("x", "".join(re.findall(r'integer prompt: "([^"]*)"', log)))
        self.assertNotIn("-", "".join(re.findall(r'integer prompt: "([^"]*)"', log)))

    def test_string_prompt_takes_typed_text_and_edits_whole_characters(self):
        self.click(*self.at("name"))
        # Each character goes in once, whether it has a key of its own (a) or not (é, ß).
        self.xd("type", "--delay", "250", "éaß")
        self.wait('string prompt: "éaß"')
        # The cursor steps over ß as one character; Backspace takes a, Delete takes ß whole.
        self.keys("Left", "BackSpace")
        self.wait('string prompt: "éß"')
        self.keys("Delete")
        self.wait('string prompt: "é"')
        # At the start, typed text goes in before the character left.
        self.keys("Home")
        self.xd("type", "--delay", "250", "ü")
        self.wait('string prompt: "üé"')
        self.keys("End", "BackSpace")
        self.wait('string prompt: "ü"')
        # Compose sequences give their character alone, not the letters pressed to make it.
        self.xd("key", "--delay", "250", "Multi_key", "s", "s")
        self.wait('string prompt: "üß"')
        self.xd("key", "--delay", "250", "Multi_key", "apostrophe", "e")
        self.wait('string prompt: "üßé"')
        self.finish()
        seen = re.findall(r'string prompt: "([^"]*)"', self.p.log)
        self.assertEqual(["é", "éa", "éaß", "éß", "é", "üé", "ü", "üß", "üßé"], seen)

    def test_dialog_answers_and_gives_focus_back(self):
        self.click(*self.at("ask"))
        self.wait("dialog open")
        # The first button has the focus: Tab moves it to No, Enter presses it.
        self.keys("Tab", "Return")
        self.wait("dialog answer: No")
        # Asked again, Yes by Enter.
        self.click(*self.at("ask"))
        self.wait_count("dialog open", 2)
        self.keys("Return")
        self.wait("dialog answer: Yes")
        # The gallery works again after the dialog: the button answers.
        self.click(*self.at("button"))
        self.wait("button pressed: Press me")
        self.finish()

    def test_window_far_smaller_than_the_content(self):
        self.xd("windowsize", self.wid, 200, 150)
        self.wait(r"window size 200x150")
        # The page is centred and larger than the window: its frame and inside fill the view.
        shot = self.p.screenshot()
        self.assertEqual((200, 150), (shot.width, shot.height))
        inside = [shot.pixel(x, y) for x in range(0, 200, 10) for y in range(0, 150, 10)]
        self.assertGreater(sum(close((204, 204, 204), c) for c in inside), len(inside) // 4)
        # Back to a larger size, the widgets still answer.
        self.xd("windowsize", self.wid, 800, 600)
        self.wait(r"window size 800x600")
        self.click(*self.at("button"))
        self.wait("button pressed: Press me")
        self.finish()


if __name__ == "__main__":
    unittest.main()
