"""A knock-out box of the Windows game under Wine comes up by itself and takes the keyboard from
nobody: another program's window keeps the X focus, and the Return typed into it does not answer
the box."""

import time

from Xlib import X, Xutil

import wineharness as wh
from wineharness import xh


class Focus(wh.WineTest):

    def open_window(self):
        """Another program's window, managed and focused as a window being typed in."""
        d = self.desktop.d
        screen = d.screen()
        window = screen.root.create_window(40, 40, 300, 200, 0, screen.root_depth,
                                           background_pixel=0x0000FF,
                                           event_mask=X.KeyPressMask)
        window.set_wm_name("Other")
        window.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize, x=40, y=40,
                                   width=300, height=200)
        window.map()
        d.sync()
        xh.wait_for(lambda: self.desktop.top_level_of(window) is not None
                    and self.desktop.viewable(window), 10, "the other window to be managed")
        self.focus(window)
        return window

    def focused(self):
        return self.desktop.d.get_input_focus().focus

    def test_a_knock_out_box_leaves_the_focus_where_it_is(self):
        self.start()
        other = self.open_window()
        # The player stands still; the COM knocks it out in a minute or so.
        box = xh.wait_for(self.message_box, 240, "a knock-out box")
        time.sleep(1)  # what Wine and the window manager do with it, done
        self.screenshot("wine-focus-box.png")
        self.assertEqual(self.focused().id, other.id, "the box took the focus")
        self.desktop.tap("Return")
        time.sleep(1)
        self.assertTrue(self.desktop.viewable(box), "a Return typed elsewhere answered the box")
        self.assert_figures_unmanaged()


if __name__ == "__main__":
    xh.main()
