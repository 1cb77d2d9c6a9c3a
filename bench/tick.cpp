// The cost of one tick of each kind, and of the library calls a tick makes, on the simulated
// backend. Every benchmark also reports `allocs`: operator new calls per operation, leaving out
// the simulated timer queue's own bookkeeping (a std::map node per re-arm), which belongs to the
// fixture and not to the game.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "game/form1.h"
#include "game/game.h"
#include "platform/file_store.h"
#include "platform/runtime.h"
#include "platform/sim/sim_backend.h"
#include "platform/win32_api.h"
#include "rgn/builtin_assets.h"
#include "rgn/mod_RGN_Proc.h"
#include "rgn/mod_RGN_UserFunction.h"
#include "tests/unit/test_support.h"

namespace {

std::size_t allocations = 0;
bool counting = true;

void* Allocate(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  if (counting) ++allocations;
  const auto a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace {

using platform::VK_DOWN;
using platform::VK_RIGHT;
using platform::VK_UP;

// The simulated desktop, with its timer queue left out of the allocation count.
class BenchSim : public platform::sim::SimBackend {
 public:
  using SimBackend::SimBackend;
  void ArmTimer(platform::Timer& timer, int interval_ms) override {
    counting = false;
    SimBackend::ArmTimer(timer, interval_ms);
    counting = true;
  }
};

using testing_support::Screen1024;
using testing_support::TempDir;

// Draws for the COM: 0.9 makes it wind up and throw nothing, so it stands still.
std::array<double, 2> draws{0.9, 0.9};
std::size_t next_draw = 0;

void SetDraws(double first, double second) {
  draws = {first, second};
  next_draw = 0;
}

// The game started as the runtime starts it, on a fresh simulated desktop with an empty
// settings folder; the banner gone and the COM standing in its range, 14 px off the player.
class Game {
 public:
  Game() : sim(Screen1024(), platform::AppInfo{dir.path(), "gorotta", game::Traits().name}) {
    rgn::mod_RGN_Proc::ResetForTests();
    platform::SetFileStore(files.get());
    SetDraws(0.9, 0.9);
    platform::SetRandomSource([] { return draws[next_draw++ % draws.size()]; });
    form1 = std::make_unique<game::Form1>();
    platform::RunApplication(*form1);
    Tick(60);
  }
  ~Game() {
    form1.reset();
    platform::SetRandomSource({});
    platform::SetFileStore(nullptr);
  }

  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // The key-query log is for tests; emptying it keeps its capacity, so it never grows here.
      sim.keys.ClearQueries();
      sim.Advance(form1->Timer1.Interval());
    }
  }

  // Moves the player so that the COM is in reach (the range mark shows).
  bool PutInReach() {
    form1->SetLeft(form1->Left() + rgn::RGN_PixelsToTwipsX(7));
    Tick();
    return form1->form3().Visible();
  }

  TempDir dir;
  BenchSim sim;
  const std::unique_ptr<platform::FileStore> files = platform::MakeSystemFileStore();
  std::unique_ptr<game::Form1> form1;
};

// Counts allocations over the timed loop and reports them per iteration.
class AllocationCount {
 public:
  explicit AllocationCount(benchmark::State& state) : state_(state), start_(allocations) {}
  ~AllocationCount() {
    state_.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations - start_),
                                                   benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& state_;
  std::size_t start_;
};

// Nothing pressed, nothing moving: the four direction readings, the COM's choice, the judge.
void BM_TickIdle(benchmark::State& state) {
  Game g;
  const float left = g.form1->Left();
  {
    AllocationCount count(state);
    for (auto _ : state) g.Tick();
  }
  if (g.form1->Left() != left || g.form1->State.PlayerAction != 0) {
    state.SkipWithError("the idle tick moved something");
  }
}
BENCHMARK(BM_TickIdle);

// Right held: every tick moves the player a pixel and reshapes it (step, then stand). Every
// two ticks the player is put back, so the COM stays in its range and stands still.
void BM_TickStep(benchmark::State& state) {
  Game g;
  const float left = g.form1->Left();
  g.sim.keys.Press(VK_RIGHT);
  {
    AllocationCount count(state);
    for (auto _ : state) {
      g.Tick();
      if (g.form1->State.PlayerAction == 0) g.form1->SetLeft(left);
    }
  }
  if (g.form1->State.ComAction != 0) state.SkipWithError("the COM moved");
}
BENCHMARK(BM_TickStep);

enum Blow { kPlayerPunch, kPlayerKick, kComPunch, kComKick };

// The tick in which a blow lands: the blow's picture, the hit one turning red, the first point
// of damage counted.
void BM_TickBlowLands(benchmark::State& state) {
  Game g;
  if (!g.PutInReach()) {
    state.SkipWithError("the COM is not in reach");
    return;
  }
  const auto blow = static_cast<Blow>(state.range(0));
  if (blow == kPlayerPunch) g.sim.keys.Press(VK_UP);
  if (blow == kPlayerKick) g.sim.keys.Press(VK_DOWN);
  game::MatchState& s = g.form1->State;
  bool landed = true;
  {
    AllocationCount count(state);
    for (auto _ : state) {
      s.PlayerAction = s.ComAction = 0;
      s.PlayerHurt = s.ComHurt = 0;
      s.PlayerDamage = s.ComDamage = 0;
      // Level 0: 0.5 winds up, then 0.1 throws a punch and 0.3 a kick.
      if (blow == kComPunch) SetDraws(0.5, 0.1);
      if (blow == kComKick) SetDraws(0.5, 0.3);
      if (blow <= kPlayerKick) SetDraws(0.9, 0.9);
      g.Tick();
      landed &= (blow <= kPlayerKick ? s.ComDamage : s.PlayerDamage) == 1;
    }
  }
  if (!landed) state.SkipWithError("the blow did not land");
}
BENCHMARK(BM_TickBlowLands)
    ->ArgName("blow")
    ->Arg(kPlayerPunch)
    ->Arg(kPlayerKick)
    ->Arg(kComPunch)
    ->Arg(kComKick);

enum KnockOut { kComRecord, kComNoRecord, kPlayer };

// The tick that knocks a fighter out: the flight, the message boxes (answered by their default
// button), the settings file when the streak is a new best, and the next bout set up. Its waits
// only move the virtual clock.
void BM_TickKnockOut(benchmark::State& state) {
  Game g;
  const auto kind = static_cast<KnockOut>(state.range(0));
  game::MatchState& s = g.form1->State;
  {
    AllocationCount count(state);
    for (auto _ : state) {
      g.sim.messages.clear();
      if (kind == kPlayer) {
        s.PlayerDamage = 9;
        s.PlayerHurt = 3;
      } else {
        // A new best each time, or the same streak of one again.
        if (kind == kComNoRecord) s.WinStreak = 0;
        s.ComDamage = 9;
        s.ComHurt = 3;
      }
      g.Tick();
    }
  }
  if (g.sim.messages.empty()) state.SkipWithError("no knock-out");
}
BENCHMARK(BM_TickKnockOut)->ArgName("loser")->Arg(kComRecord)->Arg(kComNoRecord)->Arg(kPlayer);

// The knock-out tick that stores a new best streak into a settings file of the given size
// (the rest of it other lines): the lock, one read of the file, the compare, the temporary
// file synced to the disk and renamed into place.
void BM_StoreBestStreak(benchmark::State& state) {
  Game g;
  const auto bytes = static_cast<std::size_t>(state.range(0)) << 10;
  std::string text = "[Data]\nHISCORE=0\n[Filler]\n";
  for (int i = 0; text.size() + 32 < bytes; ++i) text += "key" + std::to_string(i) + "=value\n";
  testing_support::Put(g.dir.path() + "/gorotta.ini", text);
  game::MatchState& s = g.form1->State;
  {
    AllocationCount count(state);
    for (auto _ : state) {
      g.sim.messages.clear();
      s.ComDamage = 9;
      s.ComHurt = 3;
      g.Tick();
    }
  }
  if (rgn::RGN_ReadIni("Data", "HISCORE") != platform::CStr(s.WinStreak)) {
    state.SkipWithError("the best streak was not stored");
  }
}
BENCHMARK(BM_StoreBestStreak)->ArgName("file_kb")->Arg(1)->Arg(64)->Arg(1024)->Arg(16384);

// Sizes, cuts and clears a window to one picture, as the game does; the banner (1) is also
// painted, as the game paints it.
void BM_RGN_Show(benchmark::State& state) {
  BenchSim sim(Screen1024());
  rgn::mod_RGN_Proc::ResetForTests();
  platform::Form form("Bench");
  form.Load();
  const int index = static_cast<int>(state.range(0));
  const bool paint = state.range(1) != 0;
  rgn::RGN_Show(index, form, paint);
  {
    AllocationCount count(state);
    for (auto _ : state) rgn::RGN_Show(index, form, paint);
  }
  if (platform::LiveRegionHandles() != 0) state.SkipWithError("a region handle leaked");
}
BENCHMARK(BM_RGN_Show)
    ->ArgNames({"picture", "paint"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, rgn::kPictureCount - 1, 1), {0}})
    ->Args({1, 1});

// One direction reading: eight key queries and four clears.
void BM_RGN_GetDirection(benchmark::State& state) {
  BenchSim sim(Screen1024());
  if (state.range(0) != 0) sim.keys.Press(VK_RIGHT);
  {
    AllocationCount count(state);
    for (auto _ : state) {
      sim.keys.ClearQueries();
      benchmark::DoNotOptimize(rgn::RGN_GetDirection());
    }
  }
}
BENCHMARK(BM_RGN_GetDirection)->ArgName("right_held")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
