#!/usr/bin/env python3
"""Writes the game's scene and level files under assets/ (the JSON is the committed source;
this script is how it was laid out). Deterministic: the same script gives the same files.

    scripts/make_content.py            # rewrite assets/scenes/*.json and assets/levels/*.json
    scripts/make_content.py --navmesh build/src/app/vigil
                                       # ...and bake assets/levels/level*.navmesh with that game
A level whose .navmesh no longer matches its buildings bakes at load (and says so in the log);
the content tests fail until the navmeshes are baked again.
"""
import argparse
import json
import math
import os
import random
import subprocess

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
REF_W, REF_H = 1280, 720

# ---------------------------------------------------------------- helpers


def obj(name, components=None, children=None, active=True, position=None, euler=None, scale=None, tag=None,
        layer=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if layer is not None:
        o["layer"] = layer
    if not active:
        o["active"] = False
    if position is not None:
        o["position"] = [round(v, 3) for v in position]
    if euler is not None:
        o["euler"] = [round(v, 3) for v in euler]
    if scale is not None:
        o["scale"] = scale
    if components:
        o["components"] = components
    if children:
        o["children"] = children
    return o


def rect(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=None, stretch=False):
    r = {"type": "RectTransform"}
    if stretch:
        r["anchorMin"] = [0, 0]
        r["anchorMax"] = [1, 1]
        r["sizeDelta"] = [0, 0]
        return r
    r["anchorMin"] = list(anchor)
    r["anchorMax"] = list(anchor)
    r["pivot"] = list(pivot if pivot else anchor)
    r["anchoredPosition"] = list(pos)
    r["sizeDelta"] = list(size)
    return r


def text(name, value, anchor=(0.5, 0.5), pos=(0, 0), size=(400, 60), font=28, align="MiddleCenter",
         color="#ffffff", active=True):
    return obj(name, [rect(anchor, pos, size),
                      {"type": "Text", "text": value, "fontSize": font, "alignment": align, "color": color,
                       "raycastTarget": False}], active=active)


def calls(*pairs):
    out = []
    for p in pairs:
        c = {"target": p[0], "call": p[1]}
        if len(p) > 2:
            c["arg"] = p[2]
        out.append(c)
    return out


def button(name, label, on_click, anchor=(0.5, 0.5), pos=(0, 0), size=(260, 80), color="#2b6cdfd9", font=28,
           active=True, children=None):
    kids = [text(name + "Label", label, size=size, font=font)] if label is not None else []
    if children:
        kids += children
    return obj(name, [rect(anchor, pos, size), {"type": "Image", "color": color},
                      {"type": "Button", "onClick": on_click}], kids, active=active)


def panel(name, children, color="#101826d0", active=True, size=None, anchor=(0.5, 0.5), pos=(0, 0), extra=None):
    comps = [rect(stretch=True) if size is None else rect(anchor, pos, size), {"type": "Image", "color": color}]
    if extra:
        comps += extra
    return obj(name, comps, children, active=active)


def canvas(name, children, order=0):
    return obj(name, [{"type": "Canvas", "sortingOrder": order},
                      {"type": "CanvasScaler", "referenceResolution": [REF_W, REF_H], "matchWidthOrHeight": 0.5},
                      {"type": "RectTransform"}], children)


def loading_overlay(name, active=False, ads=True):
    # A panel with no buttons: keys have nothing to press behind it.
    extra = ([{"type": "LoadingAds"}] if ads else []) + [{"type": "UiPanel"}]
    return panel(name, [
        text(name + "Text", "Loading...", pos=(0, 40), font=40),
        obj(name + "Bar", [rect((0.5, 0.5), (0, -30), (600, 24)), {"type": "Image", "color": "#3aa0ffff",
                                                                      "filled": True, "fillAmount": 0.0}]),
    ], color="#05080ff0", active=active, extra=extra)


def ui_sound(name="UiSound"):
    # Every button press clicks through this source; the stored sound switch mutes it.
    return obj(name, [{"type": "AudioSource", "playOnAwake": False, "volume": 0.8}, {"type": "UiClickSound"}])


def ads_manager():
    return obj("AdsManager", [{"type": "AdsManager", "provider": "house"}])


def message_box():
    # Short messages: a page no browser could show, a locked level, a reward paid.
    return obj("MessageBox", [rect(stretch=True), {"type": "ScreenMessage", "panel": "MessagePanel",
                                                   "text": "MessageText", "seconds": 8}], [
        panel("MessagePanel", [
            obj("MessageText", [rect((0.5, 0.5), (0, 28), (740, 110)),
                                {"type": "Text", "text": "", "fontSize": 24, "alignment": "MiddleCenter",
                                 "raycastTarget": False}]),
            button("CloseMessage", "OK", calls(("MessageBox", "Close")), pos=(0, -70), size=(160, 56), font=24),
        ], color="#101826fc", size=(800, 230), pos=(0, -150), active=False,
            extra=[{"type": "UiPanel", "mainButton": "CloseMessage", "backButton": "CloseMessage"}]),
    ])


def write(rel, doc):
    path = os.path.join(ROOT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


def box(name, center, size, tag=None, layer=None, active=True, extra=None, children=None, euler=None):
    comps = [{"type": "BoxCollider", "size": [round(v, 3) for v in size]}]
    if extra:
        comps += extra
    return obj(name, comps, children, active=active, position=center, tag=tag, layer=layer, euler=euler)


def mesh(kind="Box", color="#cccccc", **extra):
    m = {"type": "MeshRenderer", "mesh": kind, "color": color}
    m.update(extra)
    return m


def building(name, center, size, color, windows=0.35, lit=0.35, tag=None, climb_marker=False):
    """A block of the city: the box collider and the mesh take the object's scale."""
    comps = [{"type": "BoxCollider"},
             mesh("Box", color, windowsPerMetre=[windows, windows * 0.9], litFraction=lit, colorVariation=0.08)]
    children = None
    if climb_marker:
        # The hookshot's marker: it knows while the player stands on or against the block. Its
        # volume sticks out of the walls, so it sits on the ignore-raycast layer: aim rays pass
        # through it to the wall.
        comps += [{"type": "BuildingColliderchk"}]
        children = [obj(name + "_Marker", [{"type": "BoxCollider", "isTrigger": True, "size": [1.06, 1.04, 1.06]},
                                           {"type": "BuildingMarkerVolume"}], layer=IGNORE_RAYCAST_LAYER)]
    return obj(name, comps, children, position=center, scale=[round(v, 3) for v in size], tag=tag)


def slab(name, center, size, color, emissive=None):
    m = mesh("Box", color, castShadows=False)
    if emissive:
        m["emissive"] = emissive
    return obj(name, [m], position=center, scale=[round(v, 3) for v in size])


def lights(sun=(-0.5, -0.8, 0.35)):
    return [obj("Sun", [{"type": "Light", "lightType": "Directional", "intensity": 1.0, "shadows": "Soft"}],
                euler=sun_euler(sun)),
            obj("AmbientLight", [{"type": "Light", "lightType": "Ambient", "intensity": 0.6}])]


def sun_euler(d):
    x, y, z = d
    yaw = math.degrees(math.atan2(x, z))
    pitch = -math.degrees(math.asin(y / math.sqrt(x * x + y * y + z * z)))
    return (pitch, yaw, 0)


def skyline(prefix, seed, count=14, radius=70):
    rng = random.Random(seed)
    out = []
    for i in range(count):
        a = math.pi * (0.15 + 0.7 * i / (count - 1))
        h = 15 + 45 * rng.random()
        w = 8 + 8 * rng.random()
        out.append(building("%s_Skyline_%d" % (prefix, i), (math.cos(a) * radius, h / 2, math.sin(a) * radius),
                            (w, h, w), "#5b6b85", lit=0.5))
    return out


def view_camera(name, position, euler, depth=0, extra=None):
    comps = [{"type": "Camera", "depth": depth, "fieldOfView": 55}]
    if extra:
        comps += extra
    return obj(name, comps, position=position, euler=euler)


# ---------------------------------------------------------------- splash


def splash():
    return {"objects": [
        ads_manager(),
        ui_sound(),
        view_camera("SplashCamera", (0, 12, -20), (-8, 0, 0)),
    ] + lights() + [
        obj("SplashCity", [], [slab("SplashGround", (0, -0.5, 40), (400, 1, 400), "#3b4252")] +
            skyline("Splash", 5)),
        obj("SplashController", [{"type": "VigilSplash", "MyLoading": "MyLoading", "PolicyPanel": "PolicyPanel",
                                  "policyLink": "https://vigil-game.example.com/privacy"}]),
        canvas("SplashCanvas", [
            panel("SplashBackground", [text("Title", "VIGIL", pos=(0, 160), size=(800, 140), font=110),
                                       text("Tagline", "The city needs a hero.", pos=(0, 70), font=32)],
                  color="#0b1a3380"),
            loading_overlay("MyLoading", active=False, ads=False),
            panel("PolicyPanel", [
                text("PolicyTitle", "Privacy policy", pos=(0, 110), font=40),
                text("PolicyText", "We store your progress and settings on this device only.\n"
                                   "Read the policy before you play.", pos=(0, 30), size=(640, 100), font=24),
                button("PolicyLink", "Read the policy",
                       calls(("SplashController", "Refrence", "https://vigil-game.example.com/privacy")),
                       pos=(-150, -90), color="#3d4a5cd9"),
                button("Acceptbtn", "Accept", calls(("SplashController", "Acceptbtn")), pos=(150, -90)),
            ], color="#101826e6", size=(760, 360), active=False,
                extra=[{"type": "UiPanel", "mainButton": "Acceptbtn"}]),
            message_box(),
        ]),
    ]}


# ---------------------------------------------------------------- main menu


def main_menu():
    level_buttons = []
    for i in range(5):
        x = -440 + i * 220
        level_buttons.append(button(
            "LevelButton%d" % i, None, calls(("LevelSelection", "LevelButton", i)), pos=(x, 0), size=(190, 190),
            color="#1d3557e6", children=[
                text("LevelLabel%d" % i, "Level %d" % (i + 1), size=(190, 60), font=30),
                obj("Lock%d" % i, [rect((0.5, 0.5), (0, -60), (60, 60)), {"type": "Image", "color": "#e63946ff",
                                                                           "raycastTarget": False}]),
            ]))
    outlines = [obj("Outline%d" % i, [rect((0.5, 0.5), (-440 + i * 220, 0), (210, 210)),
                                      {"type": "Image", "color": "#ffd166aa", "raycastTarget": False}], active=False)
                for i in range(5)]
    selection = panel("LevelSelection", [text("SelectTitle", "Choose a level", pos=(0, 200), font=44)] +
                      outlines + level_buttons,
                      color="#0b1a33f0", active=False,
                      extra=[{"type": "VigilLevel_Slec", "LvBtn": ["LevelButton%d" % i for i in range(5)],
                              "Outline": ["Outline%d" % i for i in range(5)], "Loading": "Loading"},
                             {"type": "UiPanel", "backButton": "Back"}])
    def row_label(name, label, y):
        return text(name, label, pos=(-200, y), size=(260, 60))

    def stepper(prefix, label, y, value_name, down, up):
        return [row_label(prefix + "Label", label, y),
                button(down, "-", calls(("SettingsPanel", down)), pos=(45, y), size=(60, 60), font=32),
                text(value_name, "", pos=(120, y), size=(90, 60), font=24),
                button(up, "+", calls(("SettingsPanel", up)), pos=(195, y), size=(60, 60), font=32)]

    settings = panel("SettingsPanel", [
        text("SettingsTitle", "Settings", pos=(0, 285), font=44),
        text("MusicLabel", "Music", pos=(-200, 195), size=(200, 60)),
        button("MusicOff_Btn", "On", calls(("SettingsPanel", "MusicOff_Btn_")), pos=(120, 195), size=(200, 64)),
        button("MusicOn_Btn", "Off", calls(("SettingsPanel", "MusicOn_Btn_")), pos=(120, 195), size=(200, 64),
               color="#555c66d9"),
        text("SoundLabel", "Sound", pos=(-200, 120), size=(200, 60)),
        button("Soundoff_Btn", "On", calls(("SettingsPanel", "Soundoff_Btn_")), pos=(120, 120), size=(200, 64)),
        button("Soundon_Btn", "Off", calls(("SettingsPanel", "Soundon_Btn_")), pos=(120, 120), size=(200, 64),
               color="#555c66d9"),
        text("QualityLabel", "Graphics", pos=(-200, 45), size=(200, 60)),
        button("LowQuality", "Low", calls(("SettingsPanel", "Quality_Lowuality")), pos=(40, 45), size=(150, 64),
               children=[obj("Quality_Low", [rect((0.5, 0.5), (0, -42), (120, 8)),
                                             {"type": "Image", "color": "#ffd166ff"},
                                             {"type": "Button", "onClick": calls(("SettingsPanel",
                                                                                  "Quality_Lowuality"))}])]),
        button("HighQuality", "High", calls(("SettingsPanel", "Quality_Highuality")), pos=(210, 45),
               size=(150, 64),
               children=[obj("Quality_High", [rect((0.5, 0.5), (0, -42), (120, 8)),
                                              {"type": "Image", "color": "#ffd166ff"},
                                              {"type": "Button", "onClick": calls(("SettingsPanel",
                                                                                   "Quality_Highuality"))}])]),
    ] + stepper("Sensitivity", "Mouse speed", -40, "SensitivityValue", "SensitivityDown", "SensitivityUp") + [
        row_label("InvertYLabel", "Invert mouse Y", -115),
        button("InvertY_Btn", "Off", calls(("SettingsPanel", "InvertY_Btn")), pos=(120, -115), size=(200, 60),
               color="#3d4a5cd9"),
    ] + stepper("Volume", "Volume", -190, "VolumeValue", "VolumeDown", "VolumeUp") + [
        row_label("WindowLabel", "Display", -265),
        button("Fullscreen_Btn", "Window", calls(("SettingsPanel", "Fullscreen_Btn")), pos=(120, -265),
               size=(200, 60), color="#3d4a5cd9"),
    ], color="#0b1a33f0", active=False,
        extra=[{"type": "VigilSetting", "BgMusic": "BgMusic", "UIMusic": "UIMusic", "MusicOff_Btn": "MusicOff_Btn",
                "MusicOn_Btn": "MusicOn_Btn", "Soundon_Btn": "Soundon_Btn", "Soundoff_Btn": "Soundoff_Btn",
                "Quality_Low": "Quality_Low", "Quality_High": "Quality_High"},
               {"type": "DesktopSettings", "sensitivityText": "SensitivityValue", "volumeText": "VolumeValue",
                "invertYText": "InvertY_BtnLabel", "fullscreenText": "Fullscreen_BtnLabel"},
               {"type": "UiPanel", "backButton": "Back"}])
    rewarded = obj("RewardedAd", [rect(stretch=True), {"type": "RewardedAdPanel", "panel": "RewardedPanel",
                                                       "countdownText": "RewardedCountdown",
                                                       "artworkText": "RewardedArtwork"}], [
        panel("RewardedPanel", [
            text("RewardedTitle", "Advertisement", pos=(0, 200), font=28, color="#ffd166"),
            text("RewardedArtwork", "", pos=(0, 80), size=(1000, 120), font=64),
            text("RewardedPitch", "Swing, fly and fight across the city.", pos=(0, -10), size=(900, 60), font=28),
            text("RewardedCountdown", "", pos=(0, -90), size=(600, 60), font=34),
            button("CloseRewarded", "Close (no reward)", calls(("RewardedAd", "CloseRewarded")), pos=(0, -200),
                   size=(320, 64), color="#555c66d9", font=24),
        ], color="#05080ff5", active=False, extra=[{"type": "UiPanel", "backButton": "CloseRewarded"}]),
    ])
    main_panel = panel("MainPanel", [
        text("Title", "VIGIL", pos=(0, 220), size=(800, 140), font=100),
        button("Play", "Play", calls(("LevelSelection", "SetActive", True), ("Back", "SetActive", True),
                                     ("MainPanel", "SetActive", False)), pos=(0, 60), size=(320, 90), font=36),
        button("Settings", "Settings", calls(("SettingsPanel", "SetActive", True), ("Back", "SetActive", True),
                                             ("MainPanel", "SetActive", False)), pos=(0, -50), size=(320, 80)),
        button("WatchVideo", "Watch a video: +1000", calls(("MenuController", "WatchVideo")), pos=(0, -150),
               size=(320, 70), color="#2a9d8fd9", font=24),
        button("MoreGames", "More games", calls(("MenuController", "LinkButton",
                                                 "https://vigil-game.example.com/games")),
               anchor=(0, 0), pos=(30, 30), size=(220, 60), color="#3d4a5cd9", font=22),
        button("Rate", "Rate us", calls(("MenuController", "LinkButton", "https://vigil-game.example.com/rate")),
               anchor=(0, 0), pos=(270, 30), size=(180, 60), color="#3d4a5cd9", font=22),
        button("Exit", "Exit", calls(("MenuController", "Exit")), anchor=(1, 0), pos=(-30, 30), size=(160, 60),
               color="#9d2a2ad9", font=22),
        obj("CrossPromotion", [rect((1, 0.5), (-30, 0), (220, 220)), {"type": "Image", "color": [1, 1, 1, 0]},
                               {"type": "Button"},
                               {"type": "CrossPromotion", "Android": True, "IOS": False,
                                "URL": "https://vigil-game.example.com/crosspromotion/games.json"},
                               {"type": "PictureReveal"}]),
    ], color="#0b1a3366", extra=[{"type": "UiPanel", "mainButton": "Play"}])
    return {"objects": [
        ads_manager(),
        view_camera("MenuCamera", (0, 14, -24), (-6, 0, 0)),
    ] + lights() + [
        obj("MenuCity", [], [slab("MenuGround", (0, -0.5, 40), (400, 1, 400), "#3b4252")] + skyline("Menu", 8)),
        obj("MenuController", [{"type": "VigilMenu", "Pricetxt": "Pricetxt"},
                               {"type": "StoredChoices", "screen": "SettingsPanel", "desktop": "SettingsPanel"}]),
        obj("BgMusic", [{"type": "AudioSource", "tone": [220, 4.0], "loop": True, "playOnAwake": True,
                         "volume": 0.4}]),
        obj("UIMusic", [{"type": "AudioSource", "tone": [880, 0.08], "playOnAwake": False, "volume": 0.8},
                        {"type": "UiClickSound"}]),
        canvas("MenuCanvas", [
            main_panel,
            selection,
            settings,
            obj("CoinBar", [rect((0, 1), (30, -30), (260, 60)), {"type": "Image", "color": "#101826c0"}], [
                text("CoinIcon", "Coins", anchor=(0, 0.5), pos=(10, 0), size=(90, 50), font=22, align="MiddleLeft",
                     color="#ffd166"),
                obj("Pricetxt", [rect((0, 0.5), (110, 0), (140, 50)),
                                 {"type": "Text", "text": "0", "fontSize": 30, "alignment": "MiddleLeft",
                                  "raycastTarget": False}]),
            ]),
            button("Back", "Back", calls(("LevelSelection", "SetActive", False), ("SettingsPanel", "SetActive", False),
                                         ("MainPanel", "SetActive", True), ("Back", "SetActive", False)),
                   anchor=(0, 1), pos=(30, -110), size=(160, 60), active=False, font=24),
            panel("LoadErrorPanel", [
                obj("LoadErrorText", [rect((0.5, 0.5), (0, 30), (820, 200)),
                                      {"type": "Text", "text": "", "fontSize": 22, "alignment": "MiddleCenter",
                                       "raycastTarget": False}]),
                button("CloseError", "OK", calls(("LoadErrorPanel", "Close")), pos=(0, -110), size=(200, 70)),
            ], color="#3a0d0df0", size=(900, 360), extra=[{"type": "LoadErrorPanel", "text": "LoadErrorText"},
                                                          {"type": "UiPanel", "mainButton": "CloseError"}]),
            rewarded,
            message_box(),
            loading_overlay("Loading"),
        ]),
    ]}


# ---------------------------------------------------------------- cutscene

FIGURE = {"hero": "#1d4ed8", "enemy": "#d9480f", "brother": "#6c757d", "car": "#495057"}


def figure(name, position, active=True, euler=(0, 0, 0), children=None, color="#6c757d", accent=None,
           controller="walker"):
    # A humanoid figure on the controller's rig, so people in shots and on pavements idle and walk
    # with moving limbs like the hero does.
    look = {"type": "HumanoidFigure", "suit": color, "accent": accent or color}
    return obj(name, [{"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0],
                       "isTrigger": True},
                      {"type": "Animator", "controller": controller}, look], children, active=active,
               position=position, euler=euler)


def camera_cut(name, frm, to, look, seconds, active, depth=1):
    return obj(name, [{"type": "Camera", "depth": depth, "fieldOfView": 50},
                      {"type": "Animator", "enabled": False},
                      {"type": "CameraDolly", "from": frm, "to": to, "lookAt": look, "seconds": seconds}],
               active=active, position=frm)


# What each level's cutscene says over its first picture; each names the level's mission title.
CUTSCENE_CAPTIONS = [
    "Morning downtown: the gang holds the main square",
    "Harbour at dusk: smugglers load a ship",
    "Rooftops at night: lookouts on every roof",
    "Industrial haze: wind howls through the yards",
    "Storm finale: the boss waits in the towers",
]


def mood(L):
    return {"type": "LevelMood", "timeOfDay": L["time"], "skyTop": L["sky"][0], "skyHorizon": L["sky"][1],
            "fogColor": L["fog"], "fogStart": L["fog_range"][0], "fogEnd": L["fog_range"][1],
            "sunDirection": list(L["sun"]), "sunColor": L["sun_color"], "ambient": L["ambient"],
            "buildingTint": L["tint"]}


def cutscene():
    shots = [
        figure("Brother", (2, 0, 10), active=False, euler=(0, 153, 0), color="#8d99ae", accent="#dee2e6"),
        figure("Gangster_Outer", (30, 0, 40), euler=(0, 236, 0), color="#b8300e", accent="#fd7e14"),
        figure("Gangster_Enter", (6, 0, 14), active=False, euler=(0, 236, 0), color="#b8300e", accent="#fd7e14"),
        figure("GangsterRechd", (3, 0, 12), active=False, euler=(0, 214, 0), color="#d9480f", accent="#ffa94d"),
        figure("Gangster3", (-4, 0, 16), euler=(0, 144, 0), color="#a61e1e", accent="#fd7e14"),
        figure("Gangster4", (-4, 0, 16), active=False, euler=(0, 144, 0), color="#a61e1e", accent="#fd7e14"),
        obj("Car", [{"type": "Animator", "enabled": False},
                    {"type": "CameraDolly", "from": [-40, 0.8, 20], "to": [4, 0.8, 20], "lookAt": [40, 0.8, 20],
                     "seconds": 3},
                    {"type": "BoxCollider", "size": [2, 1.5, 4.5], "isTrigger": True}], position=(-40, 0.8, 20),
            children=[obj("CarBody", [mesh("Box", "#343a40")], scale=[2, 1.2, 4.5])]),
        obj("Car2", [mesh("Box", "#212529")], position=(5, 0.8, 18), scale=[2, 1.2, 4.5], active=False),
        camera_cut("Camera_Cut", [0, 30, -60], [0, 12, -20], [0, 0, 40], 5, True, depth=1),
        camera_cut("Camera_Cut2", [8, 2, 4], [4, 1.7, 6], [2, 1.5, 10], 3, False, depth=2),
        obj("Camera_Cut3", [{"type": "Camera", "depth": 3, "fieldOfView": 50},
                            {"type": "CameraDolly", "from": [20, 3, 30], "to": [16, 3, 34], "lookAt": [30, 1.5, 40],
                             "seconds": 13}], active=False, position=(20, 3, 30)),
        camera_cut("Camera_Cut4", [-10, 4, 8], [0, 2.5, 10], [6, 1.5, 16], 13, False, depth=4),
        camera_cut("Camera_Cut5", [0, 2, 6], [1, 1.7, 9], [3, 1.5, 12], 60, False, depth=5),
        figure("CutsceneHero", (0, 0, 20), euler=(0, 160, 0), color="#1a3fb8", accent="#ffd60a"),
    ]
    # Level 0 is "Morning downtown": the shots, the captions and the light say so too.
    dialogue = [
        "Brother: They took the main square before sunrise.",
        "Gangster: Open your shop today and it burns, old man.",
        "Brother: Someone will stand up to you.",
        "Gangster: Nobody stands up to us. Not in daylight, not ever.",
        "Brother: Then this city is waiting for a hero.",
        "Gangster: Let it wait. Downtown is ours now.",
        "Hero (radio): I hear you. I am on my way.",
        "Brother: Be careful. There are more of them than you think.",
        "Hero (radio): Then I will fight every one of them.",
        "Brother: Go. The city is counting on you.",
    ]
    ui = canvas("CutsceneCanvas", [
        panel("Intro_Screen", [text("IntroTitle", "VIGIL", pos=(0, 60), size=(800, 140), font=100),
                               text("IntroText", "A city by the sea wakes up...", pos=(0, -40), font=30)],
              color="#000000ff"),
        panel("Sea_View", [text("SeaCaption", CUTSCENE_CAPTIONS[0], anchor=(0.5, 0), pos=(0, 60), size=(900, 60))],
              color="#00000000", active=False),
        panel("Brother_Intro", [text("BrotherCaption", "Brother: the last honest shopkeeper downtown",
                                     anchor=(0.5, 0), pos=(0, 60), size=(900, 60))], color="#00000000", active=False),
        panel("GangsterIntro", [text("GangsterCaption", "The gang: they took the main square this morning", anchor=(0.5, 0),
                                     pos=(0, 60), size=(900, 60))], color="#00000000", active=False),
        panel("Hero_Run", [text("HeroCaption", "The hero sets off", anchor=(0.5, 0), pos=(0, 60))],
              color="#00000000", active=False),
        panel("JusticeIntro", [text("JusticeText", "JUSTICE HAS A NAME", font=64, size=(1000, 120))],
              color="#00000080", active=False),
        panel("EndModel", [text("EndText", "VIGIL", font=110, size=(800, 160))], color="#0b1a33ff", active=False),
        obj("Dialogue", [rect((0.5, 0), (0, 40), (1100, 120)), {"type": "Image", "color": "#000000b0"},
                         {"type": "DialogueLines", "text": "DialogueText", "lines": dialogue, "secondsPerLine": 6}],
            [obj("DialogueText", [rect(stretch=True), {"type": "Text", "text": "", "fontSize": 26,
                                                       "alignment": "MiddleCenter", "raycastTarget": False}])],
            active=False),
        panel("VS", [text("VSText", "HERO  VS  THE BOSS", font=72, size=(1000, 140))], color="#5a0000c0",
              active=False),
        panel("Fade_In", [], color="#00000060", active=False),
        panel("Fadeout", [], color="#ffffff10", active=False),
        button("skipbtn", "Skip", calls(("CutsceneController", "OnclickSkipbtn")), anchor=(1, 1), pos=(-30, -30),
               size=(180, 70), active=False),
        panel("CompletePanel", [
            text("CompleteText", "Ready?", pos=(0, 60), font=48),
            button("NextLoading", "Play", calls(("CutsceneController", "NextLoading")), pos=(0, -60), size=(280, 90)),
        ], color="#101826e6", size=(640, 320), active=False, extra=[{"type": "UiPanel", "mainButton": "NextLoading"}]),
        loading_overlay("Loading"),
    ])
    # Each level's cutscene object carries that level's light and sky, and for levels 1 to 4 the
    # caption that names the mission.
    level_cuts = [obj("Cutscene0", [mood(LEVELS[0])], active=False)]
    for i in range(1, 5):
        level_cuts.append(obj("Cutscene%d" % i, [mood(LEVELS[i])], [
            obj("CutsceneCamera%d" % i, [{"type": "Camera", "depth": 6, "fieldOfView": 50},
                                         {"type": "CameraDolly", "from": [0, 40 + 5 * i, -80], "to": [10, 20, -30],
                                          "lookAt": [0, 10, 30], "seconds": 30}], position=(0, 40, -80)),
            figure("CutsceneHero%d" % i, (0, 0, 0), color="#1a3fb8", accent="#ffd60a"),
            figure("CutsceneBoss%d" % i, (4, 0, 8), euler=(0, 180, 0), color="#a61e1e",
                   accent="#fd7e14"),
            canvas("CutsceneCaptionCanvas%d" % i, [
                text("CutsceneCaption%d" % i, CUTSCENE_CAPTIONS[i], anchor=(0.5, 0), pos=(0, 60), size=(1000, 60),
                     font=30)], order=1),
        ], active=False))
    env = obj("CutsceneEnvironment", [], lights((0.7, -0.4, 0.3)) + [
        slab("CutsceneGround", (0, -0.5, 0), (400, 1, 400), "#4a4e57"),
        slab("CutsceneSea", (0, -0.4, 140), (400, 0.2, 160), "#1f5f8b"),
        building("DockWarehouse", (-20, 6, 30), (18, 12, 24), "#8d6e63", windows=0.2),
        building("DockCrane", (25, 15, 45), (3, 30, 3), "#f4a261", windows=0),
        building("OldTower", (-30, 20, -10), (12, 40, 12), "#6d7a8c"),
    ] + skyline("Cutscene", 3, radius=90) + shots, active=False)
    fields = {k: k for k in ["Intro_Screen", "Fadeout", "skipbtn", "Fade_In", "Sea_View", "Camera_Cut",
                             "Camera_Cut2", "Camera_Cut3", "Brother", "Brother_Intro", "Gangster_Outer",
                             "Gangster_Enter", "Camera_Cut4", "Camera_Cut5", "Car", "Car2", "GangsterRechd",
                             "GangsterIntro", "Gangster3", "Gangster4", "Loading", "CompletePanel", "Hero_Run",
                             "EndModel", "JusticeIntro", "Dialogue", "VS"]}
    fields["Environment"] = "CutsceneEnvironment"
    fields["type"] = "CutScene"
    fields["Cutscene"] = ["Cutscene%d" % i for i in range(5)]
    return {"objects": [ads_manager(), ui_sound(), env] + level_cuts + [ui, obj("CutsceneController", [fields])]}


# ---------------------------------------------------------------- levels

LEVELS = [
    dict(title="Morning downtown", time="morning", seed=11, blocks=(4, 4), block=34, street=14,
         heights=(18, 60), enemies=(4, 2), rope_limit=None, wind=False,
         sky=("#6fa8dc", "#f6d7b0"), fog="#e8d8c8", fog_range=(80, 320), sun=(-0.5, -0.8, 0.35),
         sun_color="#fff1d6", ambient="#7b8796", tint="#d8dce6",
         palette=["#c9d6df", "#e7d8c9", "#b8c4d6", "#d8e2dc", "#aab7c4"], lit=0.15,
         instruction="Morning downtown: six gang members hold the main square. Swing in with your rope, "
                     "take them down and keep an eye on the traffic."),
    dict(title="Harbour at dusk", time="dusk", seed=23, blocks=(5, 3), block=30, street=16,
         heights=(8, 24), enemies=(4, 3), rope_limit=None, wind=False,
         sky=("#3b3b6d", "#f28f5a"), fog="#c9826b", fog_range=(60, 260), sun=(0.8, -0.3, 0.2),
         sun_color="#ffb070", ambient="#5a4e62", tint="#c7a89a",
         palette=["#b5838d", "#e5989b", "#6d6875", "#ffb4a2", "#8e7d8a"], lit=0.45,
         instruction="Harbour at dusk: smugglers are loading a ship. Fly over the containers and stop all "
                     "seven before night falls."),
    dict(title="Rooftops at night", time="night", seed=37, blocks=(4, 5), block=28, street=12,
         heights=(20, 45), enemies=(5, 3), rope_limit=6, wind=False,
         sky=("#060b1f", "#1c2541"), fog="#141b33", fog_range=(40, 200), sun=(0.2, -1.0, -0.3),
         sun_color="#8da9ff", ambient="#2a3250", tint="#6c7a99",
         palette=["#22223b", "#4a4e69", "#2b2d42", "#3d405b", "#1b263b"], lit=0.6,
         instruction="Rooftops at night: your rope is running low, six throws left. Pick up rope on the roofs "
                     "and clear the eight lookouts."),
    dict(title="Industrial haze", time="haze", seed=41, blocks=(5, 4), block=36, street=14,
         heights=(10, 30), enemies=(5, 4), rope_limit=None, wind=True,
         sky=("#8a8f7a", "#c9c2a3"), fog="#b7b29a", fog_range=(30, 160), sun=(-0.3, -0.9, 0.4),
         sun_color="#f2e6c0", ambient="#767764", tint="#a39e8c",
         palette=["#8a817c", "#a49e8d", "#6b705c", "#b7b7a4", "#7f7f6f"], lit=0.2,
         instruction="Industrial haze: strong wind blows through the yards. Use it in flight and defeat the "
                     "nine guards of the plant."),
    dict(title="Storm finale", time="storm", seed=59, blocks=(5, 5), block=32, street=14,
         heights=(30, 80), enemies=(6, 4), rope_limit=None, wind=True,
         sky=("#1f2a33", "#4b5963"), fog="#3c4750", fog_range=(35, 180), sun=(0.1, -1.0, 0.1),
         sun_color="#b8c7d6", ambient="#38424c", tint="#76828c",
         palette=["#3c4f5c", "#52616b", "#2f3e46", "#5c6b73", "#354f52"], lit=0.5,
         instruction="Storm finale: the boss and his crew wait in the towers. Beat all ten and the city is "
                     "yours."),
]

IGNORE_RAYCAST_LAYER = 2
ENEMY_LAYER = 9
# Cars' centres over the road: their 1.5 m box then clears it by 5 cm.
CAR_Y = 0.8
VEHICLE_LAYER = 10
PICKUP_LAYER = 11


def level(n, L):
    rng = random.Random(L["seed"])
    bx, bz = L["blocks"]
    block, street = L["block"], L["street"]
    pitch = block + street
    # The city is centred on the spawn square, which sits on the first street crossing.
    x0 = -pitch * (bx // 2) + street / 2
    z0 = street / 2 + 10
    buildings = []
    roofs = []
    i = 0
    for gx in range(bx):
        for gz in range(bz):
            cx = x0 + gx * pitch + block / 2
            cz = z0 + gz * pitch + block / 2
            # Two or four buildings per block, of varied size.
            parts = 2 if rng.random() < 0.5 else 4
            for k in range(parts):
                if parts == 2:
                    w, d = block * 0.46, block * 0.9
                    px = cx + (-block / 4 if k == 0 else block / 4)
                    pz = cz
                else:
                    w, d = block * 0.44, block * 0.44
                    px = cx + (-block / 4 if k % 2 == 0 else block / 4)
                    pz = cz + (-block / 4 if k < 2 else block / 4)
                lo, hi = L["heights"]
                h = round(lo + (hi - lo) * rng.random() ** 1.3, 1)
                w = round(w * (0.8 + 0.2 * rng.random()), 1)
                d = round(d * (0.8 + 0.2 * rng.random()), 1)
                climb = (i % 3) != 2
                name = "L%d_Building_%d" % (n, i)
                color = L["palette"][rng.randrange(len(L["palette"]))]
                buildings.append(building(name, (px, h / 2, pz), (w, h, d), color, lit=L["lit"],
                                          tag="FreeClimb" if climb else None, climb_marker=climb))
                roofs.append((px, h, pz, w, d))
                i += 1
    # Streets: lanes along x and z between the blocks (visual slabs, no collider of their own).
    streets = []
    span_x, span_z = pitch * (bx + 1), pitch * (bz + 1)
    for gz in range(bz + 1):
        z = z0 + gz * pitch - street / 2
        streets.append(slab("L%d_StreetX_%d" % (n, gz), (x0 + pitch * bx / 2 - street / 2, 0.01, z),
                            (span_x, 0.02, street), "#2b2d33"))
        streets.append(slab("L%d_LaneX_%d" % (n, gz), (x0 + pitch * bx / 2 - street / 2, 0.03, z),
                            (span_x, 0.02, 0.25), "#e9ecef", emissive="#303030"))
    for gx in range(bx + 1):
        x = x0 + gx * pitch - street / 2
        streets.append(slab("L%d_StreetZ_%d" % (n, gx), (x, 0.012, z0 + pitch * bz / 2 - street / 2),
                            (street, 0.02, span_z), "#2b2d33"))
        streets.append(slab("L%d_LaneZ_%d" % (n, gx), (x, 0.032, z0 + pitch * bz / 2 - street / 2),
                            (0.25, 0.02, span_z), "#e9ecef", emissive="#303030"))
    # Pavement props: lamps along the avenue, crates and barriers by the square.
    props = []
    for k in range(6):
        z = z0 + k * 12
        props.append(obj("L%d_Lamp_%d" % (n, k), [], [
            slab("L%d_LampPost_%d" % (n, k), (0, 2.5, 0), (0.15, 5, 0.15), "#495057"),
            obj("L%d_LampLight_%d" % (n, k), [mesh("Sphere", "#fff3bf", emissive="#ffe8a3")] +
                ([{"type": "Light", "lightType": "Point", "range": 14, "intensity": 1.2, "color": "#ffe8a3"}]
                 if L["time"] in ("night", "dusk", "storm") and k % 2 == 0 else []),
                position=(0, 5.1, 0), scale=[0.5, 0.5, 0.5]),
        ], position=(6.3 if k % 2 else -6.3, 0, z)))
    for k in range(3):
        props.append(obj("L%d_Crate_%d" % (n, k), [{"type": "BoxCollider"}, mesh("Box", "#a47148")],
                         position=(-5.5, 0.5, z0 + 30 + k * 1.1), scale=[1, 1, 1]))
    props.append(obj("L%d_Barrier" % n, [{"type": "BoxCollider"}, mesh("Box", "#f08c00", emissive="#402000")],
                     position=(5.0, 0.5, z0 + 34), scale=[0.4, 1, 3]))
    # Traffic: cars loop around the first ring road on waypoints at the height of their centre,
    # so they ride on the road. The last car of each level is fast enough (over 10 m/s) to
    # knock down an enemy it hits; every car knocks the hero aside and hurts him.
    ring = [(x0 - street / 2, z0 - street / 2), (x0 + pitch * bx - street / 2, z0 - street / 2),
            (x0 + pitch * bx - street / 2, z0 + pitch * bz - street / 2), (x0 - street / 2, z0 + pitch * bz - street / 2)]
    waypoints = [obj("L%d_WayPoint_%d" % (n, k), [], position=(p[0], CAR_Y, p[1])) for k, p in enumerate(ring)]
    cars = []
    car_colors = ["#495057", "#6c757d", "#5c677d", "#7d8597"]
    speeds = [7, 9, 12 + n]
    for c in range(3):
        p = ring[c % 4]
        cars.append(box("L%d_Car_%d" % (n, c), (p[0] + 3, CAR_Y, p[1] + 2), (2.0, 1.5, 4.4), tag="Vehicle",
                        layer=VEHICLE_LAYER,
                        extra=[{"type": "Rigidbody", "mass": 1200, "isKinematic": True},
                               {"type": "WayPoints", "waypoints": ["L%d_WayPoint_%d" % (n, (c + k) % 4)
                                                                   for k in range(1, 5)], "Speed": speeds[c]},
                               {"type": "VehicleImpact"}],
                        children=[obj("L%d_CarBody_%d" % (n, c), [mesh("Box", car_colors[c % 4])],
                                      scale=[2.0, 1.1, 4.4]),
                                  obj("L%d_CarTop_%d" % (n, c), [mesh("Box", "#adb5bd")], position=(0, 0.8, -0.3),
                                      scale=[1.8, 0.6, 2.2])]))
    traffic = obj("L%d_Traffic" % n, [], waypoints + cars)
    # Walkers on the pavement along the block by the spawn square: out on the inner lane, back
    # on the outer one, started by a trigger the player walks into. Their route points sit
    # beside them in world space, on the ground.
    walk_out, walk_back = z0 - 1.0, z0 - 2.2
    walk_route = [obj("L%d_WalkPoint_%d" % (n, k), [], position=p)
                  for k, p in enumerate([(-10, 0, walk_out), (-40, 0, walk_out), (-40, 0, walk_back),
                                         (-10, 0, walk_back)])]
    walkers = []
    for k in range(3):
        w = figure("L%d_Walker_%d" % (n, k), (-10 - 3 * k, 0, walk_out), euler=(0, -90, 0),
                   color=["#868e96", "#8d7b68", "#7a8b99"][k])
        w["components"] += [{"type": "WayPoints", "enabled": False, "Speed": 1.4,
                             "waypoints": ["L%d_WalkPoint_%d" % (n, (1 + j) % 4) for j in range(4)]}]
        walkers.append(w)
    # A walk trigger starts two walkers; a second one on the same volume starts the third.
    walk_trigger = obj("L%d_WalkTrigger" % n, [{"type": "BoxCollider", "size": [20, 4, 20], "isTrigger": True},
                                               {"type": "Trigger_Walk", "Man1": "L%d_Walker_0" % n,
                                                "Man2": "L%d_Walker_1" % n},
                                               {"type": "Trigger_Walk", "Man1": "L%d_Walker_2" % n,
                                                "Man2": "L%d_Walker_2" % n}],
                       position=(-13, 2, walk_out))
    pavement = slab("L%d_Pavement" % n, (-25, 0.03, z0 - 1.6), (36, 0.02, 3.2), "#6b6f76")
    pedestrians = obj("L%d_Walkers" % n, [], [pavement] + walkers + walk_route + [walk_trigger])
    # Enemies: melee thugs in this level's own spots on the avenue, the first cross street and
    # the square (level 0, the first lesson, lines them up down the avenue); gunmen on the
    # roofs nearest the square.
    melee, shooters = L["enemies"]
    enemies = []
    half = street / 2
    cross_z = z0 + pitch - half
    spots = []
    for k in range(melee):
        for _ in range(200):
            lane = rng.randrange(3)
            if lane == 0:  # down the avenue ahead of the spawn
                p = (rng.uniform(-half + 2, half - 2), 0, rng.uniform(z0 + 2, cross_z - half - 2))
            elif lane == 1:  # along the first cross street
                p = (rng.uniform(-30, 30), 0, cross_z + rng.uniform(-half + 2, half - 2))
            else:  # about the square by the spawn
                p = (rng.uniform(-half + 2, half - 2), 0, rng.uniform(z0 - half + 2, z0 - 1))
            if n == 0:  # the first lesson: down the avenue ahead of the spawn, side to side
                p = (-3.0 if k % 2 else 3.0, 0, 20 + k * 5)
            far = math.hypot(p[0], p[2] - 8) > 9
            apart = all(math.hypot(p[0] - q[0], p[2] - q[2]) > 3 for q in spots)
            if far and apart:
                break
        spots.append(p)
        enemies.append(enemy("L%d_Enemy_%d" % (n, k), (round(p[0], 1), 0, round(p[2], 1)), "melee", n))
    tall = sorted(roofs[: max(4, len(roofs) // 2)], key=lambda r: (r[0] ** 2 + (r[2] - 20) ** 2))
    for k in range(shooters):
        r = tall[k % len(tall)]
        pos = (r[0] + (k // len(tall)) * 2, r[1], r[2])
        enemies.append(enemy("L%d_Enemy_%d" % (n, melee + k), pos, "shooter", n))
    # Rope pickups on the street and the roofs.
    pickups = []
    for k in range(4 if L["rope_limit"] else 2):
        r = roofs[(k * 5 + 1) % len(roofs)]
        name = "L%d_RopePickup_%d" % (n, k)
        pickups.append(obj(name, [
            {"type": "SphereCollider", "radius": 1.0, "isTrigger": True},
            {"type": "axGrapplingRopeCollectable", "amount": 3,
             "onCollected": calls((name, "SetActive", False))},
            {"type": "PlayerTrigger", "onEnter": calls((name, "CollectGrapplingRope"))},
            mesh("Sphere", "#4cc9f0", emissive="#1a6f8a"),
        ], position=(r[0], r[1] + 1.0, r[2]), layer=PICKUP_LAYER, scale=[0.8, 0.8, 0.8]))
    children = [
        obj("Mood%d" % n, [mood(L)]),
        obj("Spawn%d" % n, [], position=(0, 0.05, 8), euler=(0, 0, 0)),
        obj("L%d_City" % n, [], buildings),
        obj("L%d_Streets" % n, [], streets),
        traffic,
        pedestrians,
        obj("L%d_Props" % n, [], props),
        obj("L%d_Enemies" % n, [], enemies),
        obj("L%d_RopePickups" % n, [], pickups),
    ]
    if L["rope_limit"]:
        children.append(obj("L%d_RopeRules" % n, [{"type": "RopeLimit", "rope": "Player",
                                                    "amount": L["rope_limit"]}]))
    if L["wind"]:
        children.append(wind_emitter("L%d_" % n, (0, 1, z0 + 20), force=900, radius=8, physical=True))
    return {"comment": L["title"], "objects": [obj("Level%d" % n, [{"type": "NavMeshBaker", "navmesh": "levels/level%d.navmesh" % n}], children,
                                                   active=False)]}, melee + shooters


# How hard each level's enemies fight, from the first lesson to the finale: the wind-up a
# player has to read a blow, how many thugs swing at once, the pause between their blows, how
# widely gunmen scatter their shots, and how far a fight is heard.
DIFFICULTY = [
    dict(windUp=0.6, attackers=1, attack=(1.0, 1.8), spread=1.4, hearing=12),
    dict(windUp=0.55, attackers=1, attack=(0.9, 1.6), spread=1.25, hearing=14),
    dict(windUp=0.5, attackers=1, attack=(0.85, 1.5), spread=1.1, hearing=15),
    dict(windUp=0.5, attackers=2, attack=(0.8, 1.4), spread=1.0, hearing=16),
    dict(windUp=0.45, attackers=2, attack=(0.75, 1.3), spread=0.9, hearing=18),
]


def enemy(name, pos, kind, level, yaw=0):
    # The enemy component hangs a warm red figure on its own animator's bones.
    d = DIFFICULTY[level]
    c = {"type": "EnemyMelee" if kind == "melee" else "EnemyShooter", "maxHealth": 60 if kind == "melee" else 40,
         "maxDetectDistance": 25, "hearingRadius": d["hearing"], "minTimeToAttack": d["attack"][0],
         "maxTimeToAttack": d["attack"][1]}
    if kind == "melee":
        c.update({"windUpTime": d["windUp"], "maxAttackers": d["attackers"]})
    else:
        c.update({"spreadScale": d["spread"]})
    c["onDead"] = calls(("GameController", "OnDead_"))
    return obj(name, [c], position=pos, euler=(0, yaw, 0) if yaw else None, tag="Enemy", layer=ENEMY_LAYER)


def wind_emitter(prefix, pos, force=300, radius=2, physical=True):
    names = ["onGroundVfx", "onAirVfx", "RightVfx", "LeftVfx", "Parachute", "Jet"]
    effects = []
    for k, field in enumerate(names):
        effects.append(obj(prefix + "Wind" + field[0].upper() + field[1:], [
            mesh("Sphere" if k < 4 else "Box", "#dee2e680", castShadows=False)],
            position=(0, 1 + k * 0.2, 0), scale=[0.6, 0.6, 0.6], active=False))
    comp = {"type": "axWindForce", "usePhysicalForce": physical, "force": force, "forceRadius": radius,
            "forceTargetLayerMaks": [0, ENEMY_LAYER, VEHICLE_LAYER]}
    for field in names:
        comp[field] = prefix + "Wind" + field[0].upper() + field[1:]
    return obj(prefix + "WindEmitter", [comp], effects, position=pos)


# ---------------------------------------------------------------- gameplay


# The touch buttons sit in an arc around the main one (Attack) at the lower right, centres in
# canvas units from that corner; none overlaps another. Dark translucent faces keep the white
# labels readable over a bright roof or sky. Touch screens only: hidden for mouse and keys.
TOUCH_MAIN = (-130, 130)
TOUCH_SIZE = 84


def arc(radius, degrees):
    a = math.radians(degrees)
    return (round(TOUCH_MAIN[0] + radius * math.cos(a)), round(TOUCH_MAIN[1] + radius * math.sin(a)))


def touch_button(name, label, pos, size=TOUCH_SIZE, color="#0d1b2ab0", on_click=None, anchor=(1, 0)):
    # Held, the dark face lights up and turns nearly opaque.
    press = {"type": "Button", "clickSound": False, "pressedTint": [2.6, 2.6, 2.6, 1.4]}
    if on_click:
        press["onClick"] = on_click
    return obj(name, [rect(anchor, pos, (size, size), pivot=(0.5, 0.5)), {"type": "Image", "color": color}, press,
                      {"type": "OnScreenButton"}, {"type": "TouchOnly"}],
               [text(name + "Label", label, size=(size, size), font=20)])


def pistol(name, weapon):
    # Held in the right hand's grip: the barrel runs along the forearm, so aiming the arm aims the gun.
    return obj(name, [weapon, {"type": "BoneAttachment", "bone": "RightHand", "position": [0.05, 0, 0],
                               "euler": [0, 90, 0]}], [
        obj(name + "Slide", [mesh("Box", "#2b2f36")], position=(0, 0.055, 0.05), scale=[0.04, 0.05, 0.2]),
        obj(name + "Grip", [mesh("Box", "#1b1d22")], position=(0, 0.0, -0.025), euler=(-15, 0, 0),
            scale=[0.036, 0.1, 0.05]),
        obj(name + "Muzzle", [], position=(0, 0.055, 0.16)),
    ], position=(0.35, 1.4, 0.5))


def gameplay(enemy_counts):
    hud = canvas("HUD", [
        obj("VigilUi", [rect(stretch=True)], [
            obj("MoveStick", [rect((0, 0), (60, 60), (220, 220)), {"type": "Image", "color": "#0d1b2a80"},
                              {"type": "TouchOnly"}],
                [obj("MoveStickKnob", [rect((0.5, 0.5), (0, 0), (90, 90)),
                                       {"type": "Image", "color": "#ffffffa0", "raycastTarget": False}])]),
            touch_button("Attack", "Attack", TOUCH_MAIN, 120, "#9d0208c0"),
            touch_button("Jump", "Jump", arc(150, 180)),
            touch_button("Shoot", "Shoot", arc(150, 140)),
            touch_button("Rope", "Rope", arc(150, 100)),
            touch_button("Sprint", "Run", arc(260, 185)),
            touch_button("Ropebtn", "Hook", arc(260, 155), color="#6b4f00c0", on_click=calls(("Player", "Ropebtn"))),
            touch_button("Fly", "Fly", arc(260, 125)),
            # Flight's own two beside the stick, clear of the arc and the map.
            touch_button("Descend", "Down", (340, 210), 80, anchor=(0, 0)),
            touch_button("FlyEscape", "Escape", (340, 110), 80, anchor=(0, 0)),
            obj("RopeHud", [rect(stretch=True), {"type": "GrapplingRopeHud"}]),
        ]),
        obj("VigilUi2", [rect(stretch=True)], [
            obj("HealthBarBack", [rect((0, 1), (30, -30), (320, 22)), {"type": "Image", "color": "#00000080"}], [
                obj("HealthBar", [rect(stretch=True), {"type": "Image", "color": "#e63946ff", "filled": True,
                                                       "raycastTarget": False}])]),
            obj("StaminaBarBack", [rect((0, 1), (30, -60), (320, 14)), {"type": "Image", "color": "#00000080"}], [
                obj("StaminaBar", [rect(stretch=True), {"type": "Image", "color": "#4cc9f0ff", "filled": True,
                                                        "raycastTarget": False}])]),
            text("Coins", "0", anchor=(0, 1), pos=(30, -84), size=(200, 36), font=22, align="MiddleLeft",
                 color="#ffd166"),
            text("EnemiesLeft", "", anchor=(0.5, 1), pos=(0, -30), size=(400, 50), font=30),
            button("Pause", "II", calls(("GameController", "Pause")), anchor=(1, 1), pos=(-30, -30), size=(80, 80)),
        ]),
        obj("Map", [rect((1, 1), (-130, -30), (200, 200)), {"type": "Image", "color": "#0d1b2ab0",
                                                              "raycastTarget": False}],
            [obj("MapPlayer", [rect((0.5, 0.5), (0, 0), (12, 12)), {"type": "Image", "color": "#3a86ff",
                                                                     "raycastTarget": False}])]),
        panel("InstructionPanel", [
            text("InstructionTitle", "Mission", pos=(0, 160), font=40),
            obj("InstructionText", [rect((0.5, 0.5), (0, 60), (760, 140)),
                                    {"type": "Text", "text": "", "fontSize": 26, "alignment": "MiddleCenter",
                                     "raycastTarget": False}]),
            button("InstructionOk", "OK", calls(("GameController", "CloseInstruction")), pos=(0, -60),
                   size=(240, 80)),
            # Written from the player's bindings when the level starts (ControlsHint).
            obj("ControlsHint", [rect((0.5, 0.5), (0, -155), (880, 70)),
                                 {"type": "Text", "text": "", "fontSize": 18, "alignment": "MiddleCenter",
                                  "color": "#c9d6e3", "raycastTarget": False},
                                 {"type": "ControlsHint", "player": "Player", "text": "ControlsHint"}]),
        ], size=(920, 420), active=False,
            extra=[{"type": "UiPanel", "mainButton": "InstructionOk", "backButton": "InstructionOk"}]),
        panel("ResumePanel", [
            text("PausedTitle", "Paused", pos=(0, 120), font=44),
            button("Resume", "Resume", calls(("GameController", "Resume")), pos=(0, 30)),
            button("Restart1", "Restart", calls(("GameController", "Restart1")), pos=(0, -60)),
            button("Home", "Home", calls(("GameController", "Home")), pos=(0, -150), color="#3d4a5cd9"),
        ], size=(600, 420), active=False, extra=[{"type": "UiPanel", "mainButton": "Resume", "backButton": "Resume"}]),
        panel("LevelComplete", [
            text("CompleteTitle", "Level complete!", pos=(0, 130), font=48, color="#ffd166"),
            text("CompleteReward", "+1000 coins", pos=(0, 70), font=30),
            button("Restart1", "Next level", calls(("GameController", "Restart1")), pos=(0, -20)),
            button("Restart2", "Play again", calls(("GameController", "Restart2")), pos=(0, -110),
                   color="#3d4a5cd9"),
            button("Home", "Home", calls(("GameController", "Home")), pos=(0, -200), color="#3d4a5cd9"),
        ], size=(640, 480), active=False, extra=[{"type": "panelAds"}, {"type": "UiPanel", "mainButton": "Restart1"}]),
        panel("LevelFail", [
            text("FailTitle", "You were defeated", pos=(0, 110), font=44, color="#ff6b6b"),
            button("Restart1", "Try again", calls(("GameController", "Restart1")), pos=(0, 0)),
            button("Home", "Home", calls(("GameController", "Home")), pos=(0, -100), color="#3d4a5cd9"),
        ], size=(600, 400), active=False, extra=[{"type": "panelAds"}, {"type": "UiPanel", "mainButton": "Restart1"}]),
        loading_overlay("Loading"),
    ], order=1)
    hud["components"].append({"type": "HudDisplay", "controller": "GameController", "player": "Player",
                              "healthBar": "HealthBar", "staminaBar": "StaminaBar", "enemiesText": "EnemiesLeft",
                              "coinsText": "Coins"})
    player = obj("Player", [
        {"type": "Rigidbody", "mass": 70, "freezeRotation": True},
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
        {"type": "Animator", "controller": "player"},
        {"type": "HumanoidFigure", "suit": "#1a3fb8", "accent": "#ffd60a"},
        {"type": "axThirdPersonController", "maxHealth": 400, "healthRecovery": 8,
         "healthRecoveryDelay": 4, "onDead": calls(("GameController", "PlayerDead_"))},
        {"type": "axShooterMeleeInput", "tpCamera": "PlayerCamera", "hasShooterWeapon": True},
        {"type": "axFreeClimb"},
        {"type": "axGrapplingRopeShooter", "targetLayerMask": [0], "ropeColor": "#ffc300", "ropeWidth": 0.065},
        {"type": "axFreeFlyingShooter"},
        {"type": "axFlightEffects"},
        {"type": "CharacterController", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0], "enabled": False},
        {"type": "MeleeManager", "hitLayers": [ENEMY_LAYER], "unarmedDamage": 20},
        {"type": "ShooterManager"},
        {"type": "Ropebehaviour", "hookshot": "HookLine", "Particle": "HookSparks", "playerCamera": "PlayerCamera",
         "characterController": "Player"},
        {"type": "Ragdoll"},
        {"type": "axWindForceTarget"},
    ], [obj("Bat", [{"type": "MeleeWeapon", "damageValue": 25, "hitBoxCenter": [0, 0, 0.6],
                      "hitBoxSize": [0.9, 0.9, 1.4]}], position=(0.3, 1.1, 0.4)),
        pistol("Pistol", {"type": "axShooterWeapon", "damage": 25, "hitLayers": [0, ENEMY_LAYER],
                          "muzzle": "PistolMuzzle"}),
        obj("HookLine", [], [obj("HookLineMesh", [mesh("Box", "#ffd60a", emissive="#806b00", castShadows=False)],
                                 position=(0, 0, 0.5), scale=[0.06, 0.06, 1.0])], position=(0.3, 1.4, 0.2)),
        obj("HookSparks", [{"type": "ParticleSystem", "playOnAwake": False, "startLifetime": 0.4, "startSpeed": 4,
                            "startSize": 0.15, "startColor": "#fff3bf", "rateOverTime": 60, "fadeOut": True}],
            position=(0, 1.0, 0))],
        position=(0, 0.05, 8), tag="Player", layer=8)
    camera = obj("PlayerCamera", [{"type": "CharacterCamera", "mainTarget": "Player", "cullingLayer": 1,
                                   "farClipPlane": 600},
                                  {"type": "Camera", "fieldOfView": 60, "farClipPlane": 600}])
    env = obj("Enviroment", [], lights() + [
        obj("Ground", [{"type": "BoxCollider"}, mesh("Box", "#5c5f66", castShadows=False)], position=(0, -0.5, 60),
            scale=[800, 1, 800]),
        wind_emitter("", (0, 0, 0), force=0, radius=0.1, physical=False),
    ], active=False)
    controller = obj("GameController", [{
        "type": "GameController", "Enviroment": "Enviroment", "Player": "Player", "LevelComplete": "LevelComplete",
        "LevelFail": "LevelFail", "ResumePanel": "ResumePanel", "InstructionPanel": "InstructionPanel",
        "Loading": "Loading", "VigilUi": "VigilUi", "VigilUi2": "VigilUi2", "Map": "Map",
        "Spawn": ["Spawn%d" % i for i in range(5)], "Levels": ["Level%d" % i for i in range(5)],
        "Instruction": [L["instruction"] for L in LEVELS], "Enemy": enemy_counts,
        "Instruction_Text": "InstructionText"}])
    return {"include": ["levels/level%d.json" % i for i in range(5)],
            "objects": [ads_manager(), ui_sound(), env, player, camera, hud, controller]}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--navmesh", metavar="VIGIL", help="also bake each level's navmesh with this vigil binary")
    args = parser.parse_args()
    write("scenes/Splash.json", splash())
    write("scenes/MainMenu.json", main_menu())
    write("scenes/Cutscene.json", cutscene())
    counts = []
    for n, L in enumerate(LEVELS):
        doc, count = level(n, L)
        counts.append(count)
        write("levels/level%d.json" % n, doc)
    write("scenes/GamePlay.json", gameplay(counts))
    if args.navmesh:
        for n in range(len(LEVELS)):
            subprocess.run([args.navmesh, "--bake-navmesh", str(n)], check=True,
                           env=dict(os.environ, VIGIL_ASSETS_DIR=os.path.abspath(ROOT)))


if __name__ == "__main__":
    main()
