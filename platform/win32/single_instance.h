#pragma once

namespace platform::win32 {

// One game per login session: a named mutex that the running game owns for as long as it lives.
// The installer and the uninstaller look for the same name (data/windows/installer.nsi.in).
inline constexpr wchar_t kSingleInstanceName[] = L"Local\\Gorotta-running";

// True when this process is now the session's game; false when another one runs. A game that
// died leaves the mutex abandoned, and the next one takes it over.
bool ClaimSingleInstance();

}  // namespace platform::win32
