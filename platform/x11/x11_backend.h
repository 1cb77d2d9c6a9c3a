#pragma once

#include <memory>

#include "platform/backend.h"

namespace platform::x11 {

inline constexpr int kNoDisplayStatus = 2;
inline constexpr int kAlreadyRunningStatus = 3;

// The Linux desktop: the figures and the keys on plain X, one poll over the X connections, the
// IPC sockets and the next timer's deadline; the dialogs from a library of their own, loaded at
// the first one. While it lives it is the current backend.
class X11Backend final : public Backend {
 public:
  // Opens the X display (-display's, else $DISPLAY) for a command line that the game's reader
  // has accepted with the toolkit's options, which go to the toolkit at the first dialog. When
  // there is no display to open, or another game runs on it, prints one line on stderr and
  // returns null with the exit status in `status` (kNoDisplayStatus, kAlreadyRunningStatus).
  static std::unique_ptr<X11Backend> Create(int& argc, char** argv, const GameTraits& game,
                                            int& status);
  ~X11Backend() override;

  void FormLoaded(Form& form) override;
  void FormUnloaded(Form& form) override;
  void FormChanged(Form& form, uint32_t changes) override;
  void ArmTimer(Timer& timer, int interval_ms) override;
  void DisarmTimer(Timer& timer) override;
  void DoEvents() override;
  void Sleep(int ms) override;
  MsgBoxResult ShowMessageBox(std::string_view text, std::string_view caption,
                              MsgBoxStyle style) override;
  MenuItem* PopupMenu(MenuItem& menu) override;
  void RunModal(Form& form) override;
  void RunEventLoop() override;
  [[noreturn]] void EndProcess(int status) override;
  KeySource& Keys() override;

 private:
  struct State;
  explicit X11Backend(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
  Backend* previous_ = nullptr;
};

}  // namespace platform::x11
