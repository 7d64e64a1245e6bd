/*
 * Builds a one-button notice from its scene file, writes the name of the kept save file into a
 * label and closes once the button press is accepted.
 */
#include "scene/SaveDamagedPopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"

ENG_SCENE_MEMBERS(SaveDamagedPopWindow, {"m_pFileLabel", &SaveDamagedPopWindow::m_pFileLabel})
ENG_SCENE_SELECTORS(SaveDamagedPopWindow, {"onConfirmBtnClicked", &SaveDamagedPopWindow::onConfirmBtnClicked})

SaveDamagedPopWindow* SaveDamagedPopWindow::create()
{
    return eng::createAutoreleased<SaveDamagedPopWindow>();
}

SaveDamagedPopWindow* SaveDamagedPopWindow::node(const std::string& keptAs)
{
    auto* window = loadWindow<SaveDamagedPopWindow>("SaveDamagedPopWindow",
                                                    SaveDamagedPopWindowLoader::loader(), kSceneFile);
    // Both checks are needed: the window is null when loading failed, and a window without its
    // label is still returned, just without the name.
    if (window && window->m_pFileLabel)
    {
        window->m_pFileLabel->setString(keptAs);
    }
    return window;
}

bool SaveDamagedPopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("SaveDamagedPopWindow");
    return true;
}

void SaveDamagedPopWindow::onConfirmBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // takeAnswer() gates the sound as well as the closing, so a press it refuses does neither.
    if (takeAnswer())
    {
        AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
        close();
    }
}
