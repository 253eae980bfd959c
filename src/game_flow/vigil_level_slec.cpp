#include "game_flow/vigil_level_slec.h"

#include <string>

#include "game_flow/screen_message.h"
#include "game_flow/stored_settings_keys.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/storage/stored_settings.h"
#include "platform/ui/button.h"

namespace vigil {

namespace {
constexpr double kLoadDelaySeconds = 3.0;
constexpr std::size_t kLockMarkerChild = 1;
void NullReference(std::string_view what) {
  Log::Error("NullReferenceException: VigilLevel_Slec." + std::string(what));
}
}  // namespace

void VigilLevel_Slec::Start() {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) return NullReference("Start: no StoredSettings");
  // A count below 1 (a fresh install, or a damaged store) would lock even the first level.
  if (settings->GetInt(kKeyUnlockVigilLv) < 1) settings->SetInt(kKeyUnlockVigilLv, 1);
  VigilUnlock = settings->GetInt(kKeyUnlockVigilLv);
  Unlock_Lv(VigilUnlock);
  const int newest = VigilUnlock - 1;
  // A count outside the table (a hand-edited store) would index past it: no highlight then.
  if (newest < 0 || newest >= static_cast<int>(Outline.size()))
    return NullReference("Outline has no entry " + std::to_string(newest));
  if (!Outline[static_cast<std::size_t>(newest)])
    return NullReference("Outline[" + std::to_string(newest) + "] is not set");
  Outline[static_cast<std::size_t>(newest)]->SetActive(true);
}

void VigilLevel_Slec::Unlock_Lv(int num) {
  for (int i = 0; i < num; ++i) {
    if (i >= static_cast<int>(LvBtn.size())) return NullReference("LvBtn has no entry " + std::to_string(i));
    Button* button = LvBtn[static_cast<std::size_t>(i)].Get();
    if (!button) return NullReference("LvBtn[" + std::to_string(i) + "] is not set");
    Transform& t = button->GetTransform();
    if (t.ChildCount() <= kLockMarkerChild)
      return NullReference("LvBtn[" + std::to_string(i) + "] has no lock marker (child 1)");
    t.GetChild(kLockMarkerChild).GetSceneObject().SetActive(false);
  }
}

void VigilLevel_Slec::LevelButton(int Lvnumber) {
  StoredSettings* settings = GetEngine().GetSystem<StoredSettings>();
  if (!settings) return NullReference("LevelButton: no StoredSettings");
  settings->SetInt(kKeyVigilLevel, Lvnumber);
  if (Lvnumber >= VigilUnlock) {
    // Locked: the index is kept, and the player is told which level opens this one.
    if (ScreenMessage* message = ScreenMessage::Find(GetScene())) message->Show(LockedMessage(Lvnumber));
    return;
  }
  if (!Loading) return NullReference("Loading is not set");
  Loading->SetActive(true);
  // Every valid press schedules its own load; the last unlocked level pressed is the one
  // played, even when a locked press stored its index since.
  chosenLevel_ = Lvnumber;
  Invoke("Cutscene", kLoadDelaySeconds, [this] { Cutscene(); });
}

std::string VigilLevel_Slec::LockedMessage(int Lvnumber) {
  // Buttons count levels from 1; winning the level before a locked one unlocks it.
  return "Level " + std::to_string(Lvnumber + 1) + " is locked.\nWin level " + std::to_string(Lvnumber) +
         " to unlock it.";
}

void VigilLevel_Slec::Cutscene() {
  if (chosenLevel_ >= 0)
    if (StoredSettings* settings = GetEngine().GetSystem<StoredSettings>())
      settings->SetInt(kKeyVigilLevel, chosenLevel_);
  GetEngine().LoadScene(kSceneCutscene);
}

}  // namespace vigil
