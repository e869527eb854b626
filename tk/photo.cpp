/*
 * Copies pixel buffers into Tk photo images and back. Photo creates and fills its image in the
 * constructor, and deletes it through a weak interpreter handle, so it may outlive the Interp.
 * read_photo goes the other way for an image of any name and returns tightly packed rows of four
 * bytes per pixel.
 */
#include "tk/photo.h"

#include <tcl.h>
#include <tk.h>

#include <cstring>

namespace tq_ravik::tk {

Photo::Photo(Interp& interp, const Pixels& pixels)
    : state_(interp.state()),
      name_(interp.new_name("photo")),
      width_(pixels.width),
      height_(pixels.height) {
  // Tk will read height rows of width * 4 bytes from the buffer, so 3 by 2 pixels need exactly 24
  // bytes. Checking before the image is created leaves nothing to clean up.
  if (pixels.rgba.size() != static_cast<size_t>(pixels.width) * pixels.height * 4)
    throw std::invalid_argument("pixel buffer does not match its size");
  interp.call("image", "create", "photo", name_, "-width", width_, "-height", height_);
  Tk_PhotoHandle handle = Tk_FindPhoto(interp.raw(), name_.c_str());
  if (!handle) throw TclError("photo image " + name_ + " vanished");
  // An empty image still exists under its name; there is just nothing to copy.
  if (width_ == 0 || height_ == 0) return;
  Tk_PhotoImageBlock block{};
  block.pixelPtr = const_cast<unsigned char*>(pixels.rgba.data());
  block.width = width_;
  block.height = height_;
  block.pitch = width_ * 4;
  block.pixelSize = 4;
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  block.offset[3] = 3;
  // COMPOSITE_SET replaces the stored pixels, alpha included, instead of blending over them.
  if (Tk_PhotoPutBlock(interp.raw(), handle, &block, 0, 0, width_, height_,
                       TK_PHOTO_COMPOSITE_SET) != TCL_OK)
    throw TclError(Tcl_GetStringResult(interp.raw()));
}

Photo::~Photo() {
  if (Tcl_Interp* interp = live_interp(state_)) {
    try {
      call_raw(interp, {"image", "delete", name_});
    } catch (const TclError&) {
      // Already deleted by someone else: nothing left to free.
    }
  }
}

Pixels read_photo(Interp& interp, const std::string& name) {
  interp.check_thread();
  Tk_PhotoHandle handle = Tk_FindPhoto(interp.raw(), name.c_str());
  if (!handle) throw TclError("no photo image named " + name);
  Tk_PhotoImageBlock block{};
  Tk_PhotoGetImage(handle, &block);
  Pixels out;
  out.width = block.width;
  out.height = block.height;
  out.rgba.resize(static_cast<size_t>(block.width) * block.height * 4);
  for (int y = 0; y < block.height; ++y) {
    for (int x = 0; x < block.width; ++x) {
      // Tk decides the row pitch, pixel size and channel order of its block, so the source uses
      // those while the target is packed. With width 3, pitch 16 and pixel size 4, pixel x=2, y=1
      // is read at byte 24 and written at byte 20.
      const unsigned char* src = block.pixelPtr + y * block.pitch + x * block.pixelSize;
      std::uint8_t* dst = out.rgba.data() + (static_cast<size_t>(y) * block.width + x) * 4;
      for (int c = 0; c < 4; ++c) dst[c] = src[block.offset[c]];
    }
  }
  return out;
}

}  // namespace tq_ravik::tk
