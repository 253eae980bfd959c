#pragma once
// The demo bot: plays the real game the way a player does. It reads the state a player
// would read off the screen (which panels and buttons show, where the enemies stand) and
// acts only through input: taps on the interface, keys, the movement and look axes. From the
// splash it goes through the policy, the menu, the level selection and the cutscene skip
// into the level, fights every enemy, and at the win panel goes on to the next level or
// stops. It prints one summary line per level.
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/input/input_source.h"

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
  bool Visible(const std::string& name) const;
  void PlayLevel(double now, InputSink& sink);
  void Release(InputSink& sink);
  SceneObject* NextEnemy(const Vec3& from) const;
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
  // What carried the bot this level, counted as the moves begin.
  int ropePulls_ = 0;
  int hookshots_ = 0;
  int flights_ = 0;
  bool wasFlying_ = false;
  bool wasHooked_ = false;
  bool wasPulled_ = false;
  bool hookTried_ = false;
  double hookAimStart_ = -1.0;
  void CountMoves(SceneObject& player);
};

}  // namespace vigil::app
