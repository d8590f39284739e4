#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""desktop.py tests formulon on a desktop. The program runs under a real window manager
(openbox), tied to its menu entry, in the sessions of the common desktops, and with the fonts
the user installed, reading no face but its own. desktop.py uses the harness of e2e.py.

Usage: desktop.py PATH/TO/formulon [unittest options]
"""
import os
import subprocess
import sys
import tempfile
import unittest

import e2e
from e2e import ATSPI_ERRORS, entry_id, entry_key, wait_for, WAIT

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def write_png(path, size, rgba):
    """Writes a one-colour PNG, the icon a test theme holds."""
    from PIL import Image
    os.makedirs(os.path.dirname(path), exist_ok=True)
    Image.new("RGBA", (size, size), rgba).save(path)


class TaskBar:
    """What a task bar reads of a window, its X properties, over a connection of its own."""

    def __init__(self, display_name):
        from Xlib import display
        self.x = display.Display(display_name)

    def close(self):
        self.x.close()

    def window(self, window_id):
        return self.x.create_resource_object("window", int(window_id))

    def cardinals(self, window_id, name, kind):
        found = self.window(window_id).get_full_property(self.x.intern_atom(name), kind)
        return list(found.value) if found is not None else []

    def icons(self, window_id):
        """_NET_WM_ICON as {(width, height): pixels}, pixels as 0xAARRGGBB."""
        from Xlib import Xatom
        values = self.cardinals(window_id, "_NET_WM_ICON", Xatom.CARDINAL)
        icons = {}
        while len(values) >= 2:
            width, height = values[0], values[1]
            icons[(width, height)] = values[2:2 + width * height]
            values = values[2 + width * height:]
        return icons

    def allowed_actions(self, window_id):
        from Xlib import Xatom
        return {self.x.get_atom_name(atom) for atom in
                self.cardinals(window_id, "_NET_WM_ALLOWED_ACTIONS", Xatom.ATOM)}


# UNDER_OPENBOX puts every suite of this run in the X session with openbox managing the
# screen.
UNDER_OPENBOX = {"window_manager": True}


class UnderOpenbox(e2e.EndToEnd):
    """Every end-to-end case again with a window manager placing and framing the window, and
    what the manager and a task bar read from it."""

    session_options = UNDER_OPENBOX

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.task_bar = TaskBar(cls.session.env["DISPLAY"])
        cls.addClassCleanup(cls.task_bar.close)

    def data_dirs(self):
        """Scratch XDG data folders, with no icon theme but what a test puts there."""
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        home = os.path.join(folder.name, "home")
        system = os.path.join(folder.name, "system")
        os.makedirs(home)
        os.makedirs(system)
        return home, {"XDG_DATA_HOME": home, "XDG_DATA_DIRS": system}

    def test_window_is_tied_to_its_menu_entry(self):
        _, env = self.data_dirs()
        program = self.start(**env)
        window = self.task_bar.window(program.window_id)
        # WM_CLASS's instance is the command (Exec=) and its class the entry's id, as
        # StartupWMClass says.
        self.assertEqual(window.get_wm_class(), (entry_key("Exec"), entry_id()))
        self.assertEqual(entry_key("StartupWMClass"), entry_id())
        # With no icon theme to hand, _NET_WM_ICON holds the built-in icon in every size it
        # has.
        icons = self.task_bar.icons(program.window_id)
        self.assertEqual(sorted(icons), [(16, 16), (24, 24), (32, 32), (48, 48), (64, 64)])
        for size, pixels in icons.items():
            self.assertEqual(len(pixels), size[0] * size[1])
            self.assertGreater(len(set(pixels)), 2, f"the {size} icon is blank")

    def test_icon_comes_from_the_icon_theme(self):
        home, env = self.data_dirs()
        theme = os.path.join(home, "icons", "hicolor")
        os.makedirs(theme)
        with open(os.path.join(theme, "index.theme"), "w", encoding="utf-8") as index:
            index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                        "[48x48/apps]\nSize=48\nContext=Applications\nType=Threshold\n")
        write_png(os.path.join(theme, "48x48", "apps", entry_id() + ".png"), 48,
                  (0x20, 0x80, 0xC0, 0xFF))
        program = self.start(**env)
        # The theme's icon replaces the built-in icon once the window has painted.
        wait_for("the theme's icon", lambda: self.task_bar.icons(program.window_id) ==
                 {(48, 48): [0xFF2080C0] * (48 * 48)})

    def test_manager_offers_close_and_move_but_no_resize(self):
        program = self.start()
        actions = wait_for("the allowed actions",
                           lambda: self.task_bar.allowed_actions(program.window_id))
        self.assertLessEqual({"_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MOVE"}, actions)
        self.assertFalse(actions & {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                    "_NET_WM_ACTION_MAXIMIZE_VERT"}, actions)
        # The manager has framed the window and placed it away from the corner. AT-SPI gives
        # screen coordinates, which follow the manager's move. A control's place in the window
        # is relative to the window's.
        from Xlib import Xatom
        self.assertEqual(len(self.task_bar.cardinals(program.window_id, "_NET_FRAME_EXTENTS",
                                                    Xatom.CARDINAL)), 4)
        root = self.task_bar.x.screen().root
        placed = root.translate_coords(self.task_bar.window(program.window_id), 0, 0)
        self.assertNotEqual((placed.x, placed.y), (0, 0))
        atspi = self.session.atspi

        def frame_where_placed():
            frame = program.frame.queryComponent().getExtents(atspi.DESKTOP_COORDS)
            return frame if (frame.x, frame.y) == (placed.x, placed.y) else None
        frame = wait_for("the window's place over AT-SPI", frame_where_placed,
                         expected=ATSPI_ERRORS)
        button = program.button("Подсчитать").queryComponent().getExtents(atspi.DESKTOP_COORDS)
        inside = (button.x - frame.x, button.y - frame.y)
        self.assertTrue(0 <= inside[0] < frame.width and 0 <= inside[1] < frame.height, inside)
        program.calculate("3", "1")
        self.expect_calculated(program, "3", "1", "14")

    def test_close_from_the_manager_ends_with_status_0(self):
        program = self.start()
        # The test sends _NET_CLOSE_WINDOW, as a task bar does. The manager then asks the
        # window to close.
        from Xlib import X, protocol
        x = self.task_bar.x
        root = x.screen().root
        event = protocol.event.ClientMessage(
            window=self.task_bar.window(program.window_id),
            client_type=x.intern_atom("_NET_CLOSE_WINDOW"), data=(32, [X.CurrentTime, 2, 0, 0, 0]))
        root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        x.sync()
        self.assertEqual(program.exit_status(), 0)


class DesktopSessions(e2e.Harness):
    """The desktop's platform theme is loaded only when the user names one. The window draws
    itself in its own look whatever the session."""

    GTK = "/libgtk-3.so"
    LEAKS = os.path.join(SOURCE, "tests", "sanitizer", "gtk-leaks.supp")

    session_options = UNDER_OPENBOX

    def test_platform_theme_only_when_named(self):
        cases = [  # XDG_CURRENT_DESKTOP, QT_QPA_PLATFORMTHEME, GTK 3 loaded
            ("GNOME", None, False),
            ("ubuntu:GNOME", None, False),
            ("XFCE", None, False),
            ("X-Cinnamon", None, False),
            ("MATE", None, False),
            ("KDE", None, False),
            ("GNOME", "gtk3", True),
        ]
        for session, theme, gtk in cases:
            with self.subTest(session=session, theme=theme):
                env = {"XDG_CURRENT_DESKTOP": session, "GTK_THEME": "Adwaita:dark"}
                if theme:
                    # What GTK keeps to the end of the process is not the program's leak.
                    env.update(QT_QPA_PLATFORMTHEME=theme, LSAN_OPTIONS="suppressions=" +
                               self.LEAKS)
                with self.program_class(self.session, env) as program:
                    files = program.mapped_files()
                    self.assertEqual(any(self.GTK in f for f in files), gtk, session)
                    themes = {os.path.basename(f) for f in files if "/platformthemes/" in f}
                    self.assertEqual(themes, {"libqgtk3.so"} if gtk else set())
                    # The program is reachable by a screen reader, and working.
                    program.calculate("3", "1")
                    wait_for("S=14", lambda: program.result()["Label1"] == ("14", True),
                             expected=ATSPI_ERRORS)


class UserFonts(e2e.Harness):
    """A Times New Roman the user installed, under a file name that says nothing of it, is
    the face the window is drawn with."""

    session_options = UNDER_OPENBOX

    @staticmethod
    def make_times_new_roman(path):
        """Liberation Serif under the family name Times New Roman."""
        from fontTools.ttLib import TTFont
        source = subprocess.run(["fc-match", "--format=%{file}", "Liberation Serif:regular"],
                                capture_output=True, text=True, timeout=WAIT,
                                check=True).stdout
        font = TTFont(source)
        names = {1: "Times New Roman", 4: "Times New Roman", 6: "TimesNewRomanPSMT",
                 16: "Times New Roman"}
        for record in font["name"].names:
            if record.nameID in names:
                record.string = names[record.nameID]
        os.makedirs(os.path.dirname(path), exist_ok=True)
        font.save(path)

    def test_user_installed_face_is_used(self):
        for folder in [".local/share/fonts", ".local/share/fonts/misc", ".fonts"]:
            with self.subTest(folder=folder), tempfile.TemporaryDirectory() as home:
                face = os.path.join(home, folder, "zq-7310.ttf")
                self.make_times_new_roman(face)
                with self.program_class(self.session, {
                        "HOME": home, "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                        "XDG_CACHE_HOME": os.path.join(home, ".cache")}) as program:
                    wait_for(f"formulon to map {face}", lambda: face in program.mapped_files())


class OwnFaces(e2e.Harness):
    """The window's family, or the face that stands in for it, is the only one the program
    reads, for the toolkit's own texts too: the overflow message box's among them. With the
    system's font configuration those fall back to the system's default family instead (DejaVu
    Sans on Debian)."""

    session_options = UNDER_OPENBOX
    # The window's family and its stand-in, as CMakeLists.txt names them.
    FAMILIES = set(os.environ.get("FORMULON_FONT_FAMILIES", "").split(":")) - {""}

    @staticmethod
    def faces(paths):
        """{path: its families} for each of the paths that fontconfig reads as a font."""
        scanned = subprocess.run(["fc-scan", "--format", "%{file}\t%{family}\n", *paths],
                                 capture_output=True, text=True, timeout=WAIT, check=True)
        return dict(line.split("\t") for line in scanned.stdout.splitlines())

    def test_every_mapped_face_is_the_windows_own(self):
        self.assertTrue(self.FAMILIES, "FORMULON_FONT_FAMILIES names no family")
        program = self.start()
        program.calculate("200", "100")
        alert = wait_for("the overflow message", program.message, expected=ATSPI_ERRORS)
        # Its button is on the bus once the box is laid out, its faces read.
        wait_for("the message's button", lambda: program.message_button(alert),
                 expected=ATSPI_ERRORS)
        faces = self.faces(sorted(program.mapped_files()))
        self.assertTrue(faces, "no face mapped")
        foreign = {path: families for path, families in faces.items()
                   if not self.FAMILIES & set(families.split(","))}
        self.assertEqual(foreign, {}, f"faces of other families mapped; the window's own are "
                                      f"{sorted(self.FAMILIES)}")


if __name__ == "__main__":
    e2e.PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
