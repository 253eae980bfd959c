#pragma once
// The monkey: random but valid input through the player's own paths (keys, axes, gamepad
// buttons, look, clicks on reachable controls, touches), now and then a fight with every
// enemy of the level so that levels end, and the game's invariants checked after every frame. Everything it plays is
// kept as an input script, so a broken invariant can be replayed with --input.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/input/input_script.h"
#include "platform/input/input_source.h"

namespace vigil {
class Engine;
class axGrapplingRope;
class axFreeFlying;
}  // namespace vigil

namespace vigil::app {

class InputRecorder;
class ScriptPointer;

class Monkey final : public InputSource {
 public:
  Monkey(Engine& engine, std::uint64_t seed);
  // The fingers its touches use (a source pumped after it, as a script's are).
  void UseFingers(ScriptPointer& fingers) { pointer_ = &fingers; }
  void Pump(const InputFrameInfo& frame, InputSink& sink) override;
  // Called after each frame: the first invariant that no longer holds, as one line, or empty.
  std::string Check();
  // Where what it plays is written down (the run's recorder).
  void RecordInto(InputRecorder& recorder) { recorder_ = &recorder; }
  std::size_t Actions() const { return actions_; }
  // What the run reached: scenes entered, rope pulls, flights, level ends.
  std::string Reached() const;

 private:
  struct Pending {
    std::uint64_t frame = 0;
    ScriptCommand command;
  };
  bool Play(const ScriptCommand& command, InputSink& sink);
  void Note(const ScriptCommand& command);
  void PressKey(std::uint64_t frame, InputSink& sink);
  void PressPad(std::uint64_t frame, InputSink& sink);
  void MoveAxis(std::uint64_t frame, InputSink& sink);
  bool ClickSomething(InputSink& sink);
  bool TouchSomething(std::uint64_t frame, InputSink& sink);
  // Every living enemy in turn: a step behind him, then a burst of blows.
  bool Fight(std::uint64_t frame, InputSink& sink);
  std::vector<std::string> Clickable() const;
  std::vector<std::string> Touchable() const;
  std::string CheckTransforms();
  std::string CheckLevel();
  std::string CheckAbilities();
  std::string CheckStored();
  std::string CheckWayOut();

  Engine& engine_;
  ScriptPointer* pointer_ = nullptr;
  std::mt19937_64 random_;
  double now_ = 0.0;
  std::vector<Pending> pending_;
  InputRecorder* recorder_ = nullptr;
  std::size_t actions_ = 0;
  std::uint64_t fightUntil_ = 0;  // a fight's frames: nothing else is played
  // What the last frame showed, for the state tables.
  // A new scene's objects may sit where the last one's were: the tables start over with it.
  std::uint64_t scene_ = 0, sceneChecked_ = 0;
  const void* levelSeen_ = nullptr;
  std::int32_t levelEnd_ = 0;
  bool noRepeat_ = false;
  const axGrapplingRope* ropeSeen_ = nullptr;
  int ropeState_ = 0;
  const axFreeFlying* flightSeen_ = nullptr;
  int flyingState_ = 0;
  std::string sceneSeen_;
  double noWayOutSince_ = -1.0;
  int scenes_ = 0, pulls_ = 0, flights_ = 0, ends_ = 0;
};

}  // namespace vigil::app
