#pragma once

#include <functional>
#include <string>
#include <string_view>

// Where the game's settings live, and what it says when a store cannot be made: the policy
// behind RGN_ReadIni and RGN_WriteIni, over the core's file store. Every read or store looks at
// the file beside the executable once and decides from that look alone.
namespace rgn::settings {

// The file beside the executable, named after it.
std::string BesidePath();
// The user's own settings file ($XDG_CONFIG_HOME/gorotta/gorotta.ini, else
// ~/.config/gorotta/gorotta.ini; %APPDATA%\Gorotta\gorotta.ini); empty when the system names no
// such folder.
std::string UserPath();

// Where the settings live: beside the executable whenever a store can go there (not an
// installed copy, and the folder is writable and holds no read-only settings file, or the file
// there is writable); otherwise the user's file. Until the user's file exists, a read-only file
// beside the executable is still what is read; another user's never is.
std::string PathToRead();
// The file a store goes to, its folder made; empty when that folder cannot be made.
std::string PathToStore();

// The value as RGN_ReadIni hands it on: at most 510 bytes, up to a NUL, without the spaces
// around it.
std::string_view AsRead(std::string_view value);

// The whole read, compare and write of a best value, under the settings file's lock so that no
// other running copy can come between: `value` is stored when `better` holds for the stored value
// (as RGN_ReadIni would read it). True when it was stored. A store that cannot be made (the lock
// stays taken, the file is too large, nothing can be written) is given up and said once on
// stderr.
bool StoreIf(std::string_view section, std::string_view key, std::string_view value,
             const std::function<bool(std::string_view stored)>& better);

// Forgets what was said, so each test starts afresh.
void ResetForTests();

}  // namespace rgn::settings
