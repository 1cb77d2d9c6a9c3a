/*
 * Splits the path behind Linux's /proc/self/exe link into the running program's directory and its
 * file name without the last extension.
 */
#include "platform/posix/executable.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace platform::posix {

std::optional<AppInfo> RunningExecutable() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path silently, so a full buffer may hold only part of it.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  const std::string path(buffer.data(), static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  // A deleted or replaced executable reads as "path (deleted)".
  if (path.front() != '/' || path.ends_with(" (deleted)")) return std::nullopt;
  const std::string name = path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // "/opt/app/tool.bin" gives "/opt/app" and "tool"; "/tool" keeps "/" as its directory, not an
  // empty text.
  return AppInfo{slash == 0 ? "/" : path.substr(0, slash),
                 dot == std::string::npos ? name : name.substr(0, dot)};
}

}  // namespace platform::posix
