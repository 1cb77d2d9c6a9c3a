#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/form1.h"
#include "game/game.h"
#include "platform/file_store.h"
#include "platform/runtime.h"
#include "platform/sim/sim_backend.h"
#include "platform/win32_api.h"
#include "rgn/mod_RGN_Proc.h"
#include "tests/unit/test_support.h"

namespace testing_support {

// The system's path separator, the variable that names the user's configuration folder to its
// settings store, the settings file the store keeps there, and the line break a new file is
// written with.
#ifdef _WIN32
inline constexpr const char* kSeparator = "\\";
inline constexpr const char* kUserConfigVariable = "APPDATA";
inline constexpr const char* kUserIniFile = "\\Gorotta\\gorotta.ini";
inline constexpr const char* kNewLineBreak = "\r\n";
#else
inline constexpr const char* kSeparator = "/";
inline constexpr const char* kUserConfigVariable = "XDG_CONFIG_HOME";
inline constexpr const char* kUserIniFile = "/gorotta/gorotta.ini";
inline constexpr const char* kNewLineBreak = "\n";
#endif

// The simulated desktop with an empty library state, a folder for the executable and its
// settings file, a private XDG configuration folder, and the real settings store.
class SimTest : public ::testing::Test {
 protected:
  explicit SimTest(int twips_per_pixel = 15)
      : sim(Screen1024(twips_per_pixel),
            platform::AppInfo{dir.path(), "gorotta", game::Traits().name}) {
    rgn::mod_RGN_Proc::ResetForTests();
    platform::SetFileStore(files.get());
    if (const char* old = std::getenv(kUserConfigVariable)) saved_xdg_ = old;
    SetEnvironment(kUserConfigVariable, config.path().c_str());
  }
  ~SimTest() override {
    platform::SetRandomSource({});
    platform::SetFileStore(nullptr);
    SetEnvironment(kUserConfigVariable, saved_xdg_ ? saved_xdg_->c_str() : nullptr);
  }

  // Answers the coming draws of the random generator, in order.
  void ScriptDraws(std::vector<double> draws) {
    auto queue = std::make_shared<std::vector<double>>(std::move(draws));
    auto next = std::make_shared<std::size_t>(0);
    platform::SetRandomSource([queue, next] {
      if (*next >= queue->size()) ADD_FAILURE() << "more random draws than scripted";
      return *next < queue->size() ? (*queue)[(*next)++] : 0.5;
    });
  }

  std::string IniPath() const { return dir.path() + kSeparator + "gorotta.ini"; }
  std::string XdgIniPath() const { return config.path() + kUserIniFile; }

  TempDir dir;
  TempDir config;
  platform::sim::SimBackend sim;
  const std::unique_ptr<platform::FileStore> files = platform::MakeSystemFileStore();

 private:
  std::optional<std::string> saved_xdg_;
};

// The game started as the runtime starts it, ticks run on the virtual clock.
class GameTest : public SimTest {
 protected:
  explicit GameTest(int twips_per_pixel = 15) : SimTest(twips_per_pixel) {}

  void Start() {
    form1 = std::make_unique<game::Form1>();
    platform::RunApplication(*form1);
  }
  // Runs n ticks of the 150 ms timer.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) sim.Advance(form1->Timer1.Interval());
  }

  game::MatchState& state() { return form1->State; }

  // Runs `action`, which should end the program as quitting does: status 0, and every form
  // unloaded but Form1 and frmMenu, whose unload handlers end the process.
  template <typename F>
  void ExpectQuit(F&& action) {
    try {
      action();
      ADD_FAILURE() << "the game went on";
      return;
    } catch (const platform::sim::ProcessEnded& end) {
      EXPECT_EQ(end.status, 0);
    }
    for (const platform::Form* form : platform::Form::LoadedForms()) {
      EXPECT_TRUE(form->Name() == "Form1" || form->Name() == "frmMenu")
          << form->Name() << " still loaded";
    }
  }
  int PxX(float twips) const { return static_cast<int>(twips) / platform::TwipsPerPixelX(); }

  std::unique_ptr<game::Form1> form1;
};

// A game in which every random draw must be scripted, and whose settings writes are counted.
class StrictGameTest : public GameTest {
 protected:
  void SetUp() override {
    ScriptDraws({});
    files->before_rename = [this] {
      ++writes;
      return true;
    };
  }
  void TearDown() override { sim.keys.before_query = {}; }

  int writes = 0;
};

}  // namespace testing_support
