#pragma once
// The game's sounds by name. The built-in ones are synthesised in code the first time they are
// asked for (no sound files from elsewhere); WAV files can be added under their own names.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

class AudioClip;

namespace clips {
inline constexpr std::string_view kRopeThrow = "rope_throw";  // a whoosh as the rope flies
inline constexpr std::string_view kRopePull = "rope_pull";    // the rope goes taut and pulls
inline constexpr std::string_view kHookshotFire = "hookshot_fire";
inline constexpr std::string_view kUiClick = "ui_click";
inline constexpr std::string_view kPunch = "punch";
inline constexpr std::string_view kHit = "hit";  // a blow landing on someone
inline constexpr std::string_view kShot = "shot";
inline constexpr std::string_view kHurt = "hurt";               // the hero takes a hit
inline constexpr std::string_view kLand = "land";               // a landing thump
inline constexpr std::string_view kMenuMusic = "music_menu";    // calm, loops seamlessly
inline constexpr std::string_view kLevelMusic = "music_level";  // driving, loops seamlessly
}  // namespace clips

class AudioClipLibrary {
 public:
  // The clip of that name, made on first use; null (and one error line per name) when unknown.
  std::shared_ptr<const AudioClip> Get(std::string_view name);
  bool Has(std::string_view name) const;
  // Every name Get knows, built-in and added.
  std::vector<std::string> Names() const;

  // Adds or replaces a clip under its own name. A null clip is ignored.
  void Add(std::shared_ptr<const AudioClip> clip);
  // Loads a WAV file and adds it under the file's stem. False, with the reason in the log, when
  // the file is refused.
  bool AddWav(const std::filesystem::path& path);

  // The built-in sounds, made fresh (for the library and for tests).
  static std::shared_ptr<const AudioClip> Synthesise(std::string_view name);
  static const std::vector<std::string_view>& BuiltInNames();

 private:
  std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips_;
  std::set<std::string, std::less<>> missingSaid_;
};

}  // namespace vigil
