#pragma once

namespace platform::qt {

// Gives the process a fontconfig configuration that offers only the faces its dialogs draw
// with: the system's rules, fewer faces. Otherwise the first dialog makes the toolkit list every
// installed face, which costs a tenth of a second and tens of MB with a large CJK collection.
// Keeps the system's configuration when one of those faces is not installed. Call before the
// toolkit first lists the fonts: before its first dialog, message box or menu.
void OfferOnlyDialogFaces();

}  // namespace platform::qt
