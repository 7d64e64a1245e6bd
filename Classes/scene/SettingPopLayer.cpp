/*
 * Switches sound and music on and off, keeps each choice in the settings store and applies it as a
 * volume of 1 or 0. Both share the same code through a Channel record holding the store key, the
 * two menu items and the volume setter. A button press goes through switchChannel(), which sets
 * the volume, stores the choice and swaps the items; loading the window brings items and volumes
 * in line with the stored choices.
 */
#include "scene/SettingPopLayer.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "platform/SettingsStore.h"

ENG_SCENE_MEMBERS(SettingPopLayer, {"m_pSoundOnItem", &SettingPopLayer::m_pSoundOnItem},
                  {"m_pSoundOffItem", &SettingPopLayer::m_pSoundOffItem},
                  {"m_pMusicOnItem", &SettingPopLayer::m_pMusicOnItem},
                  {"m_pMusicOffItem", &SettingPopLayer::m_pMusicOffItem})
ENG_SCENE_SELECTORS(SettingPopLayer, {"onCancelBtnClicked", &SettingPopLayer::onCancelBtnClicked},
                    {"onSoundonBtnClicked", &SettingPopLayer::onSoundonBtnClicked},
                    {"onSoundoffBtnClicked", &SettingPopLayer::onSoundoffBtnClicked},
                    {"onMusiconBtnClicked", &SettingPopLayer::onMusiconBtnClicked},
                    {"onMusicoffBtnClicked", &SettingPopLayer::onMusicoffBtnClicked})

namespace
{
float volumeOf(bool on)
{
    return on ? 1.0f : 0.0f;
}
} // namespace

// The items are given as pointers to members, so one constant record serves whichever window uses
// it. The audio helper is fetched inside the function, when a volume is set, not when the record
// is built.
const SettingPopLayer::Channel SettingPopLayer::kSound = {
    kSoundKey, &SettingPopLayer::m_pSoundOnItem, &SettingPopLayer::m_pSoundOffItem,
    [](float volume) { AudioHelper::getInstance()->setEffectsVolume(volume); }};
const SettingPopLayer::Channel SettingPopLayer::kMusic = {
    kMusicKey, &SettingPopLayer::m_pMusicOnItem, &SettingPopLayer::m_pMusicOffItem,
    [](float volume) { AudioHelper::getInstance()->setBackgroundMusicVolume(volume); }};

SettingPopLayer* SettingPopLayer::create()
{
    return eng::createAutoreleased<SettingPopLayer>();
}

SettingPopLayer* SettingPopLayer::node()
{
    return loadWindow<SettingPopLayer>("SettingPopLayer", SettingPopLayerLoader::loader(), kSceneFile);
}

bool SettingPopLayer::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("SettingPopLayer");
    return true;
}

bool SettingPopLayer::isSoundOn()
{
    // With nothing stored yet the answer is true, so a new player starts with sound on.
    return eng::SettingsStore::getInstance()->getBoolForKey(kSoundKey, true);
}

bool SettingPopLayer::isMusicOn()
{
    return eng::SettingsStore::getInstance()->getBoolForKey(kMusicKey, true);
}

void SettingPopLayer::applyStoredVolumes()
{
    kSound.setVolume(volumeOf(isSoundOn()));
    kMusic.setVolume(volumeOf(isMusicOn()));
}

void SettingPopLayer::onNodeLoaded(eng::Node* node, eng::NodeLoader* loader)
{
    (void)node, (void)loader;
    // The items are bound by now, and the one that does not match the stored choice is taken out
    // of its menu.
    showItemFor(kSound, isSoundOn());
    showItemFor(kMusic, isMusicOn());
    applyStoredVolumes();
}

void SettingPopLayer::onSoundonBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // The "on" item is the one displayed while sound is on, so pressing it switches the sound off.
    // The other three handlers follow the same pattern.
    switchChannel(kSound, false);
}

void SettingPopLayer::onSoundoffBtnClicked(eng::Ref* sender)
{
    (void)sender;
    switchChannel(kSound, true);
}

void SettingPopLayer::onMusiconBtnClicked(eng::Ref* sender)
{
    (void)sender;
    switchChannel(kMusic, false);
}

void SettingPopLayer::onMusicoffBtnClicked(eng::Ref* sender)
{
    (void)sender;
    switchChannel(kMusic, true);
}

void SettingPopLayer::onCancelBtnClicked(eng::Ref* sender)
{
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    PopWindow::onCancelBtnClicked(sender);
}

void SettingPopLayer::switchChannel(const Channel& channel, bool on)
{
    channel.setVolume(volumeOf(on));
    eng::SettingsStore::getInstance()->setBoolForKey(channel.key, on);
    showItemFor(channel, on);
}

void SettingPopLayer::showItemFor(const Channel& channel, bool on)
{
    eng::MenuItem* shown = (this->*(on ? channel.onItem : channel.offItem)).get();
    eng::MenuItem* hidden = (this->*(on ? channel.offItem : channel.onItem)).get();
    // The volume and the stored choice do not depend on the items, so switchChannel() has already
    // done its work when this returns early.
    if (!shown || !hidden)
    {
        return; // the reader logged the missing item
    }
    // Both items sit in the same menu; the one in use is put where the other was.
    eng::Node* menu = shown->getParent() ? shown->getParent() : hidden->getParent();
    if (hidden->getParent())
    {
        // The menu was looked up before this because a removed node no longer has a parent. The
        // member's RefPtr keeps the item alive outside the menu, and passing false skips the
        // cleanup since it may be added again.
        hidden->removeFromParentAndCleanup(false);
    }
    // An item still in its menu, as when the layout holds both, must not be added a second time.
    if (!shown->getParent() && menu)
    {
        menu->addChild(shown);
    }
}
