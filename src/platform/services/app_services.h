#pragma once
// What the game asks of the device around it: graphics quality, screen sleep and brightness,
// quitting, and showing a web page with the system's URL opener. The window and renderer
// read these values (or listen for quality changes); the game only sets them.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/event.h"

namespace vigil {

// One per run, held by the engine: GetEngine().GetSystem<AppServices>().
class AppServices final : public EngineSystem {
 public:
  static constexpr int kLowestQuality = 0;
  static constexpr int kHighestQuality = 2;
  static constexpr int kDefaultQuality = kHighestQuality;
  // Screen sleep timeout values besides a positive number of seconds.
  static constexpr int kNeverSleep = -1;
  static constexpr int kSystemSleep = -2;  // whatever the device is set to
  static constexpr const char* kOpenerEnvironment = "VIGIL_URL_OPENER";
  static constexpr const char* kDefaultOpener = "xdg-open";

  // The URL opener is taken from VIGIL_URL_OPENER when that is set and not empty.
  AppServices();

  int QualityLevel() const { return quality_; }
  // Clamped to kLowestQuality..kHighestQuality. QualityChanged runs only when the level
  // actually changes, with the new level.
  void SetQualityLevel(int level);
  Event<int>& QualityChanged() { return qualityChanged_; }

  // Full screen or a window. FullscreenChanged runs only when the mode actually changes; a
  // run without a window keeps the value and has nothing to switch.
  bool Fullscreen() const { return fullscreen_; }
  void SetFullscreen(bool fullscreen);
  Event<bool>& FullscreenChanged() { return fullscreenChanged_; }

  int ScreenSleepTimeout() const { return sleepTimeout_; }
  bool ScreenNeverSleeps() const { return sleepTimeout_ == kNeverSleep; }
  // Positive seconds, kNeverSleep or kSystemSleep; anything else is logged and ignored.
  void SetScreenSleepTimeout(int seconds);

  float Brightness() const { return brightness_; }
  // Clamped to 0..1; a value that is not a number is logged and ignored.
  void SetBrightness(float brightness);

  // The app loop ends the run at the end of the frame in which this was asked.
  void Quit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }

  // Hands an http or https address to the URL opener without waiting for it. False (and one
  // error line) when the address is refused, no opener is found on PATH, or it cannot start.
  // The address reaches the opener as one argument, byte for byte; no shell is involved.
  bool OpenUrl(std::string_view url);
  // Addresses that could not be shown since the last call, oldest first: refused, no opener,
  // or an opener that ended with a failure (xdg-open without a browser does, after a moment).
  // The game tells the player where the page is instead. Keeps the last few only.
  std::vector<std::string> TakeFailedUrls();
  static constexpr std::size_t kFailedUrlsKept = 4;
  // A program name looked up on PATH, or a path containing '/' used as is.
  void SetUrlOpener(std::string program) { opener_ = std::move(program); }
  const std::string& UrlOpener() const { return opener_; }

 private:
  int quality_ = kDefaultQuality;
  int sleepTimeout_ = kSystemSleep;
  float brightness_ = 1.0f;
  bool quitRequested_ = false;
  std::string opener_;
  Event<int> qualityChanged_;
  bool fullscreen_ = false;
  Event<bool> fullscreenChanged_;
  // Shared with the threads that wait for openers, which may outlive this object.
  struct FailedUrls {
    std::mutex mutex;
    std::vector<std::string> urls;
    void Add(std::string url);
  };
  std::shared_ptr<FailedUrls> failedUrls_ = std::make_shared<FailedUrls>();
};

}  // namespace vigil
