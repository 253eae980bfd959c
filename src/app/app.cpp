#include "app/app.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "app/demo_bot.h"
#include "app/script_verbs.h"
#include "app/smoke_scene.h"
#include "app/state_dump.h"
#include "content/game_scenes.h"
#include "character/ax_engine_binding.h"
#include "platform/audio/audio_system.h"
#include "platform/core/core.h"
#include "platform/net/http_client.h"
#include "platform/physics/physics_world.h"
#include "platform/services/app_services.h"
#include "platform/ui/ui_system.h"
#include "platform/input/input_system.h"
#include "platform/input/scripted_input_source.h"
#include "platform/storage/stored_settings.h"

#ifndef VIGIL_VERSION
#define VIGIL_VERSION "0.0.0"
#endif

namespace vigil::app {

namespace {

// CLI11's ranges compare with < and >, which NaN passes, and print DBL_MAX in full.
const CLI::Validator kGameSeconds(
    [](std::string& text) -> std::string {
      double value = 0.0;
      if (!CLI::detail::lexical_cast(text, value)) return "Value " + text + " is not a number";
      if (!std::isfinite(value) || value < 0.0) return "Value " + text + " is not a finite number, 0 or more";
      return {};
    },
    "NONNEGATIVE:FINITE");

}  // namespace

int ParseCommandLine(int argc, const char* const* argv, Options& o, std::ostream& out, std::ostream& err) {
  CLI::App cli{"Vigil: cross the city by rope, hookshot and flight, and fight through five levels."};
  cli.set_version_flag("--version", std::string("vigil ") + VIGIL_VERSION);
  cli.add_flag("--headless", o.headless, "No window and no audio device; every frame advances game time by 1/fps");
  cli.add_option("--fps", o.fps, "Frames per second of game time in headless runs (default 60)")
      ->check(CLI::Range(1, 1000));
  auto* frames = cli.add_option("--frames", o.frames, "Stop after this many frames")->check(CLI::NonNegativeNumber);
  cli.add_option("--seconds", o.seconds, "Stop after this much game time, in seconds")
      ->check(kGameSeconds)
      ->excludes(frames);
  cli.add_option("--data-dir", o.dataDir,
                 "Folder for stored settings and logs (default $VIGIL_DATA_DIR, else $XDG_DATA_HOME/vigil, "
                 "else ~/.local/share/vigil)");
  cli.add_option("--seed", o.seed, "Seed of the random source (default 1)");
  cli.add_option("--scene", o.scene, "Scene to start in");
  cli.add_option("--dump", o.dump, "Write the run's state as JSON to FILE when the run ends");
  cli.add_option("--log-file", o.logFile, "Also append the engine log to FILE");
  cli.add_option("--input", o.input, "Play a scripted input file (TIME VERB ARGS per line; see docs/input_script.md)");
  cli.add_option("--level", o.level, "Store this level (0 to 4) as the next one to play before the first scene")
      ->check(CLI::Range(0, 4));
  auto* demo = cli.add_flag("--demo", o.demo, "A bot plays the game from the splash to the win panel");
  cli.add_flag("--all-levels", o.allLevels, "With --demo: play all five levels in turn")->needs(demo);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << cli.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    out << cli.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion&) {
    out << cli.version() << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "vigil: " << e.what() << "\nRun 'vigil --help' for the options.\n";
    return 2;
  }
  return -1;
}

namespace {

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace

int Run(const Options& o, std::ostream& out, std::ostream& err) {
  bool headless = o.headless;
  if (!headless) {
    // The window back end arrives with the rendering work; until then every run is headless.
    out << (HasDisplay() ? "vigil: this build has no window back end yet; running headless\n"
                         : "vigil: no display found; running headless\n")
        << std::flush;  // before the engine's log lines on stderr
    headless = true;
  }
  if (!o.logFile.empty()) Log::OpenFile(o.logFile);
  // However the run ends the log file is closed, after the engine (declared below, so
  // destroyed first) has logged its last lines.
  struct RunEnd {
    ~RunEnd() { Log::CloseFile(); }
  } runEnd;

  EngineOptions eo;
  eo.seed = o.seed;
  Engine engine(eo);
  engine.SetClock(std::make_unique<SimulatedClock>(1.0 / o.fps));
  // The add-on's static facades read this engine until the run ends.
  const axEngineBinding binding(engine);

  std::error_code ec;
  std::filesystem::path dataDir = ResolveDataDir(o.dataDir, ec);
  if (dataDir.empty()) {
    Log::Error("No data folder could be chosen (set --data-dir or VIGIL_DATA_DIR); settings stay in memory");
    engine.AddSystem<StoredSettings>(StoredSettings::InMemory());
  } else {
    engine.AddSystem<StoredSettings>(StoredSettings::Open(dataDir));
  }

  // Systems in the order the frame calls them: physics steps, then input, network and
  // interface at frame begin, then audio.
  engine.AddSystem<PhysicsWorld>();
  auto& input = engine.AddSystem<InputSystem>(engine);
  engine.AddSystem<HttpClient>();
  engine.AddSystem<UiSystem>(engine);
  engine.AddSystem<AudioSystem>(OpenAudioBackend(headless));
  auto& services = engine.AddSystem<AppServices>();
  ScriptedInputSource* script = nullptr;
  if (!o.input.empty()) {
    ScriptParseResult parsed = LoadInputScript(o.input);
    if (!parsed.ok()) {
      err << "vigil: " << parsed.error->ToString() << '\n';
      return 2;
    }
    script = &input.AddSource<ScriptedInputSource>(std::move(parsed.script));
    InstallScriptVerbs(engine, *script);
  }
  if (o.level >= 0) {
    if (auto* settings = engine.GetSystem<StoredSettings>()) settings->SetInt("VigilLevel", o.level);
  }

  RegisterSmokeScene(engine);
  content::RegisterGameScenes(engine);
  const std::string start = o.scene.empty() || o.demo ? content::kSceneSplash : o.scene;
  if (!engine.HasScene(start)) {
    err << "vigil: unknown scene '" << start << "' (known: Splash, MainMenu, Cutscene, GamePlay, " << kSmokeScene
        << ")\n";
    return 2;
  }
  DemoBot* bot = nullptr;
  if (o.demo) bot = &input.AddSource<DemoBot>(engine, o.allLevels ? 5 : 1, out);
  engine.LoadSceneImmediately(start);

  // Without a stop condition: the demo runs until its bot is done, a script until its last
  // line has run, anything else 3 s of game time.
  const bool byFrames = o.frames >= 0;
  const bool untilDone = o.seconds < 0 && !byFrames && (bot || script);
  const double seconds = o.seconds >= 0 ? o.seconds : 3.0;
  std::int64_t pausedFrames = 0;
  while (!engine.QuitRequested() && !services.QuitRequested()) {
    if (untilDone) {
      if (bot ? bot->Done() : script->Finished()) break;
      // A paused game holds a script still; headless, nobody is there to resume it.
      if (engine.GetTime().TimeScale() == 0.0f) {
        if (++pausedFrames > 60 * o.fps) {
          Log::Error("The game stayed paused for 60 s and the script waits for game time; stopping");
          break;
        }
      } else {
        pausedFrames = 0;
      }
    } else if (byFrames ? static_cast<std::int64_t>(engine.GetTime().FrameCount()) >= o.frames
                        : engine.GetTime().FrameTime() + 1e-9 >= seconds) {
      break;
    }
    engine.RunFrame();
    if (script && script->Failed()) {
      err << "vigil: " << script->Failure()->ToString() << '\n';
      return 2;
    }
  }

  out << "vigil: scene '" << engine.ActiveSceneName() << "', " << engine.GetTime().FrameCount() << " frames, "
      << engine.PhysicsStepCount() << " physics steps, " << engine.GetTime().FrameTime() << " s of game time\n";
  int code = 0;
  if (bot) code = bot->PrintSummary() ? 0 : 1;
  if (!o.dump.empty() && !WriteStateDump(engine, o.dump)) code = 1;
  return code;
}

}  // namespace vigil::app
