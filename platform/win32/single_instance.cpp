#include "platform/win32/single_instance.h"

#include <windows.h>

namespace platform::win32 {

bool ClaimSingleInstance() {
  // Held until the process ends: the kernel gives it up then, however the process ended.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, kSingleInstanceName);
  if (mutex == nullptr) return true;  // nothing to tell by: better a second game than none
  if (GetLastError() != ERROR_ALREADY_EXISTS) return true;
  // It exists, yet it may be free: an installer holds it open, or a game died owning it.
  switch (WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
      return true;
    default:
      CloseHandle(mutex);
      return false;
  }
}

}  // namespace platform::win32
