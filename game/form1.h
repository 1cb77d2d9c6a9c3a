#pragma once

#include <memory>

#include "game/forms.h"
#include "game/match_state.h"
#include "platform/forms.h"

namespace game {

// Where a bout begins, in the game's pixels: the fighters this far either side of the screen's
// centre, the COM's mark this far into its fighter.
inline constexpr int kStartGap = 30;
inline constexpr int kComMarkInset = 6;

struct Extent {
  int width = 0, height = 0;
};
// The whole of a bout's start layout (both fighters at their start places with their largest
// pictures, the gauges on them, the marks, the banner over both), centred: what the screen must
// hold, in the game's pixels.
Extent BoutExtent();

// The player's fighter and the hub of the game: it owns the match state, the timer, the
// player's gauge and the other game windows.
class Form1 : public platform::Form {
 public:
  Form1();
  ~Form1() override;

  MatchState State;
  platform::PictureBox& Picture1;
  platform::Timer Timer1;

  // The other windows, loaded on first use as the forms runtime always has.
  Form2& form2() { return Loaded(*form2_); }
  Form3& form3() { return Loaded(*form3_); }
  Form4& form4() { return Loaded(*form4_); }
  Form5& form5() { return Loaded(*form5_); }
  frmMenu& menu() { return Loaded(*menu_); }
  // The version dialog while it is open, else null.
  frm_Version* version() { return version_ && version_->IsLoaded() ? version_.get() : nullptr; }

  void StartBout();
  // The desktop may change under a bout (a panel grows, moves or goes; a new resolution or
  // monitor): the figures then stand on the new ground line, each keeping its left unless that
  // is off the new screen.
  void FollowDesktop();
  void TickBanner();
  void TickPlayer();
  void TickCom();
  void ChooseComAction(float level);
  void TickJudge();
  void Timer1_Timer();

 protected:
  void Form_Load() override;
  void Form_QueryUnload(int& cancel, platform::UnloadMode mode) override;
  void Form_MouseDown(int button, int shift, float x, float y) override;

 private:
  template <typename T>
  static T& Loaded(T& form) {
    form.Load();
    return form;
  }

  void ReadHighScore();
  void ShowVersion();
  void EndGame();
  // Takes the first pixel of a step of the COM's, due being the step's action code.
  void StartComStep(float due);
  bool ComBlowLands();
  void KnockOutCom();
  void KnockOutPlayer();
  void StoreBestStreak();

  std::unique_ptr<Form2> form2_;
  std::unique_ptr<Form3> form3_;
  std::unique_ptr<Form4> form4_;
  std::unique_ptr<Form5> form5_;
  std::unique_ptr<frmMenu> menu_;
  std::unique_ptr<frm_Version> version_;
  // The best streak known to be in the settings file: read at start, or stored since.
  double best_stored_ = 0;
  // The ground line and screen width in twips the figures were last placed for.
  float placed_on_ground_ = 0;
  float placed_on_width_ = 0;
};

}  // namespace game
