"""Layer-shell surfaces that make a headless compositor look like a desktop:
    panel.py panel        a 40 px panel along the bottom edge with an exclusive zone, so the
                          work area ends above it as it does above a taskbar;
    panel.py background   a light blue wallpaper, which tells in a screenshot where the (white)
                          terminal is not.
"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("GtkLayerShell", "0.1")
from gi.repository import Gdk, Gtk, GtkLayerShell  # noqa: E402

PANEL_HEIGHT = 40

kind = sys.argv[1]
window = Gtk.Window()
GtkLayerShell.init_for_window(window)
Edge = GtkLayerShell.Edge
if kind == "panel":
    window.set_size_request(-1, PANEL_HEIGHT)
    GtkLayerShell.set_layer(window, GtkLayerShell.Layer.TOP)
    edges = (Edge.BOTTOM, Edge.LEFT, Edge.RIGHT)
    GtkLayerShell.auto_exclusive_zone_enable(window)
    colour = "#404040"
else:
    GtkLayerShell.set_layer(window, GtkLayerShell.Layer.BACKGROUND)
    edges = (Edge.TOP, Edge.BOTTOM, Edge.LEFT, Edge.RIGHT)
    GtkLayerShell.set_exclusive_zone(window, -1)
    colour = "#a0c0ff"
for edge in edges:
    GtkLayerShell.set_anchor(window, edge, True)
window.override_background_color(Gtk.StateFlags.NORMAL, Gdk.RGBA(*Gdk.color_parse(colour).to_floats()))
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
