/*
 * Offers a confirm that leads to the platform's rating call and a cancel that only closes. Both
 * handlers ask takeAnswer() first and do nothing when it refuses, so a refused tap makes no sound
 * either. The platform call sits in notifyConfirm(), apart from the click handler, which only
 * plays the sound and starts confirm().
 */
#include "scene/VersionPopWindow.h"

#include "app/AudioHelper.h"
#include "app/PlatFormUtil.h"
#include "app/SoundPaths.h"

ENG_SCENE_SELECTORS(VersionPopWindow, {"onConfirmBtnClicked", &VersionPopWindow::onConfirmBtnClicked},
                    {"onCancelBtnClicked", &VersionPopWindow::onCancelBtnClicked})

VersionPopWindow* VersionPopWindow::create()
{
    return eng::createAutoreleased<VersionPopWindow>();
}

VersionPopWindow* VersionPopWindow::node()
{
    return loadWindow<VersionPopWindow>("VersionPopWindow", VersionPopWindowLoader::loader(), kSceneFile);
}

bool VersionPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("VersionPopWindow");
    return true;
}

void VersionPopWindow::onConfirmBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (takeAnswer())
    {
        AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
        confirm();
    }
}

void VersionPopWindow::onCancelBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (takeAnswer())
    {
        AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
        close();
    }
}

void VersionPopWindow::notifyConfirm()
{
    PlatFormUtil::rateApp();
}
