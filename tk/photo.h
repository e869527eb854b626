// Tk photo images filled from pixels the program drew itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tk/interp.h"
#include "tk/pixels.h"

namespace tq_ravik::tk {

// A Tk photo image holding a copy of some pixels; the image is deleted with the object.
// Its name() goes into -image options and canvas image items.
class Photo {
 public:
  Photo(Interp& interp, const Pixels& pixels);
  ~Photo();
  Photo(const Photo&) = delete;
  Photo& operator=(const Photo&) = delete;

  const std::string& name() const { return name_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  std::weak_ptr<InterpState> state_;
  std::string name_;
  int width_ = 0;
  int height_ = 0;
};

// The pixels of a Tk photo image, read back (tests and screenshots of single widgets).
Pixels read_photo(Interp& interp, const std::string& name);

}  // namespace tq_ravik::tk
