/*
 * Puts a hub on screen over a save file full of junk bytes and checks the window that tells the
 * player a damaged save was kept. The hub tests go through three steps in a fixed order: spoil and
 * reopen the save, run the menu scene, then count windows in the node tree. The order matters
 * because the notice is picked up while the hub is shown and is gone after that. The last test
 * needs no hub and looks up the window's own texts in two languages.
 */
#include "scene/SaveDamagedPopWindow.h"

#include "data/LocalLoader.h"
#include "node/Label.h"
#include "scene/FirstCarPopWindow.h"
#include "scene/StartMenuLayer.h"

#include "support/HubFixture.h"

#include <filesystem>

namespace
{

namespace fs = std::filesystem;

class SaveDamagedWindowTest : public testsupport::HubFixture
{
protected:
    /// Replaces the save with bytes that are no database and starts on it, as a start-up does.
    void startOnADamagedSave()
    {
        db()->close();
        testsupport::writeFile(savePath(), std::vector<uint8_t>(6000, 0x5a));
        // The start must succeed on junk, since the handler is expected to move the file aside and
        // begin a new save.
        ASSERT_TRUE(db()->initWithFile(savePath(), ""));
    }
    std::string savePath() const { return host.getWritablePath() + DBHandler::kFileName; }
    void enterHub()
    {
        host.runScene(StartMenuLayer::scene(false, 0, "", false));
        host.runFrames(2);
    }
    size_t shownWindows() const { return host.findNodesOfClass<SaveDamagedPopWindow>().size(); }
};

TEST_F(SaveDamagedWindowTest, TheHubTellsOnceOverTheFirstCarWindow)
{
    startOnADamagedSave();
    enterHub();
    ASSERT_EQ(shownWindows(), 1u);
    SaveDamagedPopWindow* window = host.findNodesOfClass<SaveDamagedPopWindow>().front();
    ASSERT_TRUE(window->m_pFileLabel);
    const std::string keptAs = window->m_pFileLabel->getString();
    EXPECT_EQ(keptAs.rfind("data.db.damaged-", 0), 0u) << keptAs;
    EXPECT_TRUE(fs::exists(host.getWritablePath() + keptAs)) << "the name shown is the file kept";
    // The new save has no car: the first-car window waits under this one.
    EXPECT_EQ(host.findNodesOfClass<FirstCarPopWindow>().size(), 1u);

    tapNamed("okButton");
    EXPECT_EQ(shownWindows(), 0u);
    EXPECT_EQ(host.findNodesOfClass<FirstCarPopWindow>().size(), 1u) << "the tap closed the top window only";

    // Once a run: coming back to the hub does not tell again.
    enterHub();
    EXPECT_EQ(shownWindows(), 0u);
}

TEST_F(SaveDamagedWindowTest, AReadableSaveShowsNothingAndTheBackKeyClosesTheWindow)
{
    // The fixture's own save acts as the control: without damage the hub must stay quiet.
    enterHub();
    EXPECT_EQ(shownWindows(), 0u);

    startOnADamagedSave();
    enterHub();
    ASSERT_EQ(shownWindows(), 1u);
    host.findNodesOfClass<SaveDamagedPopWindow>().front()->keyBackClicked();
    host.runFrames(1);
    EXPECT_EQ(shownWindows(), 0u);
}

TEST_F(SaveDamagedWindowTest, EveryTextOfTheWindowIsTranslated)
{
    SaveDamagedPopWindow* window = SaveDamagedPopWindow::node("data.db.damaged-20240101-120000");
    ASSERT_NE(window, nullptr);
    // The window has no parent here, so this reference keeps it alive until the release after the
    // walk.
    window->retain();
    std::vector<std::string> texts;
    window->walk(
        [&](eng::Node* node)
        {
            // The file label is left out because it shows a file name, which has no translation.
            if (auto* label = dynamic_cast<eng::Label*>(node); label && label != window->m_pFileLabel.get())
            {
                texts.push_back(label->getString());
            }
        });
    window->release();
    // Without this lower bound, a walk that found no labels would let the loops below pass
    // unchecked.
    ASSERT_GE(texts.size(), 3u);
    LocalLoader* local = LocalLoader::getInstance();
    local->init();
    const int saved = local->getCurrentLanguage();
    // (Russian has the same keys, ContentConsistencyTest sees to that, but is not shown.)
    for (const int language : {LocalLoader::kJapanese, LocalLoader::kKorean})
    {
        local->setCurrentLanguage(language);
        for (const std::string& text : texts)
        {
            const std::string shown = local->stringForKey(text);
            EXPECT_FALSE(shown.empty()) << language << ": " << text;
        }
    }
    // LocalLoader is shared by the whole process, so the language is put back for later tests.
    local->setCurrentLanguage(saved);
}

} // namespace
