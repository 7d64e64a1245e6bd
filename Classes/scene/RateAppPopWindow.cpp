/*
 * Asks the player to rate the game and remembers a final reply. In each handler takeAnswer drops a
 * repeated press, then the button sound plays and the window closes. Rate and never also set a bit
 * in the saved mask, which isAnswered reads back; later leaves the mask alone.
 */
#include "scene/RateAppPopWindow.h"

#include "app/AudioHelper.h"
#include "app/PlatFormUtil.h"
#include "app/SoundPaths.h"
#include "base/RefPtr.h"
#include "save/DBHandler.h"

ENG_SCENE_SELECTORS(RateAppPopWindow, {"onRateBtnClicked", &RateAppPopWindow::onRateBtnClicked},
                    {"onLaterBtnClicked", &RateAppPopWindow::onLaterBtnClicked},
                    {"onNeverBtnClicked", &RateAppPopWindow::onNeverBtnClicked})

RateAppPopWindow* RateAppPopWindow::create()
{
    return eng::createAutoreleased<RateAppPopWindow>();
}

RateAppPopWindow* RateAppPopWindow::node()
{
    return loadWindow<RateAppPopWindow>("RateAppPopWindow", RateAppPopWindowLoader::loader(), kSceneFile);
}

bool RateAppPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("RateAppPopWindow");
    return true;
}

// Hides PopWindow::isAnswered, which tells of a press on this one window; this one reads the save
// and needs no window.
bool RateAppPopWindow::isAnswered()
{
    return (DBHandler::getInstance()->queryMask().value & Mask_DB::kRatingAnswered) != 0;
}

void RateAppPopWindow::markAnswered()
{
    DBHandler* db = DBHandler::getInstance();
    Mask_DB& mask = db->queryMask();
    // Or-ing the bit in keeps the mask's other flags, and a second call changes nothing.
    mask.value |= Mask_DB::kRatingAnswered;
    db->updateMask(mask);
}

void RateAppPopWindow::onRateBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (!takeAnswer())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    markAnswered();
    // Closing may drop the parent's last reference, so this one keeps the window alive until the
    // handler ends.
    eng::RefPtr<RateAppPopWindow> keepAlive(this);
    close();
    PlatFormUtil::rateApp();
}

void RateAppPopWindow::onNeverBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (!takeAnswer())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    markAnswered();
    close();
}

void RateAppPopWindow::onLaterBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (!takeAnswer())
    {
        return;
    }
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    close();
}
