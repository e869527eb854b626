// What the recording aids ask of the desktop about their own windows: the rectangle of the
// whole virtual desktop, a window's native top-level handle, keeping a window out of screen
// captures, letting clicks fall through it and showing only what it draws.
//
// A window is named by its native handle: the integer that Tk's `winfo id` gives for it. Call
// these only after Tk's update_idletasks has run on a new window, so that it exists.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

using NativeHandle = std::uintptr_t;

// A rectangle in physical pixels of the virtual desktop.
struct ScreenRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const ScreenRect&) const = default;
};

// The rectangle that bounds every monitor; x and y are negative when a monitor lies left of
// or above the primary one.
ScreenRect virtual_screen();

// The native top-level window that holds the given window (on Windows its parent, the frame
// Tk wraps around a top-level; on X11 the ancestor that is a child of the root window), the
// window itself when it has no such parent, or 0 on any failure.
NativeHandle win_hwnd(NativeHandle window);

// Leaves the window out of every screen capture while it stays visible. Does nothing where
// the system cannot (X11, Windows before 10 version 2004); failures are swallowed.
void exclude_from_capture(NativeHandle window);

// Lets mouse input pass through the window to the windows below, and keeps it off the
// taskbar and from taking the focus. Failures are swallowed.
void click_through(NativeHandle window);

// Gives the window the keyboard focus. Tk's own forced focus does that on Windows but skips
// override-redirect windows on X11; this covers them. Failures are swallowed.
void take_focus(NativeHandle window);

// An oval outline as a Tk canvas draws it: bounding box corners and line width, in pixels of
// the window.
struct OvalOutline {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
  int width = 1;
};

// Where the system cannot show a window colour as transparent (X11), limits what the window
// shows to these outlines, the rest of it leaving the desktop visible; an empty list shows
// nothing; the window's background is then never painted by the system, so a part that
// becomes visible shows nothing but what the program draws. Where the transparent colour works
// (Windows) this does nothing. Failures are swallowed.
void show_only_outlines(NativeHandle window, const std::vector<OvalOutline>& outlines);

// Cuts the corners of a frameless top-level window of width × height pixels to circle
// quarters of `radius` pixels, the desktop showing through outside them. Failures are
// swallowed.
void round_corners(NativeHandle window, int width, int height, int radius);

}  // namespace platform
