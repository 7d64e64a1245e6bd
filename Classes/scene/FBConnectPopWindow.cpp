/*
 * Builds the social login offer from its scene file and, on a confirm, asks the plug-in to log in.
 * The window neither waits for the login nor reads its outcome, so it holds no state of its own.
 */
#include "scene/FBConnectPopWindow.h"

#include "net/SocialPlugin.h"

ENG_SCENE_SELECTORS(FBConnectPopWindow, {"onConfirmBtnClicked", &FBConnectPopWindow::onConfirmBtnClicked},
                    {"onCancelBtnClicked", &FBConnectPopWindow::onCancelBtnClicked})

FBConnectPopWindow* FBConnectPopWindow::create()
{
    return eng::createAutoreleased<FBConnectPopWindow>();
}

bool FBConnectPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("FBConnectPopWindow");
    return true;
}

FBConnectPopWindow* FBConnectPopWindow::node()
{
    return loadWindow<FBConnectPopWindow>("FBConnectPopWindow", FBConnectPopWindowLoader::loader(), kSceneFile);
}

void FBConnectPopWindow::notifyConfirm()
{
    SocialService::getInstance()->getPlugin()->login();
}
