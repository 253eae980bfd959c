// The screens, the level controller and the advertising hooks.
#include "content/component_registry.h"
#include "game_flow/ads_manager.h"
#include "game_flow/banner_ad.h"
#include "game_flow/cross_promotion.h"
#include "game_flow/cut_scene.h"
#include "game_flow/desktop_settings.h"
#include "game_flow/game_controller.h"
#include "game_flow/loading_ads.h"
#include "game_flow/panel_ads.h"
#include "game_flow/rewarded_ad_panel.h"
#include "game_flow/screen_message.h"
#include "game_flow/ui_click_sound.h"
#include "game_flow/vigil_level_slec.h"
#include "game_flow/vigil_menu.h"
#include "game_flow/vigil_setting.h"
#include "game_flow/vigil_splash.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"

namespace vigil::content {

void RegisterGameFlowComponents(ComponentRegistry& r) {
  r.Add<GameController>("GameController")
      .Object("Enviroment", &GameController::Enviroment)
      .Object("Player", &GameController::Player)
      .Object("LevelComplete", &GameController::LevelComplete)
      .Object("LevelFail", &GameController::LevelFail)
      .Object("ResumePanel", &GameController::ResumePanel)
      .Object("InstructionPanel", &GameController::InstructionPanel)
      .Object("Loading", &GameController::Loading)
      .Object("VigilUi", &GameController::VigilUi)
      .Object("VigilUi2", &GameController::VigilUi2)
      .Object("Map", &GameController::Map)
      .ObjectList("Spawn", &GameController::Spawn)
      .ObjectList("Levels", &GameController::Levels)
      .StringList("Instruction", &GameController::Instruction)
      .IntList("Enemy", &GameController::Enemy, 0, 10000)
      .Ref<Text>("Instruction_Text", &GameController::Instruction_Text)
      .Method("OnDead_", &GameController::OnDead_)
      .Method("PlayerDead_", &GameController::PlayerDead_)
      .Method("CloseInstruction", &GameController::CloseInstruction)
      .Method("Pause", &GameController::Pause)
      .Method("Resume", &GameController::Resume)
      .Method("Restart1", &GameController::Restart1)
      .Method("Restart2", &GameController::Restart2)
      .Method("Home", &GameController::Home);

  auto cut = r.Add<CutScene>("CutScene");
  for (const auto& [name, field] : std::initializer_list<std::pair<const char*, Handle<SceneObject> CutScene::*>>{
           {"Environment", &CutScene::Environment},
           {"Intro_Screen", &CutScene::Intro_Screen},
           {"Fadeout", &CutScene::Fadeout},
           {"skipbtn", &CutScene::skipbtn},
           {"Fade_In", &CutScene::Fade_In},
           {"Sea_View", &CutScene::Sea_View},
           {"Camera_Cut", &CutScene::Camera_Cut},
           {"Camera_Cut2", &CutScene::Camera_Cut2},
           {"Camera_Cut3", &CutScene::Camera_Cut3},
           {"Brother", &CutScene::Brother},
           {"Brother_Intro", &CutScene::Brother_Intro},
           {"Gangster_Outer", &CutScene::Gangster_Outer},
           {"Gangster_Enter", &CutScene::Gangster_Enter},
           {"Camera_Cut4", &CutScene::Camera_Cut4},
           {"Camera_Cut5", &CutScene::Camera_Cut5},
           {"Car", &CutScene::Car},
           {"Car2", &CutScene::Car2},
           {"GangsterRechd", &CutScene::GangsterRechd},
           {"GangsterIntro", &CutScene::GangsterIntro},
           {"Gangster3", &CutScene::Gangster3},
           {"Gangster4", &CutScene::Gangster4},
           {"Loading", &CutScene::Loading},
           {"CompletePanel", &CutScene::CompletePanel},
           {"Hero_Run", &CutScene::Hero_Run},
           {"EndModel", &CutScene::EndModel},
           {"JusticeIntro", &CutScene::JusticeIntro},
           {"Dialogue", &CutScene::Dialogue},
           {"VS", &CutScene::VS}})
    cut.Object(name, field);
  cut.ObjectList("Cutscene", &CutScene::Cutscene)
      .Method("NextLoading", &CutScene::NextLoading)
      .Method("OnclickSkipbtn", &CutScene::OnclickSkipbtn);

  r.Add<VigilLevel_Slec>("VigilLevel_Slec")
      .RefList<Button>("LvBtn", &VigilLevel_Slec::LvBtn)
      .ObjectList("Outline", &VigilLevel_Slec::Outline)
      .Object("Loading", &VigilLevel_Slec::Loading)
      .MethodInt("LevelButton", &VigilLevel_Slec::LevelButton, 0, 4);

  r.Add<VigilMenu>("VigilMenu")
      .Ref<Text>("Pricetxt", &VigilMenu::Pricetxt)
      .String("moreGamesLink", &VigilMenu::moreGamesLink)
      .String("rateLink", &VigilMenu::rateLink)
      .String("privacyLink", &VigilMenu::privacyLink)
      .Method("Exit", &VigilMenu::Exit)
      .MethodString("LinkButton", &VigilMenu::LinkButton)
      .Method("WatchVideo", &VigilMenu::WatchVideo);

  r.Add<VigilSplash>("VigilSplash")
      .Object("MyLoading", &VigilSplash::MyLoading)
      .Object("PolicyPanel", &VigilSplash::PolicyPanel)
      .String("policyLink", &VigilSplash::policyLink)
      .Method("Acceptbtn", &VigilSplash::Acceptbtn)
      .MethodString("Refrence", &VigilSplash::Refrence);

  r.Add<UiClickSound>("UiClickSound").Float("volumeScale", &UiClickSound::volumeScale, 0.0, 1.0);
  r.Add<VigilSetting>("VigilSetting")
      .Object("BgMusic", &VigilSetting::BgMusic)
      .Object("UIMusic", &VigilSetting::UIMusic)
      .Object("MusicOff_Btn", &VigilSetting::MusicOff_Btn)
      .Object("MusicOn_Btn", &VigilSetting::MusicOn_Btn)
      .Object("Soundon_Btn", &VigilSetting::Soundon_Btn)
      .Object("Soundoff_Btn", &VigilSetting::Soundoff_Btn)
      .Object("Quality_Low", &VigilSetting::Quality_Low)
      .Object("Quality_High", &VigilSetting::Quality_High)
      .Method("MusicOn_Btn_", &VigilSetting::MusicOn_Btn_)
      .Method("MusicOff_Btn_", &VigilSetting::MusicOff_Btn_)
      .Method("Soundon_Btn_", &VigilSetting::Soundon_Btn_)
      .Method("Soundoff_Btn_", &VigilSetting::Soundoff_Btn_)
      .Method("Quality_Highuality", &VigilSetting::Quality_Highuality)
      .Method("Quality_Lowuality", &VigilSetting::Quality_Lowuality);

  r.Add<DesktopSettings>("DesktopSettings")
      .Ref<Text>("sensitivityText", &DesktopSettings::sensitivityText)
      .Ref<Text>("volumeText", &DesktopSettings::volumeText)
      .Ref<Text>("invertYText", &DesktopSettings::invertYText)
      .Ref<Text>("fullscreenText", &DesktopSettings::fullscreenText)
      .Method("SensitivityDown", &DesktopSettings::SensitivityDown)
      .Method("SensitivityUp", &DesktopSettings::SensitivityUp)
      .Method("VolumeDown", &DesktopSettings::VolumeDown)
      .Method("VolumeUp", &DesktopSettings::VolumeUp)
      .Method("InvertY_Btn", &DesktopSettings::InvertY_Btn)
      .Method("Fullscreen_Btn", &DesktopSettings::Fullscreen_Btn);
  r.Add<StoredChoices>("StoredChoices")
      .Ref<VigilSetting>("screen", &StoredChoices::screen)
      .Ref<DesktopSettings>("desktop", &StoredChoices::desktop);
  r.Add<ScreenMessage>("ScreenMessage")
      .Object("panel", &ScreenMessage::panel)
      .Ref<Text>("text", &ScreenMessage::text)
      .Float("seconds", &ScreenMessage::seconds, 0.5, 600.0)
      .Method("Close", &ScreenMessage::Close);
  r.Add<RewardedAdPanel>("RewardedAdPanel")
      .Object("panel", &RewardedAdPanel::panel)
      .Ref<Text>("countdownText", &RewardedAdPanel::countdownText)
      .Ref<Text>("artworkText", &RewardedAdPanel::artworkText)
      .Method("CloseRewarded", &RewardedAdPanel::CloseRewarded);

  r.Add<CrossPromotion>("CrossPromotion")
      .Bool("Android", &CrossPromotion::Android)
      .Bool("IOS", &CrossPromotion::IOS)
      .String("URL", &CrossPromotion::URL)
      .String("androidStoreAddress", &CrossPromotion::androidStoreAddress)
      .String("iosStoreAddress", &CrossPromotion::iosStoreAddress)
      .Method("OpenLink", &CrossPromotion::OpenLink);

  r.Add<AdsManager>("AdsManager")
      .String("provider", &AdsManager::provider)
      .Field("analyticsInitDelay",
             [](AdsManager& a, const Json& j, LoadContext& ctx, const std::string& p) {
               float v = 0;
               if (!ReadFloat(j, ctx, p, v, 0.0, 600.0)) return false;
               a.analyticsInitDelay = v;
               return true;
             })
      .Method("WatchVideo", &AdsManager::ShowRewardedAd);
  r.Add<bannerAd>("bannerAd");
  r.Add<LoadingAds>("LoadingAds");
  r.Add<panelAds>("panelAds");
}

}  // namespace vigil::content
