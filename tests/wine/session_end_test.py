#!/usr/bin/env python3
"""The Windows session ending (log-off, shut-down) under the unpacked program, under Wine.

`wineboot --end-session` is Wine's log-off: it sends WM_QUERYENDSESSION and then WM_ENDSESSION
to every top-level window of each process, waits for their answers (showing its own "end task"
box after 5 s, which nobody answers here), and ends a process that is still there afterwards.
A recording that runs then must become its video before the program goes; with nothing to lose
the program goes at once.

Runs after tests/wine/zip_e2e_test.py, with the same environment (scripts/test-windows): the
session's end reaches every Wine program of the desktop, so it comes last.
"""
import os
import re
import subprocess
import time
import unittest

from zip_e2e_test import WINE_RUN, ProgramRun, ffmpeg_processes, probe, wait_until, win_path


def end_session():
    """Starts Wine's log-off on the test's Wine prefix; the process, and when it began."""
    return subprocess.Popen([WINE_RUN, "--exec", "wineboot", "--end-session"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), time.time()


def wineboot_runs():
    """Whether Wine's wineboot.exe runs: the log-off is under way from its start (starting
    Wine's loader for it takes a while of its own, longer on a busy machine)."""
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                program = f.read().split(b"\0")[0].decode("utf-8", "replace")
        except (OSError, ValueError):
            continue
        if re.split(r"[/\\]", program)[-1].lower() == "wineboot.exe":
            return True
    return False


class SessionEnd(ProgramRun):

    def finish_log_off(self, wineboot, timeout_s):
        """The log-off's status, once it is over (it waits for the program's answer)."""
        self.helpers.append(wineboot)
        try:
            return wineboot.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            self.fail(f"the log-off still waits after {timeout_s} s")

    def test_log_off_while_recording_waits_for_the_video(self):
        self.configure(countdown=False, sys_audio=False)
        self.start()
        self.toggle_until_main_hides()
        capture, first_at = self.wait_for_capture()
        time.sleep(max(0.0, first_at + 6 - time.time()))
        wineboot, log_off_at = end_session()
        began_at = wait_until(lambda: wineboot_runs() and time.time(), 60, 0.01)
        self.assertTrue(began_at, "wineboot did not start")
        self.assertTrue(wait_until(lambda: capture not in ffmpeg_processes(), 120, 0.02),
                        "the log-off stops the capture")
        stopped_at = time.time()
        self.assertTrue(wait_until(lambda: self.program.poll() is not None, 300),
                        "the program ends once its video is written")
        self.assertEqual(self.finish_log_off(wineboot, 300), 0, "the program let the session end")

        files = self.videos_made()
        self.assertEqual(len(files), 1, "the recording became its video")
        media = probe(files[0])
        recorded = stopped_at - first_at
        print(f"\nlog-off {log_off_at - first_at:.2f} s into the recording (wineboot running "
              f"{began_at - log_off_at:.2f} s later); the capture ended "
              f"{stopped_at - began_at:.2f} s after that; video {media['duration']:.2f} s of "
              f"{recorded:.2f} s recorded", flush=True)
        # The session listener answers the window thread's sends while it waits for the video,
        # so the window thread stops the recording at once: a listener that does not holds it
        # for a send's time-out (2 s under Wine) per window of its thread, and the capture ran
        # on 4.7-5.7 s. Counted from wineboot's start, its own start-up and ffmpeg's end
        # included.
        self.assertLess(stopped_at - began_at, 2.0, "the stop came late")
        self.assertEqual(media["codecs"], ["h264"])
        # The test sees the capture end up to 50 ms late; the rest as in the recordings with
        # the shortcuts.
        self.assertLess(abs(media["duration"] - recorded), 1.5)
        self.assertEqual(self.leftovers(), [])
        self.assertEqual(self.stored_config()["recent"][0], win_path(files[0]))
        self.assertEqual(ffmpeg_processes(), [])

    def test_log_off_without_recording_ends_the_program(self):
        self.configure(countdown=False, sys_audio=False)
        self.start()
        wineboot, log_off_at = end_session()
        self.assertEqual(self.finish_log_off(wineboot, 120), 0)
        self.assertTrue(wait_until(lambda: self.program.poll() is not None, 30),
                        "the program is gone with the session")
        print(f"\nlog-off without a recording: over in {time.time() - log_off_at:.2f} s",
              flush=True)
        self.assertEqual(os.listdir(self.videos), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
