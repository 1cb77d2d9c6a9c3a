#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

// One settings file per fuzzing process, in a folder of its own.
namespace fuzz {

// In memory where there is a tmpfs, so that the writer's fsync costs little.
inline const char* FilePath() {
  static const std::string path = [] {
    std::string folder = "/dev/shm/gorotta-fuzz-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
      folder = "/tmp/gorotta-fuzz-XXXXXX";
      if (mkdtemp(folder.data()) == nullptr) std::abort();
    }
    return folder + "/gorotta.ini";
  }();
  return path.c_str();
}

// Removes the file and its folder when the run ends.
// The path is made first, so that it outlives the clean-up.
inline const bool kCleanUp = FilePath() && std::atexit([] {
                                             const std::string path = FilePath();
                                             unlink(path.c_str());
                                             rmdir(path.substr(0, path.rfind('/')).c_str());
                                           }) == 0;

inline void PutFile(std::string_view bytes) {
  const int fd = open(FilePath(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::abort();
  }
  close(fd);
}

inline std::string File() {
  std::string out;
  const int fd = open(FilePath(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) out.append(chunk, n);
  close(fd);
  return out;
}

}  // namespace fuzz
