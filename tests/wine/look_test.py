#!/usr/bin/env python3
"""The unpacked Windows program's windows at 96 and 144 dpi under Wine: nothing cut, nothing
squashed, everything in proportion, and the main window whole behind a fresh result dialog.

Each scale runs in a virtual desktop of its own (scripts/desktop-env), with Wine's system DPI
(HKCU\\Control Panel\\Desktop "LogPixels") set before the program starts:

  96        1920×1080   the main window, the control bar, the main window while the video
                        is prepared, the result dialog at the moment it shows and a little
                        later
  144       1920×1080   the same
  144-small 1280×720    the main window, fitted to a screen too small for it at 144 dpi

Tk on Windows gives every widget a child window of its own, so the boxes of the windows and of
all their widgets are read from outside (win_driver tree). Every box lies inside its parent;
at 144 dpi every box is 1.5 times its box at 96 dpi (±5 %), and on the small screen the main
window's settings and start button are the 96 dpi ones at one smaller scale (only whole recent
rows may go).

Environment as tests/wine/zip_e2e_test.py (RAVIK_WIN_PROGRAM, RAVIK_WIN_DRIVER); with
RAVIK_WIN_SHOTS naming a folder the pictures stay there, in wine-96, wine-144 and
wine-144-small. Run outside any virtual desktop, and with no other Wine program of the same
Wine prefix running: every scale starts and ends Wine's server of its own desktop.
"""
import json
import re
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from zip_e2e_test import (DRIVER, PROGRAM_DIR, ROOT, TITLE, WINE_RUN, Screen, driver,
                          tk_windows_named, wait_until, win_path, windows, windows_titled)

SHOTS = os.environ.get("RAVIK_WIN_SHOTS", "")
DESKTOP_ENV = os.path.join(ROOT, "scripts", "desktop-env")
DIALOG = "Video hazırdır"
# The recent videos the main window lists at every scale: the same names, the same sizes.
RECENT = ["Ekran_2025-01-02_10-11-12.mp4", "Problem_2025-01-03_09-00-01.mp4"]
# The main window's own colour, between its widgets.
BACKGROUND = "#0b0f0d"


def set_system_dpi(dpi):
    subprocess.run([WINE_RUN, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                    "/t", "REG_DWORD", "/d", str(dpi), "/f"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)


def tree(window):
    """The window's client area and its widgets' boxes: [depth, x, y, w, h] in the system's
    order, each widget after its parent."""
    rows = []
    for line in driver("tree", window.handle).stdout.splitlines():
        depth, box = line.split("\t")
        rows.append([int(depth), *(int(v) for v in box.split())])
    return rows


def picture(folder, name):
    """The screen now, as <folder>/<name>.png; the path."""
    path = os.path.join(folder, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=True)
    return path


def slow_program_copy(folder):
    """The program unpacked into the folder, with win_driver.exe as its ffmpeg.exe: every
    ffmpeg run but the capture starts two seconds late (the real one is held beside it), so
    that the video is prepared long enough to be pictured."""
    program = os.path.join(folder, "tq_ravik")
    shutil.copytree(PROGRAM_DIR, program)
    ffmpeg = os.path.join(program, "ffmpeg")
    os.makedirs(os.path.join(ffmpeg, "held"))
    os.rename(os.path.join(ffmpeg, "ffmpeg.exe"), os.path.join(ffmpeg, "held", "ffmpeg.exe"))
    shutil.copy(DRIVER, os.path.join(ffmpeg, "ffmpeg.exe"))
    return program


class OneScale:
    """One scale's run of the program in the current desktop: boxes and pictures."""

    def __init__(self, dpi, program_dir, folder, whole_recording):
        self.dpi, self.program_dir, self.folder = dpi, program_dir, folder
        self.whole_recording = whole_recording
        self.found = {"dpi": dpi, "faults": []}
        self.later = []

    def fault(self, text):
        self.found["faults"].append(text)

    def run(self):
        # The Wine server of an earlier desktop has gone before this one's starts.
        subprocess.run([WINE_RUN, "--exec", "wineserver", "-w"])
        appdata = subprocess.run([WINE_RUN, "cmd", "/c", "echo", "%APPDATA%"],
                                 capture_output=True, text=True).stdout.strip()
        config_dir = os.path.join(subprocess.run(
            [WINE_RUN, "--exec", "winepath", "-u", appdata], capture_output=True,
            text=True).stdout.strip(), "Tarvelo")
        os.makedirs(config_dir, exist_ok=True)
        # One folder name at every scale: the settings show its end.
        videos = os.path.join(tempfile.gettempdir(), f"ravik-wine-look-{os.getuid()}", "Videolar")
        shutil.rmtree(os.path.dirname(videos), ignore_errors=True)
        os.makedirs(videos)
        recent = []
        for i, name in enumerate(RECENT):
            with open(os.path.join(videos, name), "wb") as f:
                f.write(b"v" * 1536 * (i + 1))
            recent.append(win_path(os.path.join(videos, name)))
        with open(os.path.join(config_dir, "ravik.json"), "w", encoding="utf-8") as f:
            json.dump({"out_dir": win_path(videos), "recent": recent, "countdown": False,
                       "mic": True, "sys_audio": False}, f, ensure_ascii=False)
        set_system_dpi(self.dpi)
        keeper = subprocess.Popen([WINE_RUN, DRIVER, "sleep"], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        program = subprocess.Popen([WINE_RUN, os.path.join(self.program_dir, "tq_ravik.exe")],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.record()
            # The pictures are judged once the run is over: it takes a while.
            for check in self.later:
                check()
        finally:
            for process in (program, keeper):
                process.kill()
                process.wait()
            # Back to Wine's own default for the other tests of this Wine prefix.
            set_system_dpi(96)
            subprocess.run([WINE_RUN, "--exec", "wineserver", "-w"])
            shutil.rmtree(os.path.dirname(videos), ignore_errors=True)
        return self.found

    def main_window(self):
        def shown():
            # The first looks come while Wine is still starting the program's process: one
            # that fails is taken as "not yet".
            try:
                return [w for w in windows_titled(f"^{TITLE}$") if w.h >= 300]
            except AssertionError:
                return []
        main = wait_until(shown, 180)
        if not main:
            raise AssertionError("the main window did not open")
        return main[0]

    def record(self):
        main = self.main_window()
        driver("click", "2", "2")  # the pointer off the window: no hover colours
        time.sleep(1)
        geometry = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
        self.found["screen"] = [int(v) for v in re.search(r"dimensions:\s+(\d+)x(\d+)",
                                                           geometry).groups()]
        first = picture(self.folder, "main")
        self.found["main"] = tree(main)
        self.later.append(lambda: self.check_left_over(first, self.found["main"], "main window"))
        if not self.whole_recording:
            return
        for _ in range(10):
            driver("keys", "ctrl+shift+r")
            bar = wait_until(lambda: tk_windows_named("bar"), 6)
            if bar:
                break
        else:
            raise AssertionError("Ctrl+Shift+R did not start a recording")
        time.sleep(3)
        self.found["bar"] = tree(tk_windows_named("bar")[0])
        picture(self.folder, "bar-recording")
        driver("keys", "ctrl+shift+r")
        # The main window shows again while the video is prepared.
        if driver("wait-shown", TITLE, "60", check=False).returncode:
            raise AssertionError("the main window did not come back after the stop")
        preparing = picture(self.folder, "main-preparing")
        if windows_titled(f"^{DIALOG}$"):
            self.fault("the video was ready before the preparing window was pictured")
        rows = tree(self.main_window())
        self.later.append(
            lambda: self.check_left_over(preparing, rows, "main window while preparing"))
        if driver("wait-shown", DIALOG, "300", check=False).returncode:
            raise AssertionError("no result dialog")
        opening = picture(self.folder, "result-opening")
        client = tree(self.main_window())[0][1:]
        dialog = windows_titled(f"^{DIALOG}$")[0]
        self.found["result"] = tree(dialog)
        time.sleep(1.5)
        settled = picture(self.folder, "result")
        self.later.append(lambda: self.found.update(
            {"result-unsettled": changed_share(opening, settled, client, dialog)}))

    def check_left_over(self, shot, rows, name):
        """Between its widgets the window shows its own background, and nothing that an earlier
        drawing left there (a text that has since become shorter)."""
        stray = left_over_pixels(shot, rows)
        if stray:
            self.fault(f"{name}: {stray} pixels between the widgets are not the background")


def left_over_pixels(shot, rows):
    """How many pixels of the window's client area that none of its widgets covers differ from
    the window's background."""
    screen = Screen(shot)
    x0, y0, w, h = rows[0][1:]
    children = [r[1:] for r in rows if r[0] == 1]
    want = bytes.fromhex(BACKGROUND[1:])
    stray = 0
    for y in range(max(y0, 0), min(y0 + h, screen.h)):
        spans = sorted((c[0], c[0] + c[2]) for c in children if c[1] <= y < c[1] + c[3])
        x = max(x0, 0)
        for start, end in spans + [(min(x0 + w, screen.w), None)]:
            for px in range(x, min(start, screen.w)):
                at = (y * screen.w + px) * 3
                if screen.rgb[at:at + 3] != want:
                    stray += 1
            x = max(x, end) if end is not None else x
    return stray


def changed_share(first, later, client, dialog):
    """The share of the main window's client area, outside the dialog, that differs between
    two pictures: one taken the moment the dialog showed, one once everything had settled."""
    a, b = Screen(first), Screen(later)
    covered = overlap(client, (dialog.x, dialog.y, dialog.w, dialog.h))
    x0, y0, w, h = client
    changed = 0
    for y in range(max(y0, 0), min(y0 + h, a.h)):
        for x in range(max(x0, 0), min(x0 + w, a.w)):
            if covered[0] <= x < covered[0] + covered[2] and covered[1] <= y < covered[1] + covered[3]:
                continue
            at = (y * a.w + x) * 3
            if a.rgb[at:at + 3] != b.rgb[at:at + 3]:
                changed += 1
    return changed / max(1, area(client) - area(covered))


def overlap(a, b):
    x0, y0 = max(a[0], b[0]), max(a[1], b[1])
    x1, y1 = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    return (x0, y0, max(0, x1 - x0), max(0, y1 - y0))


def area(box):
    return box[2] * box[3]


def run_scale(dpi, screen, name, whole_recording=True):
    """Runs one scale in a desktop of its own; what it found."""
    folder = os.path.join(SHOTS, name) if SHOTS else tempfile.mkdtemp(prefix="ravik-look.")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    work = tempfile.mkdtemp(prefix="ravik-look.")
    found = os.path.join(work, "found.json")
    try:
        program = slow_program_copy(work)
        status = subprocess.run(
            [DESKTOP_ENV, "--size", screen, "--", sys.executable, os.path.abspath(__file__),
             "--one-scale", str(dpi), program, folder, found,
             "1" if whole_recording else "0"]).returncode
        if status != 0 or not os.path.exists(found):
            raise AssertionError(f"{name}: the run failed ({status})")
        with open(found, encoding="utf-8") as f:
            return json.load(f)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if not SHOTS:
            shutil.rmtree(folder, ignore_errors=True)


def whole_faults(rows, screen, name):
    """Boxes that stick out of their parent (their parent clips them), or a window off the
    screen."""
    faults = []
    top = rows[0]
    if top[1] < 0 or top[2] < 0 or top[1] + top[3] > screen[0] or top[2] + top[4] > screen[1]:
        faults.append(f"{name}: the window {top[1:]} leaves the screen {screen}")
    parents = []
    for i, row in enumerate(rows):
        del parents[row[0]:]
        if parents:
            p = rows[parents[-1]]
            if (row[1] < p[1] or row[2] < p[2] or row[1] + row[3] > p[1] + p[3] or
                    row[2] + row[4] > p[2] + p[4]):
                faults.append(f"{name}: widget {i} {row[1:]} sticks out of {p[1:]}")
        parents.append(i)
    return faults


def scale_faults(base, scaled, scale, name, tolerance=0.05, window_height=True,
                 leaf_widths=True):
    """Boxes of `scaled` that are not `scale` times their box in `base`: size and place in the
    window, within the tolerance (and two pixels for the rounding of small ones); the window's
    own height only when `window_height`, and the widths of widgets without children (texts)
    only when `leaf_widths`."""
    if [r[0] for r in base] != [r[0] for r in scaled]:
        return [f"{name}: {len(scaled)} widgets where {len(base)} were expected"]
    faults = []
    for i, (a, b) in enumerate(zip(base, scaled)):
        # Sizes, and places counted from the window's client area.
        values_a = [a[1] - base[0][1], a[2] - base[0][2], a[3], a[4]]
        values_b = [b[1] - scaled[0][1], b[2] - scaled[0][2], b[3], b[4]]
        for what, va, vb in zip(("x", "y", "width", "height"), values_a, values_b):
            if i == 0 and what == "height" and not window_height:
                continue
            # A text's width follows the font renderer's whole-pixel glyph widths, which do
            # not grow quite linearly with the font: a widget without children (a text, a
            # drawn control) may differ twice as much in width.
            leaf = i + 1 == len(base) or base[i + 1][0] <= a[0]
            if what == "width" and leaf and not leaf_widths:
                continue
            slack = 2 * tolerance if what == "width" and leaf else tolerance
            if abs(vb - va * scale) > max(slack * scale * va, 2):
                faults.append(f"{name}: widget {i} {what} {va} → {vb} px, not ×{scale:.2f} "
                              f"(boxes {a[1:]} and {b[1:]})")
    return faults


def without_first_subtree(rows):
    """The tree without the first child of the window and its children (the newest widget:
    the recent list, whose rows a small screen may drop)."""
    end = 2
    while end < len(rows) and rows[end][0] > 1:
        end += 1
    return rows[:1] + rows[end:]


@unittest.skipUnless(PROGRAM_DIR and DRIVER, "RAVIK_WIN_PROGRAM and RAVIK_WIN_DRIVER name the program")
class WindowsAtEveryScale(unittest.TestCase):

    def test_96_and_144_dpi_and_a_small_screen(self):
        at = {96: run_scale(96, "1920x1080", "wine-96"), 144: run_scale(144, "1920x1080", "wine-144")}
        small = run_scale(144, "1280x720", "wine-144-small", whole_recording=False)
        faults = []
        for dpi, found in at.items():
            faults += [f"{dpi} dpi: {f}" for f in found["faults"]]
            for window in ("main", "bar", "result"):
                faults += whole_faults(found[window], found["screen"], f"{dpi} dpi {window}")
            # Wine shows a window black (or white where it grew) until its widgets have drawn
            # themselves: the main window must look the same the moment the dialog shows as a
            # little later.
            if found["result-unsettled"] > 0.005:
                faults.append(f"{dpi} dpi: {found['result-unsettled']:.0%} of the main window "
                              "not yet drawn as the result dialog shows")
        for window in ("main", "bar", "result"):
            # The result dialog's texts tell each recording's own length and size, which two
            # recordings on a busy machine need not share: their widths are no measure there.
            faults += scale_faults(at[96][window], at[144][window], 1.5, f"144 dpi {window}",
                                   leaf_widths=window != "result")
        # On the small screen at 144 dpi: the whole main window on the screen, its settings and
        # start button as at 96 dpi, at the scale the window was fitted to.
        faults += whole_faults(small["main"], small["screen"], "small screen main")
        fitted = small["main"][0][3] / at[96]["main"][0][3]
        if not 0.6 <= fitted < 1.5:
            faults.append(f"small screen: the main window at ×{fitted:.2f}")
        faults += scale_faults(without_first_subtree(at[96]["main"]),
                               without_first_subtree(small["main"]), fitted, "small screen main",
                               window_height=False)
        self.assertEqual(faults, [])


if __name__ == "__main__":
    if len(sys.argv) == 7 and sys.argv[1] == "--one-scale":
        result = OneScale(int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[6] == "1").run()
        with open(sys.argv[5], "w", encoding="utf-8") as out:
            json.dump(result, out)
        sys.exit(0)
    unittest.main(verbosity=2)
