/*
 * Runs timers and queued events against a virtual clock, answers dialogs from scripts and records
 * what was shown. Advance delivers the queued events first, then fires the due timers one by one,
 * delivering what each has queued before the next. The constructor installs the object as the
 * current backend and the destructor puts the previous one back, so nested backends must go in
 * reverse order.
 */
#include "platform/sim/sim_backend.h"

#include "platform/forms.h"

namespace platform::sim {

void SimKeys::Press(int vk) {
  down_.insert(vk);
  latched_.insert(vk);
}

void SimKeys::Release(int vk) {
  down_.erase(vk);
}

void SimKeys::Tap(int vk) {
  latched_.insert(vk);
}

void SimKeys::ReleaseAll() {
  down_.clear();
}

bool SimKeys::TakePressed(int vk) {
  if (before_query) before_query(queries_.size());
  queries_.push_back(vk);
  // Reading clears the latch, so one press is reported once even while the key stays down.
  return latched_.erase(vk) > 0;
}

SimBackend::SimBackend(ScreenInfo screen_info, AppInfo app_info) : previous_(SetBackend(this)) {
  SetApp(std::move(app_info));
  ScreenChanged(screen_info);
}

SimBackend::~SimBackend() {
  SetBackend(previous_);
}

void SimBackend::Post(std::function<void()> event) {
  posted_.push_back(std::move(event));
}

void SimBackend::PressMouse(Form& form, int button, int x_px, int y_px) {
  // The form is held by reference and must still exist when the event runs.
  Post([this, &form, button, x_px, y_px] {
    // While a dialog or message box is open, only that dialog takes input, as on a desktop.
    if (!modal_stack_.empty() && modal_stack_.back() != &form) return;
    form.DispatchMouseDown(button, 0, x_px, y_px);
  });
}

void SimBackend::RunPosted() {
  while (!posted_.empty()) {
    // Taken off the queue before it runs, so an event that itself runs events does not meet itself
    // again.
    auto event = std::move(posted_.front());
    posted_.pop_front();
    event();
  }
}

Timer* SimBackend::NextDue(int64_t until) {
  const Timer* next = nullptr;
  for (const auto& [timer, due] : timers_) {
    // On a tie the first in the map stays, and the map is ordered by address.
    if (due <= until && (next == nullptr || due < timers_.at(next))) next = timer;
  }
  return const_cast<Timer*>(next);
}

void SimBackend::Advance(int64_t ms) {
  const int64_t until = now_ms_ + ms;
  RunPosted();
  while (Timer* timer = NextDue(until)) {
    // A timer already overdue, after Sleep for example, must not turn the clock back.
    if (timers_[timer] > now_ms_) now_ms_ = timers_[timer];
    // Removed before Fire, so that an entry the handler arms anew survives.
    timers_.erase(timer);
    ++timer_fires;
    timer->Fire();
    RunPosted();
  }
  // A handler may itself have moved the clock past this point.
  if (now_ms_ < until) now_ms_ = until;
}

void SimBackend::DoEvents() {
  ++events_runs;
  RunPosted();
  while (Timer* timer = NextDue(now_ms_)) {
    timers_.erase(timer);
    ++timer_fires;
    timer->Fire();
  }
}

void SimBackend::FormLoaded(Form&) {}
void SimBackend::FormUnloaded(Form&) {}
void SimBackend::FormChanged(Form& form, uint32_t changes) {
  if (on_change) on_change(form, changes);
}

void SimBackend::ArmTimer(Timer& timer, int interval_ms) {
  timers_[&timer] = now_ms_ + interval_ms;
}

void SimBackend::DisarmTimer(Timer& timer) {
  timers_.erase(&timer);
}

MsgBoxResult SimBackend::ShowMessageBox(std::string_view text, std::string_view caption,
                                        MsgBoxStyle style) {
  ScriptedAnswer scripted{style == MsgBoxStyle::YesNo ? MsgBoxResult::Yes : MsgBoxResult::Ok};
  if (!message_answers.empty()) {
    scripted = message_answers.front();
    message_answers.pop_front();
  }
  messages.push_back({std::string(text), std::string(caption), style, scripted.answer, now_ms_});
  // Null matches no form, so mouse presses delivered while the box is open are dropped.
  modal_stack_.push_back(nullptr);
  if (scripted.think_ms > 0) Advance(scripted.think_ms);
  modal_stack_.pop_back();
  return scripted.answer;
}

MenuItem* SimBackend::PopupMenu(MenuItem& menu) {
  popups.push_back(menu.Name());
  if (menu_choices.empty()) return nullptr;
  const std::string choice = menu_choices.front();
  menu_choices.pop_front();
  if (choice.empty()) return nullptr;
  MenuItem* item = menu.Find(choice);
  // Separators and items with a submenu cannot be chosen; naming one counts as no choice.
  return (item == nullptr || item->IsSeparator() || !item->Items().empty()) ? nullptr : item;
}

void SimBackend::RunModal(Form& form) {
  modals.push_back(form.Name());
  modal_stack_.push_back(&form);
  // Tested again after each action, as any of them may hide or unload the form.
  while (form.IsLoaded() && form.Visible()) {
    if (modal_actions.empty()) {
      form.DispatchCloseBox();
      continue;
    }
    auto action = std::move(modal_actions.front());
    modal_actions.pop_front();
    action(form);
  }
  modal_stack_.pop_back();
}

void SimBackend::EndProcess(int status) {
  throw ProcessEnded{status};
}

}  // namespace platform::sim
