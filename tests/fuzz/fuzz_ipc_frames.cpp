// i3's and sway's IPC framing over any bytes, arriving in chunks of any size: each read keeps
// to its budget, and the messages handed on are, framed again, exactly the stream's start.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/x11/parse/i3_ipc.h"

using platform::x11::IpcFrames;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  platform::x11::ReceiveBudget budget;
  budget.messages = 1 + data[0] % 16;
  budget.bytes = 16 * (1 + std::size_t{data[1]});
  budget.time = std::chrono::milliseconds(1 + data[2] % 8);
  const std::size_t chunk = 1 + data[2];
  const std::string_view stream(reinterpret_cast<const char*>(data) + 3, size - 3);

  IpcFrames frames;
  IpcFrames::Clock::time_point now{};
  // Each look at the clock is a millisecond later.
  const auto clock = [&now] { return now += std::chrono::milliseconds(1); };
  std::size_t offered = 0, read_now = 0;
  bool pause = false;  // every other read finds nothing yet
  const auto read = [&](char* into, std::size_t want) -> long {
    if (want == 0) std::abort();
    if ((pause = !pause)) return -1;
    const std::size_t n = std::min({want, chunk, stream.size() - offered});
    std::memcpy(into, stream.data() + offered, n);
    offered += n;
    read_now += n;
    return static_cast<long>(n);
  };
  std::string framed;
  int handed = 0;
  const auto on_message = [&](uint32_t type, std::string_view payload) {
    if (payload.size() > IpcFrames::kMaxMessage) std::abort();
    ++handed;
    const auto length = static_cast<uint32_t>(payload.size());
    framed += "i3-ipc";
    framed.append(reinterpret_cast<const char*>(&length), 4);
    framed.append(reinterpret_cast<const char*>(&type), 4);
    framed += payload;
    return true;
  };
  for (std::size_t call = 0; call < 4 * size + 16; ++call) {
    handed = 0;
    read_now = 0;
    const bool open = frames.Receive(read, on_message, budget, clock);
    if (handed > budget.messages || read_now > budget.bytes) std::abort();
    if (!open) break;
  }
  if (framed.size() > offered || stream.substr(0, framed.size()) != framed) std::abort();
  return 0;
}
