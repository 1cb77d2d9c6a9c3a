#pragma once

#include <string>
#include <string_view>

namespace platform::qt {

// The installed face that stands for a face a dialog names: one with the same look and
// metrics, a Japanese one for a Japanese font; the name itself for a face we know nothing of.
std::string DialogFace(std::string_view name, bool japanese);

// Gives the process a fontconfig configuration that offers only the faces its dialogs draw
// with: the system's rules, fewer faces. Otherwise the first dialog makes the toolkit list every
// installed face, which costs a tenth of a second and tens of MB with a large CJK collection.
// Keeps the system's configuration when one of those faces is not installed. Call before the
// toolkit first lists the fonts: before its first dialog, message box or menu.
void OfferOnlyDialogFaces();

}  // namespace platform::qt
