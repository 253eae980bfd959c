#include "app/app.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "app/bake_navmesh.h"
#include "app/demo_bot.h"
#include "app/input_recorder.h"
#include "app/monkey.h"
#include "app/script_verbs.h"
#include "app/smoke_scene.h"
#include "app/start_quality.h"
#include "app/state_dump.h"
#include "app/window_devices.h"
#include "app/window_run.h"
#include "character/ax_engine_binding.h"
#include "content/game_scenes.h"
#include "game_flow/player_preferences.h"
#include "game_flow/stored_settings_keys.h"
#include "game_flow/stored_values.h"
#include "platform/audio/audio_system.h"
#include "platform/core/core.h"
#include "platform/devices/device_script.h"
#include "platform/input/input_system.h"
#include "platform/input/scripted_input_source.h"
#include "platform/navigation/navigation_world.h"
#include "platform/net/http_client.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera.h"
#include "platform/render/render_system.h"
#include "platform/services/app_services.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_system.h"

#ifndef VIGIL_VERSION
#define VIGIL_VERSION "0.0.0"
#endif

namespace vigil::app {

namespace {

// CLI11's ranges compare with < and >, which NaN passes, and print DBL_MAX in full.
// Runs stop on unscaled game time, the clock scripts use too; nothing past a script's latest
// time can be reached.
const CLI::Validator kGameSeconds(
    [](std::string& text) -> std::string {
      double value = 0.0;
      if (!CLI::detail::lexical_cast(text, value)) return "Value " + PrintableText(text) + " is not a number";
      if (!std::isfinite(value) || value < 0.0 || value > kMaxScriptSeconds)
        return "Value " + PrintableText(text) + " is not a number of seconds from 0 to 1000000";
      return {};
    },
    "0..1000000");

// A thousand frames a second for the longest run a script can name.
constexpr std::int64_t kMaxFrames = 1'000'000'000;

// Whole numbers only, checked as text: CLI11 would wrap "-1" into an unsigned seed.
const CLI::Validator kSeed(
    [](std::string& text) -> std::string {
      const bool digits =
          !text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string::npos;
      std::uint64_t value = 0;
      if (!digits || std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        return "Value " + PrintableText(text) + " is not a seed from 0 to 18446744073709551615";
      return {};
    },
    "0..18446744073709551615");

// WxH with both sides 1..8192 pixels.
bool ParseSize(const std::string& text, int& width, int& height) {
  const auto x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  auto number = [](const std::string& part, int& out) {
    if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(part);
    return out >= 1 && out <= 8192;
  };
  return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

// The demo's own data folder: the bot's coins and unlocks never reach the player's save. It
// is removed when the run ends, after the log file in it has been closed.
class TemporaryDataDir {
 public:
  bool Create(std::error_code& ec) {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return false;
    std::string pattern = (base / "vigil-demo-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      ec = std::error_code(errno, std::generic_category());
      return false;
    }
    path_ = pattern;
    return true;
  }
  ~TemporaryDataDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

constexpr const char* kLogFileName = "vigil.log";
// The first line of a --record script: what the run was started with.
constexpr const char* kRecordHeader = "# recorded by vigil:";

// The devices' picture size and a probed quality are part of how the run went: a headless
// replay lays the interface out on the same size and draws at the same quality.
std::string RecordHeader(const Options& o, const RenderSystem* devices, int quality) {
  std::string header =
      std::string(kRecordHeader) + " --seed " + std::to_string(o.seed) + " --fps " + std::to_string(o.fps);
  if (!o.scene.empty()) header += " --scene " + o.scene;
  if (o.level >= 0) header += " --level " + std::to_string(o.level);
  if (devices) header += " --size " + std::to_string(devices->Width()) + "x" + std::to_string(devices->Height());
  if (quality >= 0) header += " --quality " + std::to_string(quality);
  header += "\n# play it back with: vigil --headless --replay FILE (from the same stored settings)\n";
  return header;
}

// A window's wall clock, read just before the frame so that the frame's step can be recorded
// ahead of what the frame itself records.
class WallClock final : public Clock {
 public:
  double Measure() {
    next_ = real_.NextFrameInterval();
    measured_ = true;
    return next_;
  }
  double NextFrameInterval() override {
    if (!measured_) Measure();
    measured_ = false;
    return next_;
  }

 private:
  RealClock real_;
  double next_ = 0.0;
  bool measured_ = false;
};

}  // namespace

int ParseCommandLine(int argc, const char* const* argv, Options& o, std::ostream& out, std::ostream& err) {
  CLI::App cli{"Vigil: cross the city by rope, hookshot and flight, and fight through five levels."};
  cli.set_version_flag("--version", std::string("vigil ") + VIGIL_VERSION);
  cli.add_flag("--headless", o.headless, "No window and no audio device; every frame advances game time by 1/fps");
  auto* fps = cli.add_option("--fps", o.fps,
                             "Frames per second of game time in headless runs (default 60); given with a window, "
                             "its frames step by exactly 1/fps too")
                  ->check(CLI::Range(1, 1000));
  auto* frames = cli.add_option("--frames", o.frames, "Stop after this many frames")
                     ->check(CLI::Range(std::int64_t{0}, kMaxFrames));
  cli.add_option("--seconds", o.seconds, "Stop after this much unscaled game time, in seconds (paused frames count)")
      ->check(kGameSeconds)
      ->excludes(frames);
  cli.add_option("--data-dir", o.dataDir,
                 "Folder for stored settings and logs (default $VIGIL_DATA_DIR, else $XDG_DATA_HOME/vigil, "
                 "else ~/.local/share/vigil)");
  cli.add_option("--seed", o.seed, "Seed of the random source (default 1)")->check(kSeed);
  cli.add_option("--scene", o.scene, "Scene to start in");
  cli.add_option("--dump", o.dump, "Write the run's state as JSON to FILE when the run ends");
  cli.add_option("--log-file", o.logFile, "Also append the engine log to FILE");
  cli.add_option("--input", o.input, "Play a scripted input file (TIME VERB ARGS per line; see docs/input_script.md)");
  cli.add_option("--level", o.level, "Store this level (0 to 4) as the next one to play before the first scene")
      ->check(CLI::Range(0, 4));
  auto* demo = cli.add_flag("--demo", o.demo, "A bot plays the game from the splash to the win panel");
  cli.add_flag("--monkey", o.monkey,
               "Headless: random input through the player's own paths, the game's invariants checked every frame")
      ->excludes(demo);
  cli.add_option("--record", o.record, "Write the input the run read as an input script to FILE");
  cli.add_option("--replay", o.replay, "Play back an input script written by --record");
  cli.add_flag("--all-levels", o.allLevels, "With --demo: play all five levels in turn")->needs(demo);
  std::string size;
  cli.add_option("--size", size, "Window (or headless picture) size in pixels, WxH (default 1280x720)")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            int w = 0, h = 0;
            return ParseSize(text, w, h) ? std::string() : "Value " + text + " is not a size WxH of 1 to 8192 pixels";
          },
          "WxH"));
  cli.add_flag("--fullscreen", o.fullscreen, "Open the window full screen (this run only)");
  cli.add_flag("--verbose", o.verbose, "Print the log's messages on the terminal too, not only its errors");
  cli.add_option("--screenshot", o.screenshot, "Write a PNG of the last frame to FILE (headless too)");
  cli.add_option("--bake-navmesh", o.bakeNavmesh,
                 "Bake level N's navmesh into the file the level names (assets/levels/levelN.navmesh) and stop")
      ->check(CLI::Range(0, 4));
  cli.add_option("--quality", o.quality, "Graphics quality for this run (0 to 2), not stored")->check(CLI::Range(0, 2));
  cli.add_flag("--draw-every-frame", o.drawEveryFrame, "Headless: draw every frame offscreen, as a window would");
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
  if (!size.empty()) ParseSize(size, o.width, o.height);
  o.fixedStep = fps->count() > 0;
  if (o.monkey && !o.headless) {
    err << "vigil: --monkey needs --headless\nRun 'vigil --help' for the options.\n";
    return 2;
  }
  if (!o.replay.empty()) {
    if (!o.input.empty() || o.monkey) {
      err << "vigil: --replay plays one script; it goes with neither --input nor --monkey\n";
      return 2;
    }
    // The run is started as it was recorded, unless the command line says otherwise.
    std::ifstream in(o.replay);
    std::string line;
    if (!in || !std::getline(in, line) || line.rfind(kRecordHeader, 0) != 0) {
      err << "vigil: " << o.replay << " is not a script written by --record\n";
      return 2;
    }
    std::istringstream words(line.substr(std::string_view(kRecordHeader).size()));
    std::string option, value;
    while (words >> option >> value) {
      if (cli.count(option) > 0) continue;
      try {
        if (option == "--seed") o.seed = std::stoull(value);
        if (option == "--fps") o.fps = std::clamp(std::stoi(value), 1, 1000);
        if (option == "--scene") o.scene = value;
        if (option == "--level") o.level = std::clamp(std::stoi(value), 0, 4);
        if (option == "--seconds" && cli.count("--frames") == 0) o.seconds = std::clamp(std::stod(value), 0.0, 1e6);
        if (option == "--quality") o.quality = std::clamp(std::stoi(value), 0, 2);
        if (option == "--size" && !ParseSize(value, o.width, o.height)) throw std::invalid_argument("size");
      } catch (const std::exception&) {
        err << "vigil: " << o.replay << ": bad value '" << value << "' for " << option << '\n';
        return 2;
      }
    }
    o.input = o.replay;
  }
  return -1;
}

int Run(const Options& o, std::ostream& out, std::ostream& err) {
  // Declared first so that it goes last, once the log file inside it is closed.
  TemporaryDataDir demoData;
  const std::size_t linesBefore = Log::LinesWritten();
  // Errors always reach the terminal; the rest of the log (the game's progress lines) only
  // with --verbose. The log file and the state dump keep every line.
  Log::SetStderrMessagesEnabled(o.verbose);
  if (!o.logFile.empty()) Log::OpenFile(o.logFile);
  // However the run ends the log file is closed, after the engine (declared below, so
  // destroyed first) has logged its last lines.
  struct RunEnd {
    ~RunEnd() {
      Log::CloseFile();
      Log::SetStderrMessagesEnabled(true);
    }
  } runEnd;
  if (o.bakeNavmesh >= 0) return BakeLevelNavMesh(o.bakeNavmesh, out, err);

  EngineOptions eo;
  eo.seed = o.seed;
  Engine engine(eo);
  // The add-on's static facades read this engine until the run ends.
  const axEngineBinding binding(engine);

  // Systems in the order the frame calls them: physics steps, then input, network and
  // interface at frame begin, then audio. The stored settings have no part in the frame; they
  // are opened once it is known whether the demo plays.
  engine.AddSystem<PhysicsWorld>();
  engine.AddSystem<NavigationWorld>(engine);
  auto& input = engine.AddSystem<InputSystem>(engine);
  engine.AddSystem<HttpClient>();
  engine.AddSystem<UiSystem>(engine);
  auto& services = engine.AddSystem<AppServices>();
  // Drawing comes last in the frame, after everything it shows has moved.
  Display display = SetUpDisplay(engine, o, out);
  RenderSystem& render = *display.render;
  // A run without a window has no sound device either.
  auto& audio = engine.AddSystem<AudioSystem>(OpenAudioBackend(display.headless));
  // The script is read now: its device lines (a windowed run's record) need the devices.
  std::optional<ScriptParseResult> parsed;
  DeviceScript deviceScript;
  if (!o.input.empty()) {
    parsed = LoadInputScript(o.input);
    if (parsed->ok()) deviceScript = DeviceScript::TakeFrom(parsed->script);
  }
  // The window's keyboard, mouse, gamepads and fingers. Headless runs read scripts only, and
  // a script's device lines go through the devices' router as a window's events would.
  std::unique_ptr<WindowDevices> devices;
  if (display.window || !deviceScript.Empty())
    devices = std::make_unique<WindowDevices>(engine, input, display.window, render);
  // A window runs on the wall clock unless --fps asks for exact steps; headless runs step
  // exactly 1/fps, and a replay steps as its record says.
  SimulatedClock* steppedClock = nullptr;
  WallClock* wallClock = nullptr;
  if (display.headless || o.fixedStep || !o.replay.empty()) {
    auto clock = std::make_unique<SimulatedClock>(1.0 / o.fps);
    steppedClock = clock.get();
    engine.SetClock(std::move(clock));
  } else {
    auto clock = std::make_unique<WallClock>();
    wallClock = clock.get();
    engine.SetClock(std::move(clock));
  }
  // Asked for the window but there is none: the demo plays instead, headless.
  const bool demo = o.demo || (!o.headless && display.headless && o.input.empty() && o.scene.empty() && o.frames < 0 &&
                               o.seconds < 0);
  if (demo && !o.demo) out << "vigil: playing the demo headless instead\n" << std::flush;

  std::error_code ec;
  std::filesystem::path dataDir;
  if ((demo || o.monkey) && o.dataDir.empty()) {
    if (demoData.Create(ec)) {
      dataDir = demoData.path();
      out << "vigil: the " << (o.monkey ? "monkey" : "demo") << " plays in a temporary data folder ("
          << dataDir.string() << ", removed afterwards); your save is not touched\n"
          << std::flush;
    } else {
      out << "vigil: the " << (o.monkey ? "monkey" : "demo")
          << " plays with its settings in memory; your save is not touched\n"
          << std::flush;
    }
  } else {
    dataDir = ResolveDataDir(o.dataDir, ec);
  }
  if (dataDir.empty()) {
    if (!demo || !o.dataDir.empty())
      Log::Error("No data folder could be chosen (set --data-dir or VIGIL_DATA_DIR); settings stay in memory");
    engine.AddSystem<StoredSettings>(StoredSettings::InMemory());
  } else {
    engine.AddSystem<StoredSettings>(StoredSettings::Open(dataDir));
    // The run's log beside the save, unless one was asked for: every line, the progress lines
    // the terminal leaves out included.
    if (o.logFile.empty()) {
      std::error_code made;
      std::filesystem::create_directories(dataDir, made);
      const std::string logPath = (dataDir / kLogFileName).string();
      if (std::FILE* f = std::fopen(logPath.c_str(), "w")) std::fclose(f);  // this run's lines only
      Log::OpenFileWithRecent(logPath, linesBefore);
    }
  }
  BringStoredValuesIntoRange(*engine.GetSystem<StoredSettings>());

  render.SetQualityLevel(services.QualityLevel());
  services.QualityChanged().AddListener([&render](int level) { render.SetQualityLevel(level); });
  // The player's stored choices hold from the first frame, whichever scene comes first.
  // --fullscreen is for this run only; the stored choice stays as it is.
  services.SetFullscreen(o.fullscreen);
  ApplyStoredChoices(engine);
  if (o.drawEveryFrame) render.SetDrawEveryFrame(true);
  // --quality for this run, else the probed quality while the player has not chosen one.
  const int startQuality = StartQuality(o.quality, engine.GetSystem<StoredSettings>(),
                                        display.window ? render.Backend() : nullptr, render.Width(), render.Height());
  if (startQuality >= 0) services.SetQualityLevel(startQuality);
  if (o.fullscreen) services.SetFullscreen(true);
  FollowWindowMode(display, services);
  InputRecorder recorder(RecordHeader(o, devices ? &render : nullptr, startQuality));
  // A window's steps, or those a replay took from its record.
  const bool recordSteps = !o.record.empty() && (wallClock || deviceScript.HasSteps());
  if (devices && !o.record.empty()) {
    // Everything the devices read, as it arrives, at the time before the frame that reads it.
    devices->Router().SetObserver([&recorder, &engine](const DeviceEvent& e) {
      recorder.Add(engine.GetTime().UnscaledTime(), DeviceEventLine(e));
    });
  }
  // A replay in a window plays the recorded window, size and all; a live window's size is
  // the first thing its record says.
  if (display.window && !o.replay.empty()) devices->IgnoreWindowInput();
  if (display.window && o.replay.empty()) devices->AnnounceSize();
  ScriptedInputSource* script = nullptr;
  if (parsed) {
    if (!parsed->ok()) {
      err << "vigil: " << parsed->error->ToString() << '\n';
      return 2;
    }
    script = &input.AddSource<ScriptedInputSource>(std::move(parsed->script));
    InstallScriptVerbs(engine, *script);
    script->SetObserver([&recorder](const ScriptCommand& c, double at) { recorder.Add(at, c); });
    // The picture of this frame, written once it is drawn; a failure ends the run below.
    script->SetHandler(ScriptVerb::Screenshot, [&render](const ScriptCommand& c) -> std::optional<std::string> {
      render.RequestScreenshot(c.name);
      return std::nullopt;
    });
  }
  if (o.level >= 0) {
    if (auto* settings = engine.GetSystem<StoredSettings>()) settings->SetInt(kKeyVigilLevel, o.level);
  }

  RegisterSmokeScene(engine);
  content::RegisterGameScenes(engine);
  const std::string start = o.scene.empty() || o.demo ? std::string(content::kSceneSplash) : o.scene;
  if (!engine.HasScene(start)) {
    err << "vigil: unknown scene '" << start << "' (known: Splash, MainMenu, Cutscene, GamePlay, " << kSmokeScene
        << ")\n";
    return 2;
  }
  DemoBot* bot = nullptr;
  if (demo) bot = &input.AddSource<DemoBot>(engine, o.allLevels ? 5 : 1, out);
  // The monkey's touches go through the same fingers as a script's, added in the same order, so
  // its script replays frame for frame.
  // A replay's clicks on links, like the monkey's, open nothing.
  if (!o.replay.empty()) services.SetUrlOpener("true");
  Monkey* monkey = nullptr;
  if (o.monkey) {
    services.SetUrlOpener("true");  // its clicks on links open nothing
    monkey = &input.AddSource<Monkey>(engine, o.seed);
    monkey->RecordInto(recorder);
    // A script's verbs came with fingers of their own; the monkey shares them.
    ScriptPointer* fingers = input.GetSource<ScriptPointer>();
    monkey->UseFingers(fingers ? *fingers : input.AddSource<ScriptPointer>(engine));
  }
  engine.LoadSceneImmediately(start);

  // Without a stop condition: the demo runs until its bot is done, a headless script until
  // its last line has run, a headless smoke run 3 s of game time; a window stays open until
  // it is closed.
  const bool byFrames = o.frames >= 0;
  const bool untilDone = o.seconds < 0 && !byFrames && !monkey && (bot || (script && display.headless));
  // The monkey plays a minute unless told otherwise.
  const double seconds = o.seconds >= 0 ? o.seconds : (monkey ? 60.0 : display.headless ? 3.0 : -1.0);
  bool firstLevelFrame = false;
  // A window's log says which scene runs and which control a click reached, so a person at
  // the window (or a test driving it) can tell what each click did.
  std::string sceneRunning;
  if (display.window) {
    if (auto* ui = engine.GetSystem<UiSystem>())
      ui->onButtonClicked.AddListener(
          [](Button* b) { Log::Message("Clicked '" + (b ? b->GetSceneObject().Name() : std::string()) + "'"); });
  }
  while (!engine.QuitRequested() && !services.QuitRequested()) {
    if (untilDone) {
      // Scripts run on unscaled time, so a paused game cannot hold one still.
      if (bot ? bot->Done() : script->Finished() && deviceScript.Finished()) break;
    } else if (byFrames ? static_cast<std::int64_t>(engine.GetTime().FrameCount()) >= o.frames
                        : seconds >= 0.0 && engine.GetTime().UnscaledTime() + 1e-9 >= seconds) {
      break;
    }
    // The ear rides on the active camera unless the scene put a listener somewhere itself.
    Camera* camera = Camera::Main(engine.GetScene());
    audio.FollowObject(camera ? &camera->GetSceneObject() : nullptr);
    const double frameStart = engine.GetTime().UnscaledTime();
    if (devices) devices->BeforeFrame(deviceScript.Empty() ? nullptr : &deviceScript, steppedClock);
    // The wall clock's step, recorded ahead of the frame's own lines.
    if (recordSteps) recorder.Add(frameStart, StepLine(wallClock ? wallClock->Measure() : steppedClock->Interval()));
    if (o.observer) o.observer->BeforeFrame(engine);
    engine.RunFrame();
    if (o.observer) o.observer->AfterFrame(engine);
    if (display.window && engine.ActiveSceneName() != sceneRunning) {
      sceneRunning = engine.ActiveSceneName();
      Log::Message("Scene '" + sceneRunning + "' running");
    }
    // One line when the first level frame is done (and drawn, in a window): start-up is timed to it.
    if (!firstLevelFrame && engine.ActiveSceneName() == "GamePlay") {
      firstLevelFrame = true;
      Log::Message("First GamePlay frame done");
    }
    if (monkey) {
      if (const std::string broken = monkey->Check(); !broken.empty()) {
        const std::string path = o.record.empty() ? "monkey-seed-" + std::to_string(o.seed) + ".txt" : o.record;
        recorder.SetEnd(engine.GetTime().UnscaledTime());
        const bool written = recorder.Write(path);
        err << "vigil: monkey seed " << o.seed << " at " << engine.GetTime().UnscaledTime() << " s in '"
            << engine.ActiveSceneName() << "': " << broken << "; "
            << (written ? "its input is in " + path : "its input could not be written to " + path) << '\n';
        if (!o.dump.empty()) WriteStateDump(engine, o.dump);
        return 3;
      }
    }
    if (script && script->Failed()) {
      err << "vigil: " << script->Failure()->ToString() << '\n';
      return 2;
    }
    if (render.ScreenshotError()) {
      err << "vigil: " << *render.ScreenshotError() << '\n';
      return 1;
    }
  }

  out << "vigil: scene '" << engine.ActiveSceneName() << "', " << engine.GetTime().FrameCount() << " frames, "
      << engine.PhysicsStepCount() << " physics steps, " << engine.GetTime().FrameTime() << " s of game time\n";
  int code = 0;
  if (!o.screenshot.empty() && !render.TakeScreenshot(o.screenshot)) {
    err << "vigil: " << render.ScreenshotError().value_or("cannot take the screenshot") << '\n';
    code = 1;
  }
  if (bot) code = bot->PrintSummary() ? 0 : 1;
  if (monkey) {
    out << "vigil: monkey seed " << o.seed << ": " << monkey->Actions() << " inputs over "
        << engine.GetTime().UnscaledTime() << " s (" << monkey->Reached() << "), every invariant held\n";
  }
  recorder.SetEnd(engine.GetTime().UnscaledTime());
  if (!o.record.empty() && !recorder.Write(o.record)) {
    err << "vigil: cannot write the input to " << o.record << '\n';
    code = 1;
  }
  if (!o.dump.empty() && !WriteStateDump(engine, o.dump)) code = 1;
  return code;
}

}  // namespace vigil::app
