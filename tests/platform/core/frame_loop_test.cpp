// Fixed steps, time scale, delayed calls and routines against the simulated clock.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/core.h"

namespace vigil {
namespace {

class StepCounter : public Component {
 public:
  int steps = 0;
  void FixedUpdate() override { ++steps; }
};

// A component with no behaviour of its own, used as the owner of delayed calls, routines and
// listeners.
class Host : public Component {};

// An operation the test completes by hand, so a routine can be held in WaitFor for as many frames
// as needed.
struct FlagOp : AsyncOperation {
  bool done = false;
  bool IsDone() const override { return done; }
};

class FrameLoopTest : public ::testing::Test {
 protected:
  // Replaces the engine's clock and may be called again in mid-test to change the frame length.
  // Tests that don't call it run on the engine's default clock.
  void UseInterval(double dt) { engine.SetClock(std::make_unique<SimulatedClock>(dt)); }
  Host& MakeHost(const std::string& name = "Host") { return scene().CreateSceneObject(name).AddComponent<Host>(); }
  Scene& scene() { return engine.GetScene(); }
  Engine engine;
};

TEST_F(FrameLoopTest, ThirtyFramesPerSecondRunOneOrTwoStepsAndKeepPace) {
  UseInterval(1.0 / 30.0);
  auto& counter = scene().CreateSceneObject("C").AddComponent<StepCounter>();
  std::vector<int> perFrame;
  for (int i = 0; i < 30; ++i) {
    engine.RunFrame();
    perFrame.push_back(engine.LastFramePhysicsSteps());
  }
  // 1/30 s holds 1.67 steps of 0.02 s: every frame runs one or two, in a 1, 2, 2 cycle.
  for (std::size_t i = 0; i < perFrame.size(); ++i) EXPECT_EQ(perFrame[i], i % 3 == 0 ? 1 : 2) << "frame " << i;
  // After three frames the clock has covered 1.67, 3.33 and 5 steps, so 1, 3 and 5 have run in
  // total. Ten such cycles give 50 steps, or exactly one second.
  EXPECT_EQ(counter.steps, 50);
  EXPECT_NEAR(engine.GetTime().FixedTime(), 1.0, 1e-6);
}

TEST_F(FrameLoopTest, LongFrameCatchUpIsCapped) {
  UseInterval(5.0);  // a 5 s hitch
  engine.RunFrame();
  // Only the maximum interval (1/3 s) counts.
  EXPECT_LE(engine.LastFramePhysicsSteps(), 17);
  // The frame time moves by the capped interval too, not by the 5 s that passed. A third of a
  // second holds 16.67 steps, hence the bound of 17 above.
  EXPECT_NEAR(engine.GetTime().FrameTime(), 1.0 / 3.0, 1e-6);
  UseInterval(0.02);
  engine.RunFrame();
  // The time cut from the long frame must be dropped, not saved up. Otherwise this ordinary frame
  // would still have over 200 steps to catch up on.
  EXPECT_LE(engine.LastFramePhysicsSteps(), 2);
}

TEST_F(FrameLoopTest, TimeScaleZeroFreezesStepsDelayedCallsAndTimedWaits) {
  UseInterval(0.02);
  Host& host = MakeHost();
  auto& counter = host.GetSceneObject().AddComponent<StepCounter>();
  int calls = 0, resumed = 0, frameResumes = 0;
  host.Invoke("Tick", 0.1, [&] { ++calls; });
  // The lambda captures nothing and takes its counter as a parameter. Parameters are kept in the
  // coroutine's frame, while captures live in the lambda object, which is a temporary here and is
  // gone before the routine resumes.
  host.StartRoutine([](int& r) -> Routine {
    co_await WaitForSeconds(0.1);
    ++r;
  }(resumed));
  host.StartRoutine([](int& n) -> Routine {
    for (;;) {
      co_await NextFrame();
      ++n;
    }
  }(frameResumes));
  engine.GetTime().SetTimeScale(0.0f);
  engine.RunFrames(100);
  EXPECT_EQ(counter.steps, 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(resumed, 0);
  EXPECT_EQ(frameResumes, 100) << "one-frame waits still resume while paused";
  EXPECT_FLOAT_EQ(engine.GetTime().DeltaTime(), 0.0f);
  EXPECT_FLOAT_EQ(engine.GetTime().UnscaledDeltaTime(), 0.02f);
  engine.GetTime().SetTimeScale(1.0f);
  // Five frames of 0.02 s make up the full 0.1 s that both the call and the wait still need, so
  // the 100 frozen frames counted for nothing.
  engine.RunFrames(5);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(resumed, 1);
}

TEST_F(FrameLoopTest, DelayedCallScheduledBeforePauseFiresAfterRemainingGameTime) {
  UseInterval(0.02);
  Host& host = MakeHost();
  double firedAtUnscaled = -1;
  engine.RunFor(1.0);
  host.Invoke("Load", 3.0, [&] { firedAtUnscaled = engine.GetTime().UnscaledTime(); });
  engine.RunFor(1.0);
  engine.GetTime().SetTimeScale(0.0f);
  engine.RunFrames(250);  // 5 s of wall time standing still
  EXPECT_LT(firedAtUnscaled, 0);
  EXPECT_TRUE(host.IsInvoking("Load"));
  // Scaled time stood still during the pause, so the remaining delay is measured in unscaled time
  // from the moment the scale returns to 1.
  const double resumedAt = engine.GetTime().UnscaledTime();
  engine.GetTime().SetTimeScale(1.0f);
  engine.RunFor(3.0);
  ASSERT_GT(firedAtUnscaled, 0);
  // One of the three seconds had passed before the pause, which leaves two. The call fires on a
  // frame, so it may be off by one frame of 0.02 s plus rounding.
  EXPECT_NEAR(firedAtUnscaled - resumedAt, 2.0, 0.021);
  EXPECT_FALSE(host.IsInvoking("Load"));
}

TEST_F(FrameLoopTest, DelayedCallsCancelQueryAndRepeat) {
  UseInterval(0.1);
  Host& host = MakeHost();
  std::vector<std::string> fired;
  host.Invoke("A", 0.3, [&] { fired.push_back("A"); });
  host.Invoke("B", 0.2, [&] { fired.push_back("B"); });
  host.Invoke("C", 0.2, [&] { fired.push_back("C"); });
  host.InvokeRepeating("R", 0.1, 0.2, [&] { fired.push_back("R"); });
  EXPECT_TRUE(host.IsInvoking("C"));
  host.CancelInvoke("C");
  EXPECT_FALSE(host.IsInvoking("C"));
  EXPECT_TRUE(host.IsInvoking());
  engine.RunFrames(6);  // t = 0.6
  // R is due at 0.1, 0.3 and 0.5, B at 0.2 and A at 0.3, where A comes before R's second call. C
  // was due with B but has been cancelled.
  EXPECT_EQ(fired, (std::vector<std::string>{"R", "B", "A", "R", "R"}));
  // Without a name, CancelInvoke drops everything the host has scheduled, and IsInvoking asks
  // whether anything is left.
  host.CancelInvoke();
  EXPECT_FALSE(host.IsInvoking());
  engine.RunFrames(5);
  EXPECT_EQ(fired.size(), 5u);
}

TEST_F(FrameLoopTest, ARepeatingCallKeepsItsTimetableAtARateThatIsNoWholeNumberOfFrames) {
  // 0.11 s at 60 frames per second: every call lands up to a frame late, and that lateness
  // must not carry into the next one.
  Host& host = MakeHost();
  std::vector<double> at;
  host.InvokeRepeating("Tick", 0.05, 0.11, [&] { at.push_back(engine.GetTime().FrameTime()); });
  engine.RunFor(60.0);
  const double frame = 1.0 / 60.0;
  ASSERT_GE(at.size(), 540u);
  for (std::size_t k = 0; k < at.size(); ++k) {
    const double due = 0.05 + 0.11 * static_cast<double>(k);
    ASSERT_GE(at[k] + 1e-9, due) << "call " << k;
    // The bound stays at one frame however large k gets. If each call were timed from the moment
    // the last one ran, 0.11 s would round up to 7 frames, about 0.0067 s too long, and the bound
    // would break after three repeats.
    ASSERT_LT(at[k], due + frame) << "call " << k << " drifted";
  }
  // At 60 s this is 59.95 / 0.11 = 545, plus one for the first call at 0.05. The quotient falls
  // right on a whole number, so the 1e-9 keeps rounding from losing a call.
  EXPECT_EQ(at.size(), static_cast<std::size_t>(std::floor((engine.GetTime().FrameTime() - 0.05) / 0.11 + 1e-9)) + 1);
}

TEST_F(FrameLoopTest, RepeatingCallCanCancelItself) {
  UseInterval(0.1);
  Host& host = MakeHost();
  int n = 0;
  host.InvokeRepeating("R", 0.0, 0.1, [&] {
    // The call is cancelled while it is running, so it must not be put back on the schedule once
    // it returns.
    if (++n == 3) host.CancelInvoke("R");
  });
  engine.RunFrames(10);
  EXPECT_EQ(n, 3);
}

// A call that keeps scheduling itself with no delay runs once a frame instead of holding
// the frame forever (the cap only keeps a regression from hanging the suite).
TEST_F(FrameLoopTest, ZeroDelayCallsScheduledByACallRunOncePerFrame) {
  UseInterval(0.1);
  Host& host = MakeHost();
  int calls = 0;
  // A std::function captured by reference can name itself and so pass itself on to Invoke. It must
  // stay alive as long as such calls can run.
  std::function<void()> tick = [&] {
    if (++calls < 1000) host.Invoke("Tick", 0.0, tick);
  };
  const std::function<void()> starts[] = {
      [&] { host.Invoke("Tick", 0.0, tick); },
      [&] {
        // A frame of 0.1 s spans 1e11 periods of this length, so making up each missed period
        // would never finish. One call per frame is expected instead.
        host.InvokeRepeating("Tick", 0.0, 1e-12, [&] {
          if (++calls >= 1000) host.CancelInvoke("Tick");
        });
      },
  };
  for (std::size_t i = 0; i < std::size(starts); ++i) {
    SCOPED_TRACE(i == 0 ? "Invoke from inside itself" : "InvokeRepeating with a tiny rate");
    calls = 0;
    starts[i]();
    engine.RunFrames(3);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(host.IsInvoking("Tick"));
    // Both ways leave a call pending under the same name, so it is cleared before the next round
    // counts from zero.
    host.CancelInvoke();
  }
}

TEST_F(FrameLoopTest, RoutineWaitsResumeInTheirPhases) {
  UseInterval(0.02);
  Host& host = MakeHost();
  std::vector<std::string> log;
  struct Tracer : Component {
    std::vector<std::string>* log;
    void Update() override { log->push_back("Update"); }
    void LateUpdate() override { log->push_back("LateUpdate"); }
    void FixedUpdate() override { log->push_back("FixedUpdate"); }
  };
  host.GetSceneObject().AddComponent<Tracer>().log = &log;
  // One frame runs before the log is cleared, so the expected list starts from a scene that is
  // already going. The log pointer must be set before it, since Tracer writes through it in each
  // phase.
  engine.RunFrame();
  log.clear();
  host.StartRoutine([](std::vector<std::string>& l) -> Routine {
    l.push_back("started");
    co_await NextFrame();
    l.push_back("frame");
    co_await WaitForEndOfFrame();
    l.push_back("endOfFrame");
    co_await WaitForPhysicsStep();
    l.push_back("physics");
  }(log));
  // StartRoutine runs the body at once, up to its first wait.
  EXPECT_EQ(log, (std::vector<std::string>{"started"}));
  engine.RunFrame();
  engine.RunFrame();
  // Each frame holds one physics step. The one-frame wait resumes between Update and LateUpdate,
  // and the end-of-frame wait after LateUpdate. By then that frame's step is over, so the physics
  // wait resumes in the second frame, after FixedUpdate and before Update.
  EXPECT_EQ(log, (std::vector<std::string>{"started", "FixedUpdate", "Update", "frame", "LateUpdate", "endOfFrame",
                                           "FixedUpdate", "physics", "Update", "LateUpdate"}));
}

TEST_F(FrameLoopTest, NestedRoutinesRunInsideTheirParentAndStopWithIt) {
  UseInterval(0.1);
  Host& host = MakeHost();
  std::vector<std::string> log;
  // The name is taken by value so that it lives in the routine's own frame and can still be read
  // after the wait.
  auto child = [](std::vector<std::string>& l, std::string name) -> Routine {
    l.push_back(name + ":in");
    co_await WaitForSeconds(0.2);
    l.push_back(name + ":out");
  };
  // This lambda captures child, and captures are not copied into the routine's frame. The lambda
  // is therefore a named local that outlives every resume of the routine.
  auto parent = [&](std::vector<std::string>& l) -> Routine {
    l.push_back("p:begin");
    co_await child(l, "c1");
    l.push_back("p:between");
    // A nested routine that ends without waiting hands control straight back, so the parent goes
    // on within the same frame.
    co_await [](std::vector<std::string>& l2) -> Routine {
      l2.push_back("instant");
      co_return;
    }(l);
    l.push_back("p:after-instant");
    co_await child(l, "c2");
    l.push_back("p:end");
  };
  RoutineHandle h = host.StartRoutine(parent(log));
  EXPECT_EQ(log, (std::vector<std::string>{"p:begin", "c1:in"}));
  engine.RunFrames(2);
  // Two frames of 0.1 s end the first child's wait, and everything up to the second child's wait
  // then follows in that same frame.
  EXPECT_EQ(log, (std::vector<std::string>{"p:begin", "c1:in", "c1:out", "p:between", "instant", "p:after-instant",
                                           "c2:in"}));
  EXPECT_TRUE(host.IsRoutineRunning(h));
  // The handle belongs to the parent, but stopping it must end the waiting child too: "c2:out"
  // never appears and no routine is left running.
  host.StopRoutine(h);
  EXPECT_FALSE(host.IsRoutineRunning(h));
  engine.RunFrames(5);
  EXPECT_EQ(log.back(), "c2:in");
  EXPECT_EQ(scene().Routines().RunningCount(), 0u);
}

TEST_F(FrameLoopTest, RoutinesStopWhenOwnerDisabledOrInactiveAndRefuseToStartThen) {
  UseInterval(0.1);
  Host& host = MakeHost();
  int ticks = 0;
  auto forever = [](int& t) -> Routine {
    for (;;) {
      co_await NextFrame();
      ++t;
    }
  };
  host.StartRoutine(forever(ticks));
  engine.RunFrames(2);
  EXPECT_EQ(ticks, 2);
  host.SetEnabled(false);
  engine.RunFrames(2);
  EXPECT_EQ(ticks, 2);
  host.SetEnabled(true);
  host.StartRoutine(forever(ticks));
  // Deactivating the object stops its routines just as disabling the component does, even though
  // the component itself is enabled again.
  host.GetSceneObject().SetActive(false);
  engine.RunFrames(2);
  EXPECT_EQ(ticks, 2);
  LogCapture capture;
  // A refused start gives back a handle that tests false and logs one error.
  EXPECT_FALSE(host.StartRoutine(forever(ticks)));
  EXPECT_EQ(capture.errors().size(), 1u);
}

TEST_F(FrameLoopTest, RoutineThatDisablesItsOwnerStopsAtItsNextWait) {
  UseInterval(0.1);
  Host& host = MakeHost();
  int after = 0;
  host.StartRoutine([](Host& h, int& a) -> Routine {
    co_await NextFrame();
    // The routine is executing at this point, so its frame can't be destroyed yet. It carries on
    // to the next co_await and ends there, which is why the first increment counts and the second
    // doesn't.
    h.SetEnabled(false);  // stops this very routine
    ++a;
    co_await NextFrame();
    ++a;
  }(host, after));
  engine.RunFrames(3);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(scene().Routines().RunningCount(), 0u);
}

TEST_F(FrameLoopTest, WaitUntilAndAsyncOperation) {
  UseInterval(0.1);
  Host& host = MakeHost();
  auto op = std::make_shared<FlagOp>();
  bool flag = false;
  int stage = 0;
  host.StartRoutine([](std::shared_ptr<FlagOp> o, bool& f, int& s) -> Routine {
    // The condition is a reference to the test's own flag, so setting the flag is seen at the next
    // frame's poll.
    co_await WaitUntil{[&f] { return f; }};
    s = 1;
    co_await WaitFor{o};
    s = 2;
  }(op, flag, stage));
  engine.RunFrames(3);
  EXPECT_EQ(stage, 0);
  flag = true;
  engine.RunFrame();
  EXPECT_EQ(stage, 1);
  engine.RunFrames(3);
  EXPECT_EQ(stage, 1) << "frames keep advancing while the operation is pending";
  op->done = true;
  // The operation is polled as well, so the routine moves on in the first frame after done is set.
  engine.RunFrame();
  EXPECT_EQ(stage, 2);
}

// The predicate's captures outgrow std::function's own buffer, so a double free or a leak
// shows under the sanitizer; the token's count shows when the captures are let go.
TEST_F(FrameLoopTest, WaitUntilLetsGoOfItsPredicateOnEveryPath) {
  enum class Path { TrueAtOnce, TrueLater, StoppedWhileWaiting };
  for (Path path : {Path::TrueAtOnce, Path::TrueLater, Path::StoppedWhileWaiting}) {
    SCOPED_TRACE(static_cast<int>(path));
    Host& host = MakeHost();
    auto token = std::make_shared<int>(0);
    // On the first path the condition already holds, so neither WaitUntil suspends and the routine
    // gets to stage 2 inside StartRoutine.
    bool flag = path == Path::TrueAtOnce;
    int stage = 0;
    // The token comes in by reference and adds nothing to its use count. Just the copies captured
    // by the predicates do, so the count shows how many predicates are alive.
    RoutineHandle h =
        host.StartRoutine([](Handle<Host> self, const std::shared_ptr<int>& tok, const bool& f, int& s) -> Routine {
          std::vector<int> big(1000, 7);
          {
            // The inner block ends this predicate's life before the routine moves on. Without it
            // the predicate would live as long as the routine and keep the token's count up at the
            // later waits.
            auto ready = [big, self, tok, &f] { return f && self && big.size() == 1000; };
            co_await WaitUntil(ready);
          }
          s = 1;
          {
            auto ready = [big, tok] { return big.back() == 7; };  // true at once
            co_await WaitUntil(ready);
          }
          s = 2;
          co_await NextFrame();
          s = 3;
        }(&host, token, flag, stage));
    if (path == Path::TrueAtOnce) {
      EXPECT_EQ(stage, 2);
    } else {
      engine.RunFrames(2);
      EXPECT_EQ(stage, 0);
      // One count is the test's own token, and the other two are the copies named in the message.
      EXPECT_EQ(token.use_count(), 3) << "the routine's predicate and the scheduler's copy";
      if (path == Path::TrueLater) {
        flag = true;
        engine.RunFrame();
        EXPECT_EQ(stage, 2);
      } else {
        host.StopRoutine(h);
        EXPECT_FALSE(host.IsRoutineRunning(h));
      }
    }
    // On the first two paths the routine is still alive here, waiting for its last frame, so both
    // predicates must be gone already. On the third, stopping the routine must have released them.
    EXPECT_EQ(token.use_count(), 1);
    engine.RunFrames(2);
    EXPECT_EQ(stage, path == Path::StoppedWhileWaiting ? 0 : 3);
    EXPECT_EQ(token.use_count(), 1);
    // Every round makes its own host, which is removed together with its routines before the next
    // path starts.
    scene().Destroy(host.GetSceneObject());
    engine.RunFrame();
  }
  // Written inside the co_await, such a predicate would be freed twice by g++ 12.
  auto owning = [v = std::vector<int>(1)] { return v.empty(); };
  // A predicate that captures nothing but a reference owns nothing to free, so it may be written
  // as a temporary, as WaitUntilAndAsyncOperation does.
  auto byReference = [&owning] { return owning(); };
  static_assert(!std::is_constructible_v<WaitUntil, decltype(owning)>);
  static_assert(std::is_constructible_v<WaitUntil, decltype(owning)&>);
  static_assert(std::is_constructible_v<WaitUntil, decltype(byReference)>);
  // An operation handed over as a temporary would be freed before the first poll.
  static_assert(!std::is_constructible_v<WaitFor, std::shared_ptr<AsyncOperation>>);
  static_assert(!std::is_constructible_v<WaitFor, std::shared_ptr<AsyncOperation>&&>);
  // A named pointer is accepted, const or not, because it stays alive in the routine while the
  // wait lasts.
  static_assert(std::is_constructible_v<WaitFor, std::shared_ptr<AsyncOperation>&>);
  static_assert(std::is_constructible_v<WaitFor, const std::shared_ptr<AsyncOperation>&>);
}

TEST_F(FrameLoopTest, RoutineExceptionIsLoggedAndTheRoutineEnds) {
  Host& host = MakeHost();
  LogCapture capture;
  host.StartRoutine([]() -> Routine {
    co_await NextFrame();
    throw std::runtime_error("boom");
  }());
  engine.RunFrames(2);
  // The exception must not leave RunFrames. It ends this routine and shows up as a single error
  // carrying its text.
  EXPECT_EQ(capture.errors(), (std::vector<std::string>{"Routine stopped by an exception: boom"}));
  EXPECT_EQ(scene().Routines().RunningCount(), 0u);
}

TEST_F(FrameLoopTest, TimeRejectsBadValues) {
  LogCapture capture;
  Time& t = engine.GetTime();
  // A rejected value returns false and leaves the earlier setting in force, as the checks of 1 and
  // 0.02 show.
  EXPECT_FALSE(t.SetTimeScale(-1.0f));
  EXPECT_FALSE(t.SetTimeScale(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FLOAT_EQ(t.TimeScale(), 1.0f);
  EXPECT_FALSE(t.SetFixedDeltaTime(0.0f));
  EXPECT_FLOAT_EQ(t.FixedDeltaTime(), 0.02f);
  // An infinite frame must not move the clock at all, since no later frame could bring the time
  // back to a finite value.
  engine.Step(std::numeric_limits<double>::infinity());
  EXPECT_EQ(t.FrameTime(), 0.0);
}

TEST_F(FrameLoopTest, EventsWithNoAndOneArgumentAllowChangesWhileInvoking) {
  Event<> plain;
  Event<int> withInt;
  int sum = 0, calls = 0;
  Event<>::ListenerId self = 0;
  // The id is known only once AddListener returns, so the listener captures the variable by
  // reference and reads it when it is invoked.
  self = plain.AddListener([&] {
    ++calls;
    plain.RemoveListener(self);
    plain.AddListener([&] { calls += 10; });
  });
  plain.Invoke();
  // A listener added during an Invoke waits for the next one. The first Invoke counts 1, and the
  // second calls just the new listener, giving 11.
  EXPECT_EQ(calls, 1);
  plain.Invoke();
  EXPECT_EQ(calls, 11);
  withInt.AddListener([&](int v) { sum += v; });
  withInt.AddListener([&](int v) { sum += 2 * v; });
  withInt.Invoke(5);
  // Both listeners get the same argument: 5 + 2 * 5 = 15.
  EXPECT_EQ(sum, 15);
  withInt.RemoveAllListeners();
  withInt.Invoke(5);
  EXPECT_EQ(sum, 15);
}

TEST_F(FrameLoopTest, AListenerRemovedByAnEarlierOneIsNotCalledLaterInTheSameInvoke) {
  Event<> e;
  std::vector<std::string> calls;
  Event<>::ListenerId second = 0;
  e.AddListener([&] {
    calls.push_back("first");
    e.RemoveListener(second);
  });
  second = e.AddListener([&] { calls.push_back("second"); });
  e.AddListener([&] {
    calls.push_back("third");
    e.RemoveAllListeners();
  });
  e.AddListener([&] { calls.push_back("fourth"); });
  e.Invoke();
  // The first listener removes the second before its turn, and the third clears the list before
  // the fourth is reached. A removal therefore has to take effect within the Invoke that is under
  // way.
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(e.ListenerCount(), 0u);
}

TEST_F(FrameLoopTest, AListenerWithAnOwnerGoesWithIt) {
  Host& keeper = MakeHost();
  Host& leaver = MakeHost();
  Event<int> e;
  std::vector<int> heard;
  e.AddListener(keeper, [&](int v) { heard.push_back(v); });
  e.AddListener(leaver, [&](int v) { heard.push_back(-v); });
  e.Invoke(1);
  // This destroys the component and not its object, so the listener must follow the component that
  // was named as its owner.
  scene().Destroy(leaver);
  e.Invoke(2);  // destroyed at the end of the frame, not yet
  engine.RunFrame();
  e.Invoke(3);
  EXPECT_EQ(heard, (std::vector<int>{1, -1, 2, -2, 3}));
  // The listener must be gone from the list, not just skipped when the event is invoked.
  EXPECT_EQ(e.ListenerCount(), 1u);
}

}  // namespace
}  // namespace vigil

namespace vigil {
namespace {

TEST(RoutineTeardown, NestedRoutineThatDisablesItsOwnerEndsItselfAndItsParent) {
  Engine engine;
  engine.SetClock(std::make_unique<SimulatedClock>(0.1));
  struct Owner : Component {};
  Owner& owner = engine.GetScene().CreateSceneObject("Owner").AddComponent<Owner>();
  std::vector<std::string> log;
  auto child = [](Owner& o, std::vector<std::string>& l) -> Routine {
    co_await NextFrame();
    l.push_back("child: disabling");
    // The parent is suspended inside this child, while the child is the one executing. Both belong
    // to the same owner, so one call has to end a waiting routine and a running one.
    o.SetEnabled(false);  // stops the parent now and this routine at its next wait
    l.push_back("child: after disable");
    co_await NextFrame();
    l.push_back("child: never");
  };
  auto parent = [&](Owner& o, std::vector<std::string>& l) -> Routine {
    l.push_back("parent: start");
    co_await child(o, l);
    l.push_back("parent: never");
  };
  owner.StartRoutine(parent(owner, log));
  engine.RunFrames(4);
  // The child's first wait ends in the first frame, and it then stops at its second. The further
  // frames show that neither routine is resumed again.
  EXPECT_EQ(log, (std::vector<std::string>{"parent: start", "child: disabling", "child: after disable"}));
  EXPECT_EQ(engine.GetScene().Routines().RunningCount(), 0u);
  // The owner can start routines again once enabled, in the freed slots.
  owner.SetEnabled(true);
  int ticks = 0;
  // A fresh routine on the same owner must run normally, so ending the nested pair may leave
  // nothing behind that blocks or stops it.
  owner.StartRoutine([](int& t) -> Routine {
    co_await NextFrame();
    ++t;
  }(ticks));
  engine.RunFrames(2);
  EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace vigil
