#pragma once
// The names the game flow shares with the stored settings, the scene loader and analytics.
// Every screen reads and writes through these, so the writer and the reader of a value agree.
#include <string>
#include <string_view>

namespace vigil {

// Number of levels; level indices run from 0 to kLevelCount - 1.
inline constexpr int kLevelCount = 5;

// Stored settings keys (an absent key reads as 0).
inline constexpr std::string_view kKeyVigilLevel = "VigilLevel";         // level to play next, 0..4
inline constexpr std::string_view kKeyUnlockVigilLv = "UnlockVigil_Lv";  // unlocked levels, 1..5
inline constexpr std::string_view kKeyPrice = "Price";                   // coin balance
inline constexpr std::string_view kKeyMusic = "music";                   // 1 = off, anything else on
inline constexpr std::string_view kKeySound = "sound";                   // 1 = muted, anything else on
inline constexpr std::string_view kKeyQuality = "Quality";               // 1 low, 3 high, else no choice

// A desktop player's settings, apart from the three switches above. An absent key means the
// default, not 0 (a volume or a sensitivity of 0 would look like a broken game).
inline constexpr std::string_view kKeyMouseSensitivity = "mouseSensitivity";  // percent, default 100
inline constexpr std::string_view kKeyInvertY = "invertY";                    // 1 = mouse up looks down
inline constexpr std::string_view kKeyMasterVolume = "masterVolume";          // percent, default 100
inline constexpr std::string_view kKeyFullscreen = "fullscreen";              // 1 = full screen, else window

// Stored values with a fixed meaning.
inline constexpr int kSwitchOffValue = 1;    // "music" / "sound" switched off
inline constexpr int kSwitchOnValue = 0;     // what the settings screen writes for "on"
inline constexpr int kQualityLowValue = 1;   // engine quality level 0
inline constexpr int kQualityHighValue = 3;  // engine quality level 2
inline constexpr int kMouseSensitivityDefault = 100;
inline constexpr int kMouseSensitivityMin = 25;
inline constexpr int kMouseSensitivityMax = 300;
inline constexpr int kMouseSensitivityStep = 25;
inline constexpr int kMasterVolumeDefault = 100;
inline constexpr int kMasterVolumeStep = 10;

// Scenes loaded by name.
inline constexpr std::string_view kSceneMainMenu = "MainMenu";
inline constexpr std::string_view kSceneCutscene = "Cutscene";
inline constexpr std::string_view kSceneGamePlay = "GamePlay";

// Analytics event names; the last three are sent with the level index appended.
inline constexpr std::string_view kEventMenu = "menu";
inline constexpr std::string_view kEventGameplay = "gameplay";
inline constexpr std::string_view kEventLevelComplete = "cmp_lv";
inline constexpr std::string_view kEventLevelFail = "fail_lv";

// "gameplay" + 0 -> "gameplay0": decimal, no leading zeros, no separator.
inline std::string LevelEventName(std::string_view prefix, int levelIndex) {
  std::string name(prefix);
  name += std::to_string(levelIndex);
  return name;
}

}  // namespace vigil
