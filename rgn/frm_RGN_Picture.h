#pragma once

#include "platform/forms.h"

namespace rgn {

// The hidden form that holds the picture set; loaded by the first access to a picture.
class frm_RGN_Picture : public platform::Form {
 public:
  frm_RGN_Picture() : Form("frm_RGN_Picture") {}
  const platform::Picture& pPicture(int index);
};

frm_RGN_Picture& PictureForm();

}  // namespace rgn
