/*
 * Reads and changes single values in INI files through an installed FileStore. Lookups and updates
 * both load the text with LoadText and leave its interpretation to IniText. The functions taking a
 * path open a StoredFile and pass it to those taking a file, so SetFileStore has to come first:
 * without a store, lookups by path give the default and writes fail. An update loads, checks
 * permission, asks for the value, edits the text and replaces the file, stopping at the first step
 * that rules it out.
 */
#include "platform/profile.h"

#include <memory>
#include <string>
#include <utility>

namespace platform {
namespace {

// Borrowed and not deleted here: the store has to outlive its use through Files(), and a PosixFile
// keeps a reference to it as well.
FileStore* installed_store = nullptr;

// Reads the file as the profile functions see it: nullopt when it cannot be read at all.
std::optional<IniText> LoadText(StoredFile& file, StoreResult* loaded) {
  std::string bytes;
  *loaded = file.Load(kProfileRewriteLimit, &bytes);
  using Status = StoreResult::Status;
  // A missing file goes on as empty text, so a first write can build on it. A file that is too
  // large goes on with its first part, which serves lookups; a writer has to check `loaded`
  // itself.
  if (loaded->status != Status::kOk && loaded->status != Status::kMissing &&
      loaded->status != Status::kTooLarge) {
    return std::nullopt;
  }
  return IniText(std::move(bytes));
}

ProfileWrite OutcomeOf(const StoreResult& result) {
  switch (result.status) {
    case StoreResult::Status::kOk:
      return ProfileWrite::kWritten;
    case StoreResult::Status::kTooLarge:
      return ProfileWrite::kTooLarge;
    case StoreResult::Status::kReadOnly:
      return ProfileWrite::kReadOnly;
    case StoreResult::Status::kNotOwn:
      return ProfileWrite::kNotOwn;
    case StoreResult::Status::kMissing:
    case StoreResult::Status::kBusy:
    case StoreResult::Status::kFailed:
      break;
  }
  return ProfileWrite::kFailed;
}

}  // namespace

void SetFileStore(FileStore* store) {
  installed_store = store;
}

FileStore* Files() {
  return installed_store;
}

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                  char* buffer, uint32_t size, const char* path) {
  if (!section || !key) return CopyProfileString({}, buffer, size);
  std::optional<std::string> value;
  if (path && *path && Files()) value = ProfileValue(*Files()->Open(path), section, key);
  return CopyProfileString(value.value_or(defaultValue ? defaultValue : ""), buffer, size);
}

std::optional<std::string> ProfileValue(StoredFile& file, std::string_view section,
                                        std::string_view key) {
  StoreResult loaded;
  const std::optional<IniText> text = LoadText(file, &loaded);
  if (!text) return std::nullopt;
  const std::optional<std::string_view> value = text->Value(section, key);
  // Copied into a string because the view may refer to `text`, which ends with this call.
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

ProfileUpdate UpdatePrivateProfileString(std::string_view section, std::string_view key,
                                         StoredFile& file, const StoreResult& allowed,
                                         const ProfileDecision& decide) {
  if (!IniText::WritableNames(section, key)) return {ProfileWrite::kInvalid, {}};
  StoreResult loaded;
  const std::optional<IniText> text = LoadText(file, &loaded);
  // Never overwrite what could not be read.
  if (!text || loaded.status == StoreResult::Status::kTooLarge) {
    return {OutcomeOf(loaded), loaded.message};
  }
  // Checked after the load, so a file both too large and read-only is reported as kTooLarge.
  if (!allowed.ok()) return {OutcomeOf(allowed), allowed.message};

  // The load status has to tell the cases apart, since a missing file and an empty one both arrive
  // here as empty text.
  const std::optional<std::string> value =
      decide(loaded.status == StoreResult::Status::kMissing
                 ? std::nullopt
                 : std::optional<std::string_view>(text->Value(section, key).value_or("")));
  if (!value) return {ProfileWrite::kUnchanged, {}};
  std::string bytes;
  switch (text->WithValue(section, key, *value, &bytes, file.LineBreak())) {
    case IniText::Edit::kInvalid:
      return {ProfileWrite::kInvalid, {}};
    case IniText::Edit::kUnchanged:
      return {ProfileWrite::kUnchanged, {}};
    case IniText::Edit::kChanged:
      break;
  }
  // Has to be the same object that was loaded: PosixFile gives the new file the mode and group its
  // Load remembered.
  const StoreResult replaced = file.Replace(bytes);
  return {OutcomeOf(replaced), replaced.message};
}

ProfileWrite UpdatePrivateProfileString(std::string_view section, std::string_view key,
                                        const char* path, const ProfileDecision& decide) {
  if (!IniText::WritableNames(section, key) || !path || !*path) return ProfileWrite::kInvalid;
  if (!Files()) return ProfileWrite::kFailed;
  const std::unique_ptr<StoredFile> file = Files()->Open(path);
  return UpdatePrivateProfileString(section, key, *file, file->CanReplace(), decide).outcome;
}

bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* path) {
  if (!section || !key || !value) return false;
  // The explicit views select the overload below; plain pointers would match this function again
  // and recurse without end.
  return WritePrivateProfileStringA(std::string_view(section), std::string_view(key),
                                    std::string_view(value), path);
}

bool WritePrivateProfileStringA(std::string_view section, std::string_view key,
                                std::string_view value, const char* path) {
  const ProfileWrite result = UpdatePrivateProfileString(
      section, key, path, [value](std::optional<std::string_view>) { return std::string(value); });
  // The lambda always returns a value, so kUnchanged here can only mean that the file already held
  // it.
  return result == ProfileWrite::kWritten || result == ProfileWrite::kUnchanged;
}

}  // namespace platform
