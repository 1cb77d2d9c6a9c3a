#pragma once

#include <memory>

#include "platform/backend.h"

namespace platform::win32 {

// The Windows desktop on the Win32 API alone. While it lives it is the current backend.
class Win32Backend final : public Backend {
 public:
  // Null when the process cannot make its windows (then nothing has been shown).
  static std::unique_ptr<Win32Backend> Create(const GameTraits& game);
  ~Win32Backend() override;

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
  explicit Win32Backend(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
  Backend* previous_ = nullptr;
};

}  // namespace platform::win32
