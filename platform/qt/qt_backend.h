#pragma once

#include <memory>

#include "platform/backend.h"

namespace platform {
struct Picture;
}

namespace platform::qt {

// The desktop: Qt Widgets on an X server. While it lives it is the current backend.
class QtBackend final : public Backend {
 public:
  // Opens the X display (-display's, else $DISPLAY) and starts Qt on a command line that
  // ReadCommandLine has accepted with QtOptions(). When there is no display to open, prints
  // one line on stderr and returns null.
  static std::unique_ptr<QtBackend> Create(int& argc, char** argv, const GameTraits& game);
  ~QtBackend() override;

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
  AppInfo App() override;
  KeySource& Keys() override;

 private:
  struct State;
  explicit QtBackend(std::unique_ptr<State> state);
  void RepaintChangedForms();
  void FlushDisplay();

  std::unique_ptr<State> state_;
  Backend* previous_ = nullptr;
};

}  // namespace platform::qt
