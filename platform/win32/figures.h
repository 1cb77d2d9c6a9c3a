#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>

struct HWND__;

namespace platform {
class Form;
}

namespace platform::win32 {

// Where a figure's pixel (0, 0) lands on the virtual screen, and how many device pixels each
// way one of a form's pixels takes.
struct Placement {
  int x = 0, y = 0;
  int scale = 1;
  bool operator==(const Placement&) const = default;
};

// What the figures hand back to the backend. Input is posted to the mailbox window and handed
// on from there, from the message loop: a press may open a popup menu with a loop of its own,
// or unload the form. mouse_down and close_box mean what they mean on X11 (a press or close the
// game should see), but here the figures defer and filter them themselves (accepts_input), as
// the window procedure must not run the game; the X11 figures call them while reading their
// connection and leave that to the backend. The place is pushed (SetPlacement), not pulled.
struct FigureInput {
  HWND__* mailbox = nullptr;
  std::function<bool(const Form&)> accepts_input;
  std::function<void(Form&, int button, int shift, int x, int y)> mouse_down;
  std::function<void(Form&)> close_box;
  // A click that a figure may not take now (a dialog holds the game).
  std::function<void()> refused_click;
};

// The borderless forms as top-most, never-activated tool windows, cut to their outlines with
// window regions and painted from a DIB section.
class Figures {
 public:
  explicit Figures(FigureInput input);
  ~Figures();
  Figures(const Figures&) = delete;
  Figures& operator=(const Figures&) = delete;

  void Add(Form& form);
  void Remove(Form& form);
  // Notes what changed; nothing reaches the windows before SendChanges.
  void MarkChanged(Form& form, uint32_t changes);
  // Every figure moved and drawn anew when the monitor's corner or density changed.
  void SetPlacement(const Placement& placement);
  // Sends what changed since the last call: the outline before the move, the raises in the
  // order the forms were raised, and the new pixels painted at once.
  void SendChanges();
  // Disabled while a message box or the menu is up: nothing can then activate a figure (Wine
  // turns an activated one into a managed window for good) or click it.
  void SetEnabled(bool enabled);
  // The mailbox's message for the figures: hands on the oldest input.
  void DeliverInput();

  // The message the mailbox gets for DeliverInput.
  static constexpr unsigned kInputMessage = 0x8000 + 1;  // WM_APP + 1

 private:
  struct Figure;
  struct Input {
    HWND__* window;
    bool close;
    int button, shift, x, y;
  };
  void Post(const Input& input);
  void Apply(Figure& figure, bool& raised, bool& repaint);
  void ApplyShape(Figure& figure);

  FigureInput input_;
  Placement placement_;
  bool enabled_ = true;
  std::unordered_map<Form*, std::unique_ptr<Figure>> figures_;
  std::unordered_map<HWND__*, Figure*> by_window_;
  std::deque<Input> queued_;
};

}  // namespace platform::win32
