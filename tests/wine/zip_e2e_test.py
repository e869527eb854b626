#!/usr/bin/env python3
"""The Windows program as a user gets it, unpacked from its zip, recording under Wine.

Runs inside the virtual desktop (scripts/desktop-env), started by scripts/test-windows with:
  RAVIK_WIN_PROGRAM  the unpacked program folder (tq_ravik.exe, ffmpeg/ffmpeg.exe, ...)
  RAVIK_WIN_DRIVER   win_driver.exe: keys and pointer through SendInput (the only input that
                     reaches RegisterHotKey under Wine), windows and clipboard as Windows sees
                     them
  RAVIK_WIN_SHOTS    a folder for screenshots to look at afterwards (optional)
The videos are judged on the Linux side with ffprobe and ffmpeg.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")
PROGRAM_DIR = os.environ.get("RAVIK_WIN_PROGRAM", "")
DRIVER = os.environ.get("RAVIK_WIN_DRIVER", "")
SHOTS = os.environ.get("RAVIK_WIN_SHOTS", "")
TITLE = "Tarvelo Ravik yazısı"


def win_path(unix_path):
    """A Linux path as Wine's drive Z: shows it."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def wait_until(condition, timeout_s, step_s=0.2):
    deadline = time.monotonic() + timeout_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return value
        time.sleep(step_s)


class DriverResult:
    def __init__(self, returncode, stdout):
        self.returncode, self.stdout = returncode, stdout


def driver(*args, check=True):
    # The output goes through a file, not a pipe: Wine processes that a call happens to start
    # (the wineserver, services.exe, ...) inherit its output and outlive it, so reading a pipe
    # to its end would wait for them.
    with tempfile.TemporaryFile() as out:
        returncode = subprocess.run([WINE_RUN, DRIVER, *args], stdout=out,
                                    stderr=subprocess.DEVNULL, timeout=120).returncode
        out.seek(0)
        text = out.read().decode("utf-8", "replace").replace("\r\n", "\n")
    if check and returncode != 0:
        raise AssertionError(f"win_driver {' '.join(args)}: status {returncode}")
    return DriverResult(returncode, text)


class Window:
    def __init__(self, line):
        handle, visible, box, self.cls, self.title = line.split("\t", 4)
        self.handle = handle
        self.visible = visible == "1"
        self.x, self.y, self.w, self.h, self.client_w, self.client_h = (
            int(v) for v in box.split())

    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2


def windows():
    """The top-level windows that are on the screen."""
    lines = driver("windows").stdout.splitlines()
    return [w for w in (Window(line) for line in lines if line.count("\t") >= 4) if w.visible]


def windows_titled(pattern):
    return [w for w in windows() if re.search(pattern, w.title)]


def tk_windows_named(name):
    """The program's own windows without a title of their own: Tk on Windows titles a toplevel
    with its widget name, which carries a number ("bar130", "countdown126")."""
    return [w for w in windows() if w.cls == "TkTopLevel" and re.fullmatch(rf"{name}\d*", w.title)]


def ffmpeg_processes():
    """Linux process ids of the ffmpeg.exe processes Wine runs from this program's folder (the
    program's path first in their command line): other programs on the machine, another
    checkout's tests among them, may run ffmpeg.exe of their own meanwhile."""
    pids = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                program = f.read().split(b"\0")[0].decode("utf-8", "replace")
        except (OSError, ValueError):
            continue
        if re.split(r"[/\\]", program)[-1].lower() == "ffmpeg.exe" and from_program_dir(program):
            pids.append(int(entry))
    return sorted(pids)


def from_program_dir(program):
    """Whether a process's program path lies in PROGRAM_DIR: Wine shows it as the Windows
    path of the Linux folder (Z:\\work\\...), a Linux path, or a path of its drive C:."""
    folder = os.path.realpath(PROGRAM_DIR).lower().rstrip("/") + "/"
    path = program.replace("\\", "/").lower()
    if re.match(r"[a-z]:/", path):
        drive, path = path[0], path[2:]
        if drive != "z":
            return True  # a path inside the prefix: no other checkout's program lies there
    return path.startswith(folder)


def probe(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries",
         "stream=codec_type,codec_name,width,height,nb_frames:format=duration", "-of", "json", path],
        capture_output=True, text=True, check=True).stdout
    info = json.loads(out)
    streams = info.get("streams", [])
    video = [s for s in streams if s["codec_type"] == "video"]
    return {
        "codecs": [s["codec_name"] for s in streams],
        "size": (video[0]["width"], video[0]["height"]) if video else None,
        "frames": int(video[0].get("nb_frames", 0)) if video else 0,
        "duration": float(info["format"]["duration"]),
    }


def mean_colour(path, at_s, x, y, w, h):
    """The mean red, green and blue of a rectangle of the video's frame nearest at_s."""
    raw = subprocess.run(
        ["ffmpeg", "-v", "error", "-ss", str(at_s), "-i", path, "-frames:v", "1", "-vf",
         f"crop={w}:{h}:{x}:{y}", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
        capture_output=True, check=True).stdout
    n = len(raw) // 3
    return [sum(raw[i::3]) // max(n, 1) for i in range(3)]


class Screen:
    """The whole X screen, or a picture of it taken earlier, as RGB bytes, for finding a
    colour."""

    def __init__(self, picture=None):
        if picture:
            self.w, self.h = (int(v) for v in subprocess.run(
                ["identify", "-format", "%w %h", picture], capture_output=True, text=True,
                check=True).stdout.split())
            self.rgb = subprocess.run(["convert", picture, "-depth", "8", "rgb:-"],
                                      capture_output=True, check=True).stdout
            return
        geometry = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
        self.w, self.h = (int(v) for v in re.search(r"dimensions:\s+(\d+)x(\d+)", geometry).groups())
        self.rgb = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                                  capture_output=True, check=True).stdout

    def find(self, colour, box):
        """The centre of the pixels of exactly that colour ("#rrggbb") inside box, and their count."""
        want = bytes.fromhex(colour[1:])
        x0, y0, w, h = box
        xs = ys = count = 0
        for y in range(max(y0, 0), min(y0 + h, self.h)):
            row = self.rgb[(y * self.w + max(x0, 0)) * 3:(y * self.w + min(x0 + w, self.w)) * 3]
            at = row.find(want)
            while at >= 0:
                if at % 3 == 0:
                    xs += max(x0, 0) + at // 3
                    ys += y
                    count += 1
                at = row.find(want, at + 1)
        return (xs // count, ys // count, count) if count else (0, 0, 0)


def shot(name):
    if SHOTS:
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, f"wine-{name}.png")])


class ProgramRun(unittest.TestCase):
    """One run of the unpacked program with a configuration and an output folder of its own."""

    @classmethod
    def setUpClass(cls):
        if not (PROGRAM_DIR and DRIVER):
            raise unittest.SkipTest("RAVIK_WIN_PROGRAM and RAVIK_WIN_DRIVER name the program")
        # The program reads its settings from %APPDATA%\Tarvelo\ravik.json inside the prefix.
        appdata = subprocess.run([WINE_RUN, "cmd", "/c", "echo", "%APPDATA%"], capture_output=True,
                                 text=True).stdout.strip()
        cls.config_dir = os.path.join(
            subprocess.run([WINE_RUN, "--exec", "winepath", "-u", appdata], capture_output=True,
                           text=True).stdout.strip(), "Tarvelo")
        os.makedirs(cls.config_dir, exist_ok=True)
        # A Wine process kept running keeps the wineserver up between the driver's calls.
        cls.keeper = subprocess.Popen([WINE_RUN, DRIVER, "sleep"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls.keeper.kill()
        cls.keeper.wait()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="ravik-wine-e2e.")
        self.videos = os.path.join(self.dir, "videolar")
        os.makedirs(self.videos)
        # The browser hand-off reaches this stand-in instead of a real browser.
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)
        self.opened = os.path.join(self.dir, "opened.txt")
        opener = os.path.join(self.bin, "xdg-open")
        with open(opener, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '{self.opened}'\n")
        os.chmod(opener, 0o755)
        self.program = None
        self.helpers = []
        self.main = None

    def tearDown(self):
        for process in [self.program, *self.helpers]:
            if process and process.poll() is None:
                process.kill()
                process.wait()
        for pid in ffmpeg_processes():
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(self.dir, ignore_errors=True)

    def configure(self, **changes):
        config = {"out_dir": win_path(self.videos), **changes}
        with open(os.path.join(self.config_dir, "ravik.json"), "w", encoding="utf-8") as f:
            json.dump(config, f, ensure_ascii=False)

    def stored_config(self):
        with open(os.path.join(self.config_dir, "ravik.json"), encoding="utf-8") as f:
            return json.load(f)

    def start(self):
        env = dict(os.environ, PATH=self.bin + ":" + os.environ["PATH"])
        self.program = subprocess.Popen([WINE_RUN, os.path.join(PROGRAM_DIR, "tq_ravik.exe")],
                                        env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        main = wait_until(lambda: [w for w in windows_titled(f"^{TITLE}$") if w.h >= 300], 180)
        self.assertTrue(main, "the main window did not open")
        self.main = main[0]

    def main_visible(self):
        return any(w.handle == self.main.handle for w in windows())

    def toggle_until_main_hides(self):
        """Ctrl+Shift+R as the first start: the program takes the shortcut on its own thread,
        so a press may come before it listens; pressed again until the main window hides."""
        for _ in range(10):
            driver("keys", "ctrl+shift+r")
            if wait_until(lambda: not self.main_visible(), 4):
                return
        self.fail("Ctrl+Shift+R did not start a recording")

    def wait_for_capture(self, not_these=()):
        found = wait_until(lambda: [p for p in ffmpeg_processes() if p not in not_these], 60, 0.05)
        self.assertTrue(found, "no ffmpeg.exe capture started")
        return found[0], time.time()

    def keys(self, combo):
        """Presses the keys; the moment they went out, in Unix seconds."""
        return float(driver("keys", combo).stdout.split()[-1])

    def stop_and_wait_for_result(self):
        stopped = self.keys("ctrl+shift+r")
        dialog = wait_until(lambda: windows_titled("^Video hazırdır$"), 300)
        self.assertTrue(dialog, "no result dialog")
        return dialog[0], stopped

    def videos_made(self):
        return sorted(os.path.join(self.videos, n) for n in os.listdir(self.videos)
                      if n.endswith(".mp4") and not n.endswith("_kicik.mp4"))

    def leftovers(self):
        return [n for n in os.listdir(self.videos) if n.startswith(".yazilir_")]

    def show_target(self, title, x, y, w, h, colour):
        target = subprocess.Popen([WINE_RUN, DRIVER, "show-window", title, str(x), str(y), str(w),
                                   str(h), colour], stdout=subprocess.DEVNULL)
        self.helpers.append(target)
        self.assertTrue(wait_until(lambda: windows_titled(f"^{re.escape(title)}$"), 60),
                        f"the window {title} did not open")
        return target



class WindowsProgram(ProgramRun):
    """Recordings as a user makes them: the shortcuts, the area picker, a window by its title,
    the result dialog's hand-offs."""

    def test_screen_with_microphone_pause_and_resume(self):
        self.show_target("Bilinən pəncərə", 200, 150, 400, 300, "2050a0")
        target = windows_titled("^Bilinən pəncərə$")[0]
        self.configure(mic=True, sys_audio=False)
        self.start()
        self.toggle_until_main_hides()
        self.assertTrue(wait_until(lambda: tk_windows_named("countdown"), 10), "no countdown")
        shot("countdown")
        first, first_at = self.wait_for_capture()
        self.assertTrue(wait_until(lambda: tk_windows_named("bar"), 30), "no control bar")
        time.sleep(3)
        shot("recording")
        paused_at = self.keys("ctrl+shift+p")
        self.assertTrue(wait_until(lambda: not ffmpeg_processes(), 60), "pause ends the capture")
        time.sleep(1.5)
        driver("keys", "ctrl+shift+p")
        _, second_at = self.wait_for_capture()
        time.sleep(2.5)
        dialog, stopped_at = self.stop_and_wait_for_result()
        shot("result")
        recorded = (paused_at - first_at) + (stopped_at - second_at)

        files = self.videos_made()
        self.assertEqual(len(files), 1)
        media = probe(files[0])
        print(f"\nscreen mode: recorded {recorded:.2f} s in two segments, video "
              f"{media['duration']:.2f} s, {media['frames'] / media['duration']:.1f} frames/s",
              flush=True)
        self.assertEqual(media["codecs"], ["h264", "aac"])
        self.assertEqual(media["size"], (1280, 720))
        # The program counts each segment from its first frame, the test from the appearance of
        # its ffmpeg.exe, both up to the moment the key went out (ffmpeg writes its file in
        # blocks, so the file shows no first frame).
        self.assertLess(abs(media["duration"] - recorded), 1.5)
        # The known window is in the picture, in its own colour.
        inside = (target.x + 100, target.y + 100, 100, 100)
        colour = mean_colour(files[0], media["duration"] / 2, *inside)
        self.assertTrue(all(abs(c - e) < 30 for c, e in zip(colour, (0x20, 0x50, 0xa0))), colour)
        self.assertEqual(self.stored_config()["recent"][0], win_path(files[0]))
        self.assertEqual(self.leftovers(), [])

    def test_region_through_the_area_picker(self):
        self.configure(area="region", countdown=False, sys_audio=False)
        self.start()
        self.toggle_until_main_hides()
        self.assertTrue(wait_until(lambda: tk_windows_named("picker"), 30), "no area picker")
        shot("picker")
        driver("drag", "300", "200", "601", "401")  # 301 × 201 pixels
        self.wait_for_capture()
        self.assertTrue(wait_until(lambda: tk_windows_named("bar"), 30), "no control bar")
        time.sleep(2)
        self.stop_and_wait_for_result()
        files = self.videos_made()
        self.assertEqual(len(files), 1)
        media = probe(files[0])
        self.assertEqual(media["size"], (300, 200))
        self.assertEqual(media["codecs"], ["h264"])

    def test_window_by_title_then_closed_window_gives_the_error_box(self):
        title = "Sınaq pəncərəsi — ğüşöçə"
        target_process = self.show_target(title, 700, 300, 400, 300, "a02050")
        self.configure(area="window", window=title, countdown=False, sys_audio=False, mic=True)
        self.start()
        self.toggle_until_main_hides()
        self.wait_for_capture()
        self.assertTrue(wait_until(lambda: tk_windows_named("bar"), 30), "no control bar")
        time.sleep(2)
        shot("window-mode")
        self.stop_and_wait_for_result()
        files = self.videos_made()
        self.assertEqual(len(files), 1)
        media = probe(files[0])
        # gdigrab records the window's client area; an odd size is padded to even.
        target = windows_titled(f"^{re.escape(title)}$")[0]
        self.assertEqual(media["size"], ((target.client_w + 1) // 2 * 2,
                                         (target.client_h + 1) // 2 * 2))
        # Halfway through: under load the capture's first frame can come a second or more after
        # its start, so a short video may not reach a fixed moment.
        red = mean_colour(files[0], media["duration"] / 2, media["size"][0] // 2,
                          media["size"][1] // 2, 50, 50)[0]
        self.assertGreater(red, 0x80, "the window's red in the picture")

        target_process.kill()
        target_process.wait()
        self.assertTrue(wait_until(lambda: not windows_titled(f"^{re.escape(title)}$"), 30))
        # The result dialog is still open; the shortcut starts the next recording from it.
        driver("keys", "ctrl+shift+r")
        box = wait_until(lambda: [w for w in windows_titled(f"^{TITLE}$") if w.h < 300], 60)
        self.assertTrue(box, "no error box")
        shot("window-closed")
        texts = driver("box-texts", box[0].handle).stdout
        self.assertIn("Pəncərə tapılmadı — bağlanıb və ya adı dəyişib. Siyahını yeniləyin.", texts)
        driver("activate", box[0].handle)
        driver("keys", "return")
        self.assertTrue(wait_until(lambda: not windows_titled(f"^{TITLE}$") or
                                   all(w.h >= 300 for w in windows_titled(f"^{TITLE}$")), 30))
        self.assertEqual(ffmpeg_processes(), [])
        self.assertEqual(self.leftovers(), [], "a failed start leaves no temporary folder")
        self.assertEqual(len(self.videos_made()), 1)

    def test_copy_and_whatsapp_copy(self):
        self.configure(countdown=False, sys_audio=False, mic=True)
        self.start()
        self.toggle_until_main_hides()
        self.wait_for_capture()
        time.sleep(2)
        dialog, _ = self.stop_and_wait_for_result()
        video = self.videos_made()[0]
        driver("click", "2", "2")  # the pointer off the buttons: no hover colours
        box = (dialog.x, dialog.y, dialog.w, dialog.h)

        def buttons():
            screen = Screen()
            found = screen.find("#15803d", box), screen.find("#3b1414", box)
            return found if all(count > 100 for _, _, count in found) else None

        found = wait_until(buttons, 20)
        self.assertTrue(found, "the open and delete buttons' colours")
        open_button, delete_button = found
        row_y = (open_button[1] + delete_button[1]) // 2  # WhatsApp and Kopyala lie between
        # "Sil" spans both columns: its middle lies halfway between the columns' middles.
        copy_x = 2 * delete_button[0] - open_button[0]

        driver("click", str(copy_x), str(row_y))  # "Kopyala"
        files = wait_until(lambda: driver("clipboard-files", check=False).stdout.splitlines(), 20)
        self.assertEqual(files, [win_path(video)])
        shot("copied")

        driver("click", str(open_button[0]), str(row_y))  # "WhatsApp üçün"
        small = video[:-len(".mp4")] + "_kicik.mp4"
        # Wine hands the chat's web address to its own browser launcher, which does not reach a
        # stand-in on PATH: the small copy and the clipboard show the button did its work.
        self.assertTrue(wait_until(lambda: driver("clipboard-files", check=False).stdout
                                   .splitlines() == [win_path(small)], 120),
                        "the small copy on the clipboard")
        shot("whatsapp")
        media = probe(small)
        self.assertEqual(media["codecs"], ["h264", "aac"])
        self.assertEqual(media["size"], (1280, 720))
        self.assertAlmostEqual(media["duration"], probe(video)["duration"], delta=0.3)

    def test_computer_sound_gives_the_warning_line(self):
        self.configure(countdown=False, sys_audio=True, mic=False)
        self.start()
        self.toggle_until_main_hides()
        self.wait_for_capture()
        time.sleep(2)
        dialog, _ = self.stop_and_wait_for_result()
        shot("computer-sound")
        files = self.videos_made()
        self.assertEqual(len(files), 1)
        # Wine has no loopback capture: the video comes without sound, the dialog says why.
        self.assertEqual(probe(files[0])["codecs"], ["h264"])
        driver("click", "2", "2")
        amber = wait_until(lambda: Screen().find("#f59e0b", (dialog.x, dialog.y, dialog.w,
                                                              dialog.h))[2], 20)
        self.assertGreater(amber, 20, "the warning line in amber")

    def test_killed_program_takes_its_capture_with_it(self):
        self.configure(countdown=False, sys_audio=False)
        self.start()
        self.toggle_until_main_hides()
        self.wait_for_capture()
        time.sleep(1)
        self.program.send_signal(signal.SIGKILL)
        self.program.wait()
        self.assertTrue(wait_until(lambda: not ffmpeg_processes(), 30),
                        "ffmpeg.exe records on after the program was killed")


if __name__ == "__main__":
    unittest.main(verbosity=2)
