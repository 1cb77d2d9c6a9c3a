#pragma once

#include <memory>

#include "platform/forms.h"

namespace game {

// A figure the game alone takes away. Closed from outside (a window manager, a tool that
// closes windows) it would go on playing unseen, so such a close is refused; the player's own
// window, Form1, is the one way to end the game from outside.
class Figure : public platform::Form {
 public:
  using Form::Form;

 protected:
  void Form_QueryUnload(int& cancel, platform::UnloadMode mode) override;
};

// The COM's fighter; its gauge box starts 8 pixels from its left edge.
class Form2 : public Figure {
 public:
  Form2();
  platform::PictureBox& Picture1;
};

// The range mark over the player.
class Form3 : public Figure {
 public:
  Form3() : Figure("Form3") {}
};

// The attack warning over the COM.
class Form4 : public Figure {
 public:
  Form4() : Figure("Form4") {}
};

// The banner.
class Form5 : public Figure {
 public:
  Form5() : Figure("Form5") {}
};

// Never shown: the owner of the popup menu.
class frmMenu : public platform::Form {
 public:
  explicit frmMenu(std::function<void()> on_version, std::function<void()> on_end);

  // Its items make up the popup; its own caption is never shown.
  platform::MenuItem mpop{"mpop", "mpop"};
  platform::MenuItem* mHiscore;
  platform::MenuItem* hi;
  platform::MenuItem* mver;
  platform::MenuItem* mend;

 protected:
  void Form_QueryUnload(int& cancel, platform::UnloadMode mode) override;
};

// The version dialog.
class frm_Version : public platform::Form {
 public:
  frm_Version();

 protected:
  void Form_Load() override;
};

}  // namespace game
