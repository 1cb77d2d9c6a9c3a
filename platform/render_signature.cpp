/*
 * Collects version numbers, sizes and positions into next_ and compares that list with the
 * accepted one, so no pixels are read.
 */
#include "platform/render_signature.h"

#include "platform/forms.h"

namespace platform {

bool RenderSignature::Changed(const Form& form) {
  next_.clear();
  next_.push_back(form.surface().Version());
  next_.push_back(static_cast<uint64_t>(form.ClientWidthPx()) << 32 |
                  static_cast<uint32_t>(form.ClientHeightPx()));
  for (const auto& control : form.Controls()) {
    if (control->Kind() != ControlKind::PictureBox) continue;
    const auto& box = static_cast<const PictureBox&>(*control);
    // The low bit carries visibility: version 5 gives 11 when shown and 10 when hidden.
    next_.push_back(box.surface().Version() << 1 | (box.Visible() ? 1 : 0));
    next_.push_back(static_cast<uint64_t>(static_cast<uint32_t>(box.LeftPx())) << 32 |
                    static_cast<uint32_t>(box.TopPx()));
  }
  return !valid_ || next_ != current_;
}

}  // namespace platform
