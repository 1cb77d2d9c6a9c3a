#include "rgn/frm_RGN_Picture.h"

#include "rgn/builtin_assets.h"

namespace rgn {

const platform::Picture& frm_RGN_Picture::pPicture(int index) {
  Load();
  return kBuiltinPictures[index];
}

frm_RGN_Picture& PictureForm() {
  static frm_RGN_Picture form;
  return form;
}

}  // namespace rgn
