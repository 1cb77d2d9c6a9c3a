#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace platform::sim {

// Thrown where the process would end, so a test sees the status instead of losing its binary.
struct ProcessEnded {
  int status;
};

// Scripted keys with the same latched-press report as a real keyboard.
class SimKeys : public KeySource {
 public:
  void Press(int vk);    // goes down (and is latched)
  void Release(int vk);  // goes up; a latched press stays until it is read
  void Tap(int vk);      // pressed and released since the last reading
  void ReleaseAll();

  bool IsDown(int vk) override { return down_.count(vk) > 0; }
  bool TakePressed(int vk) override;

  // Every GetAsyncKeyState query, in order, by virtual-key code.
  const std::vector<int>& Queries() const { return queries_; }
  void ClearQueries() { queries_.clear(); }
  // Runs before each query with the number of queries made so far; lets a test change the keys
  // between two readings of one tick.
  std::function<void(std::size_t)> before_query;

 private:
  std::set<int> down_;
  std::set<int> latched_;
  std::vector<int> queries_;
};

struct ShownMessage {
  std::string text;
  std::string caption;
  MsgBoxStyle style;
  MsgBoxResult answer;
  int64_t at_ms;
};

struct ScriptedAnswer {
  MsgBoxResult answer;
  int64_t think_ms = 0;  // how long the user looks at the box; events run meanwhile
};

// A desktop that lives in memory: a virtual clock, scripted input, recorded output.
class SimBackend : public Backend {
 public:
  explicit SimBackend(ScreenInfo screen = {}, AppInfo app = {"/tmp", "gorotta"});
  ~SimBackend() override;

  int64_t Now() const { return now_ms_; }
  // Moves the clock on, firing every timer that falls due, in order, and delivering posted
  // events on the way.
  void Advance(int64_t ms);
  // Queues an event for the next time events run.
  void Post(std::function<void()> event);
  // A press on the form, delivered with the next events; ignored while a modal box is open.
  void PressMouse(Form& form, int button, int x_px, int y_px);

  SimKeys keys;

  std::deque<ScriptedAnswer> message_answers;  // when empty, the default button is taken
  std::vector<ShownMessage> messages;
  // Names of the items to choose in the coming popups; "" closes a popup without a choice.
  std::deque<std::string> menu_choices;
  std::vector<std::string> popups;  // the name of each menu popped up
  // What the user does in the coming modal dialogs; when none is left the dialog is closed
  // with its close box.
  std::deque<std::function<void(Form&)>> modal_actions;
  std::vector<std::string> modals;  // the name of each form shown modally
  int timer_fires = 0;
  int events_runs = 0;
  // Told of every change of a form as the runtime reports it, in order.
  std::function<void(const Form&, uint32_t)> on_change;

  bool TimerArmed(const Timer& timer) const { return timers_.count(&timer) > 0; }
  int64_t TimerDue(const Timer& timer) const { return timers_.at(&timer); }

  // Backend
  void FormLoaded(Form& form) override;
  void FormUnloaded(Form& form) override;
  void FormChanged(Form& form, uint32_t changes) override;
  void ArmTimer(Timer& timer, int interval_ms) override;
  void DisarmTimer(Timer& timer) override;
  void DoEvents() override;
  void Sleep(int ms) override { now_ms_ += ms; }
  MsgBoxResult ShowMessageBox(std::string_view text, std::string_view caption,
                              MsgBoxStyle style) override;
  MenuItem* PopupMenu(MenuItem& menu) override;
  void RunModal(Form& form) override;
  void RunEventLoop() override {}
  [[noreturn]] void EndProcess(int status) override;
  KeySource& Keys() override { return keys; }

 private:
  void RunPosted();
  Timer* NextDue(int64_t until);

  int64_t now_ms_ = 0;
  std::map<const Timer*, int64_t> timers_;
  std::deque<std::function<void()>> posted_;
  std::vector<const Form*> modal_stack_;  // null for a message box
  Backend* previous_ = nullptr;
};

}  // namespace platform::sim
