#pragma once
// The demo bot: plays the real game the way a player does. It reads the state a player
// would read off the screen (which panels and buttons show, where the enemies stand) and
// acts only through input: taps on the interface, keys, the movement and look axes. From the
// splash it goes through the policy, the menu, the level selection and the cutscene skip
// into the level, fights every enemy, and at the win panel goes on to the next level or
// stops. It prints one summary line per level.
//
// Up to the gunmen on the roofs it goes as a player would: the rope at a wall in reach (and
// the climb over the top) or at a roof below, the hookshot at a gunman level with it or up a
// climbable wall in view, and flight for the rest. It shows each of the three once a level
// where the layout lets it; with fewer roofs than that ahead, it flies to a thug far down
// the street.
//
// Its parts: demo_bot.cpp reads the screen (panels, buttons, what the view is on) and goes
// through the menus; demo_bot_plan.cpp picks the next enemy and plans the way to him;
// demo_bot_drive.cpp gives the input (steering, aiming, the fight, a plan's phases).
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/math.h"
#include "platform/input/input_source.h"
#include "platform/physics/physics_types.h"

namespace vigil {
class Engine;
class SceneObject;
}  // namespace vigil

namespace vigil::app {

class DemoBot final : public InputSource {
 public:
  // Seconds of game time the bot gives one level before it counts it as lost.
  static constexpr double kLevelBudgetSeconds = 600.0;

  DemoBot(Engine& engine, int levels, std::ostream& out);

  void Pump(const InputFrameInfo& frame, InputSink& sink) override;

  bool Done() const { return done_; }
  // Prints the summary; true when every level played was won.
  bool PrintSummary();

  struct Result {
    int level = 0;
    bool won = false;
    double seconds = 0.0;
    int coins = 0;
    int ropePulls = 0;
    int hookshots = 0;
    int flights = 0;
  };
  const std::vector<Result>& Results() const { return results_; }

 private:
  bool Tap(const std::string& button);
  bool Visible(std::string_view name) const;
  void PlayLevel(double now, InputSink& sink);
  // One frame of the level's play once the panels are out of the way.
  void Fight(double now, SceneObject& player, InputSink& sink);
  void Release(InputSink& sink);
  SceneObject* NextEnemy(const Vec3& from) const;
  // The nearest living enemy on his level within a few steps, if any.
  SceneObject* CloseThreat(const Vec3& from) const;
  void Steer(InputSink& sink, const Vec3& target, bool run, float pitch);
  void FinishLevel(bool won, double now);

  Engine& engine_;
  int levelsToPlay_;
  std::ostream& out_;
  std::vector<Result> results_;
  bool done_ = false;
  std::string scene_;
  double sceneStart_ = 0.0;
  double levelStart_ = 0.0;
  double lastTap_ = -1.0;
  double lastAttack_ = 0.0;
  double lastToggle_ = -10.0;
  bool landOnTop_ = false;
  bool inLevel_ = false;
  bool levelOver_ = false;
  std::string pendingTap_;
  bool moving_ = false;
  bool sprinting_ = false;
  int level_ = 0;
  // What carried the bot this level, read off the game as each begins: the rope's pull, the
  // hookshot's flight to its hook (the hook landed), the take-off.
  int ropePulls_ = 0;
  int hookshots_ = 0;
  int flights_ = 0;
  bool wasFlying_ = false;
  bool wasHooked_ = false;
  bool wasPulled_ = false;
  void CountMoves(SceneObject& player);

  // A rope throw or a hookshot planned towards one enemy, carried out over several frames.
  enum class Move { None, Rope, Hook };
  enum class Phase { Walk, Aim, Travel, Climb };
  struct Plan {
    Move move = Move::None;
    Phase phase = Phase::Walk;
    Vec3 aim{0.0f};    // the point to hook
    Vec3 stand{0.0f};  // where to stand for it
    Bounds box;        // the building hooked
    bool walk = false;
    bool wall = false;  // the hook is on a wall: climb over the top afterwards
    bool roof = false;  // the hook is on a roof's top: anywhere on it with room before it will do
    std::uint64_t target = 0;
    double since = 0.0;
    bool pressed = false;
    bool started = false;
    bool climbed = false;
  };
  // Live enemies on the roofs, nearest first (a list kept until the next call).
  const std::vector<SceneObject*>& RoofEnemies(const Vec3& from) const;
  // The enemy the bot is on its way to, while alive.
  SceneObject* Goal() const;
  bool Tried(std::uint64_t target, Move move) const;
  // A rope or hookshot still to be shown this level that takes the bot from `here` up or
  // across to a gunman; Move::None when there is none (or `enemy` is on the street).
  Plan ChooseMove(const Vec3& here, SceneObject& enemy, const std::vector<SceneObject*>& roofs) const;
  bool RopePlan(const Vec3& here, SceneObject& enemy, Plan& plan) const;
  bool HookPlan(const Vec3& here, SceneObject& enemy, Plan& plan) const;
  // A point of the enemy's roof, lower than the bot's, in view and reach from here or from
  // the edge of the bot's own roof, with `shortfall` of roof before it.
  bool RoofBelow(const Vec3& here, SceneObject& enemy, const Bounds& box, float reach, float shortfall,
                 Plan& plan) const;
  // Where to fly: the gunman whose roof the rope or the hookshot can go on from.
  SceneObject* FlightGoal(const Vec3& here, const std::vector<SceneObject*>& roofs) const;
  // Carries out the plan; false once it is over (done or given up).
  bool FollowPlan(double now, SceneObject& player, InputSink& sink);
  // Turns the camera by mouse motion towards a world point; true once it looks there.
  bool AimAt(InputSink& sink, const Vec3& point, float tolerance);
  // What the middle of the screen shows lies within 2 m of the point.
  bool InView(const Vec3& point) const;
  // The point the middle of the screen shows; false when it shows the sky.
  bool ViewPoint(Vec3& point) const;
  void GiveUp();
  Plan plan_;
  std::uint64_t goal_ = 0;
  std::vector<std::pair<std::uint64_t, Move>> failed_;
  // The level's enemies, looked up every frame: kept so a frame allocates nothing.
  mutable std::vector<SceneObject*> enemyScratch_;
  mutable std::vector<SceneObject*> roofScratch_;
};

}  // namespace vigil::app
