#include "scene/PopWindow.h"

#include "base/Log.h"
#include "base/RefPtr.h"

bool PopWindow::init()
{
    if (!Layer::init())
    {
        return false;
    }
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setKeypadEnabled(true);
    return true;
}

void PopWindow::onEnter()
{
    // Registered before the children enter, so the window's own menus are asked first.
    setTouchEnabled(true);
    Layer::onEnter();
    fillContent();
    GameUtil::localization(this, "");
}

bool PopWindow::ccTouchBegan(eng::Touch* touch, eng::Event* event)
{
    (void)touch, (void)event;
    return true;
}

void PopWindow::keyBackClicked()
{
    onCancelBtnClicked(nullptr);
}

void PopWindow::close()
{
    removeFromParentAndCleanup(true);
}

bool PopWindow::takeAnswer()
{
    if (m_answered)
    {
        return false;
    }
    m_answered = true;
    return true;
}

void PopWindow::onCancelBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (takeAnswer())
    {
        close();
    }
}

void PopWindow::onConfirmBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (takeAnswer())
    {
        confirm();
    }
}

void PopWindow::confirm()
{
    // The parent may hold the only reference; the listener is told after the window is gone.
    eng::RefPtr<PopWindow> keepAlive(this);
    close();
    notifyConfirm();
}

void PopWindow::logWrongRoot(const std::string& className, const std::string& sceneFile)
{
    eng::log("PopWindow: the root of %s is not a %s", sceneFile.c_str(), className.c_str());
}
