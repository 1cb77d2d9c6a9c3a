#include "rgn/frm_RGN_Picture.h"

#include <string>

#include "platform/runtime.h"
#include "rgn/builtin_assets.h"

namespace rgn {

const platform::Picture& frm_RGN_Picture::pPicture(int index) {
  Load();
  // The image array has no element beyond the picture set.
  if (index < 0 || index >= kPictureCount) {
    platform::FatalError("Picture index " + std::to_string(index) + " is out of range.");
  }
  return kBuiltinPictures[index];
}

frm_RGN_Picture& PictureForm() {
  static frm_RGN_Picture form;
  return form;
}

}  // namespace rgn
