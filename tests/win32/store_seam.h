#pragma once

#include <memory>
#include <string>

#include "platform/file_store.h"

// The Windows store as tests see it, for the tests that include no <windows.h>.
namespace win32_store_tests {

// The system's store, but seeing that Everyone may add files to `folder`.
std::unique_ptr<platform::FileStore> StoreWhereEveryoneMayAddFiles(const std::string& folder);

}  // namespace win32_store_tests
