#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/file_store.h"

// What the Windows settings store decides from an object's owner and access list, apart from
// asking the system, so that each case can be shown where the system gives every file to the
// user (Wine). Handles and SIDs are void* (HANDLE, PSID), so that this header needs no
// <windows.h>.
namespace platform::win32 {

// A self-relative security descriptor with the owner and the access list; empty when they
// could not be read.
using Security = std::vector<std::byte>;

// The user this process runs as; null when the system does not say.
void* CurrentUser();

// The owner and access list of an open file, folder or link (the link itself).
Security QuerySecurity(void* object);

enum class Trust {
  kTrusted,
  kOtherOwner,      // neither the user's nor Administrators', SYSTEM's or TrustedInstaller's
  kOthersMayWrite,  // a folder where Everyone, Users or Authenticated Users may add files
  kUnknown,         // the security could not be read
};

// Whether the store may go through (a folder or link) or write (a file) an object with this
// security, for the user `user`.
Trust Judge(const Security& security, bool folder, void* user);

// The system's store, asking `query` for the security of what it goes through.
std::unique_ptr<FileStore> MakeWin32FileStore(std::function<Security(void*)> query = QuerySecurity);

}  // namespace platform::win32
