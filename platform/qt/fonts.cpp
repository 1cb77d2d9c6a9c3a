#include "platform/qt/fonts.h"

#include <fontconfig/fontconfig.h>

#include <string>
#include <utility>

namespace platform::qt {

namespace {

constexpr char kJapaneseFace[] = "Noto Serif CJK JP";

// The faces the dialogs name, mapped to ones Debian ships with the same look and metrics.
constexpr std::pair<std::string_view, const char*> kDialogFaces[] = {
    {"ＭＳ Ｐ明朝", kJapaneseFace},
    {"ＭＳ 明朝", kJapaneseFace},
    {"ＭＳ Ｐゴシック", "Noto Sans CJK JP"},
    {"ＭＳ ゴシック", "Noto Sans CJK JP"},
    {"MS UI Gothic", "Noto Sans CJK JP"},
    {"Times New Roman", "Liberation Serif"},
    {"Arial", "Liberation Sans"},
    {"Courier New", "Liberation Mono"},
};

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string AcceptFamily(const char* family) {
  return "<pattern><patelt name=\"family\"><string>" + Escaped(family) +
         "</string></patelt></pattern>";
}

bool Installed(FcConfig* config, const char* family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, objects);
  const bool found = fonts != nullptr && fonts->nfont > 0;
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

bool Parse(FcConfig* config, const std::string& xml) {
  return FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()),
                                        FcFalse);
}

// An acceptfont pattern for every family the configuration's rules put in place of `generic`
// (the toolkit's default font is "Sans Serif"): the first installed one is the system's choice.
std::string AcceptSubstitutes(FcConfig* config, const char* generic) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(generic));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  std::string xml;
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    xml += AcceptFamily(reinterpret_cast<const char*>(family));
  }
  FcPatternDestroy(pattern);
  return xml;
}

}  // namespace

std::string DialogFace(std::string_view name, bool japanese) {
  for (const auto& [named, face] : kDialogFaces) {
    if (name == named) return face;
  }
  return japanese ? kJapaneseFace : std::string(name);
}

void OfferOnlyDialogFaces() {
  FcChar8* file = FcConfigFilename(nullptr);
  if (file == nullptr) return;
  FcConfig* own = FcConfigCreate();
  // The system's own rules (rendering, aliases, caches) first, then every face rejected but
  // those the dialogs draw with; faces are read from the caches only once both are in.
  bool usable =
      Parse(own, "<fontconfig><include ignore_missing=\"no\">" +
                     Escaped(reinterpret_cast<const char*>(file)) + "</include></fontconfig>");
  FcStrFree(file);
  if (usable) {
    std::string accept = AcceptSubstitutes(own, "sans-serif");
    for (const auto& [name, face] : kDialogFaces) accept += AcceptFamily(face);
    usable = Parse(own, "<fontconfig><selectfont><acceptfont>" + accept +
                            "</acceptfont><rejectfont><pattern/></rejectfont></selectfont>"
                            "</fontconfig>") &&
             FcConfigBuildFonts(own);
  }
  for (const auto& [name, face] : kDialogFaces) usable = usable && Installed(own, face);
  // Otherwise the toolkit loads the system's configuration as it always does. The current
  // configuration holds a reference of its own.
  if (usable) FcConfigSetCurrent(own);
  FcConfigDestroy(own);
}

}  // namespace platform::qt
