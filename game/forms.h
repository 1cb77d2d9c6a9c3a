#pragma once

#include <memory>

#include "platform/forms.h"

namespace game {

// The COM's fighter; its gauge box starts 8 pixels from its left edge.
class Form2 : public platform::Form {
 public:
  Form2();
  platform::PictureBox& Picture1;
};

// The range mark over the player.
class Form3 : public platform::Form {
 public:
  Form3() : Form("Form3") {}
};

// The attack warning over the COM.
class Form4 : public platform::Form {
 public:
  Form4() : Form("Form4") {}
};

// The banner.
class Form5 : public platform::Form {
 public:
  Form5() : Form("Form5") {}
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
  void Form_QueryUnload(int& cancel, int unload_mode) override;
};

// The version dialog.
class frm_Version : public platform::Form {
 public:
  frm_Version();

 protected:
  void Form_Load() override;
};

}  // namespace game
