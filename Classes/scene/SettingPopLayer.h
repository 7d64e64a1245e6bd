#pragma once

#include "base/RefPtr.h"
#include "node/MenuItem.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

/// The settings window ("setting.ccbi"): sound effects and music on or off. Each channel
/// has an "on" and an "off" item in the same place; exactly one of each pair is in the
/// window, the one naming the present state, and pressing it switches the channel. The
/// switches live in the settings store ("sound_on", "music_on", on when absent) and only
/// change volumes: music keeps playing at volume 0.
class SettingPopLayer : public PopWindow,
                        public eng::BoundSelectors<SettingPopLayer>,
                        public eng::BoundMembers<SettingPopLayer>,
                        public eng::NodeLoadedListener
{
public:
    static constexpr const char* kSceneFile = "setting.ccbi";
    static constexpr const char* kSoundKey = "sound_on";
    static constexpr const char* kMusicKey = "music_on";

    static SettingPopLayer* create();
    /// Null (logged) when the file cannot be read.
    static SettingPopLayer* node();
    static const eng::SelectorTable<SettingPopLayer>& sceneSelectors();
    static const eng::MemberTable<SettingPopLayer>& sceneMembers();

    /// The stored switches (on when absent).
    static bool isSoundOn();
    static bool isMusicOn();
    /// Sets the effects and music volumes from the stored switches (1 on, 0 off).
    static void applyStoredVolumes();

    bool init() override;
    /// Shows one item of each pair, from the stored switches, and sets the volumes.
    void onNodeLoaded(eng::Node* node, eng::NodeLoader* loader) override;

    void onSoundonBtnClicked(eng::Ref* sender);
    void onSoundoffBtnClicked(eng::Ref* sender);
    void onMusiconBtnClicked(eng::Ref* sender);
    void onMusicoffBtnClicked(eng::Ref* sender);
    /// The button sound, then closes.
    void onCancelBtnClicked(eng::Ref* sender) override;

    eng::RefPtr<eng::MenuItem> m_pSoundOnItem;
    eng::RefPtr<eng::MenuItem> m_pSoundOffItem;
    eng::RefPtr<eng::MenuItem> m_pMusicOnItem;
    eng::RefPtr<eng::MenuItem> m_pMusicOffItem;

private:
    /// One channel: its stored key, its pair of items and how its volume is set.
    struct Channel
    {
        const char* key;
        eng::RefPtr<eng::MenuItem> SettingPopLayer::*onItem;
        eng::RefPtr<eng::MenuItem> SettingPopLayer::*offItem;
        void (*setVolume)(float volume);
    };
    static const Channel kSound;
    static const Channel kMusic;

    /// Stores `on`, sets the volume and leaves the matching item of the pair in the window.
    void switchChannel(const Channel& channel, bool on);
    /// Leaves exactly the item naming the state in the window (the other is taken out and kept).
    void showItemFor(const Channel& channel, bool on);
};

ENG_NODE_LOADER(SettingPopLayer);
