/*
 * Counts a race in with beeps. node() loads the scene and flags the race as counting down; the
 * scene's timeline then drives the two callbacks, the last of which removes the node, starts the
 * music and lowers the flag.
 */
#include "scene/CountDownNode.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "base/RefPtr.h"
#include "data/GameUtil.h"

ENG_SCENE_SELECTORS(CountDownNode,
                    {"onCountDownCallback", &CountDownNode::onCountDownCallback},
                    {"onDoneCallback", &CountDownNode::onDoneCallback})

CountDownNode* CountDownNode::create()
{
    return eng::createAutoreleased<CountDownNode>();
}

CountDownNode* CountDownNode::node(PlayRace* race)
{
    eng::Node* root = GameUtil::ccbNodeInVisible("CountDownNode", CountDownNodeLoader::loader(), kSceneFile, nullptr);
    auto* countDown = dynamic_cast<CountDownNode*>(root);
    if (!countDown)
    {
        eng::log("CountDownNode: %s could not be read as a CountDownNode", kSceneFile);
        return nullptr;
    }
    // Reached only after a successful load: onDoneCallback() is what lowers the flag, so raising
    // it without a node would leave the race waiting. A null race is accepted.
    countDown->m_pRace = race;
    if (race)
    {
        race->setCountingDown(true);
    }
    GameUtil::localization(countDown, "");
    return countDown;
}

void CountDownNode::onCountDownCallback()
{
    // Incremented before the comparison, so beats 1 to 3 get the low beep and beat 4 is the first
    // high one.
    ++m_beats;
    AudioHelper::getInstance()->playSoundEffect(m_beats <= kLowBeats ? SoundPaths::kStartBeep1
                                                                     : SoundPaths::kStartBeep2);
}

void CountDownNode::onDoneCallback()
{
    // The parent may hold the only reference; the race is told after the node is gone.
    eng::RefPtr<CountDownNode> keepAlive(this);
    removeFromParentAndCleanup(true);
    AudioHelper::getInstance()->playBackgroundMusic(SoundPaths::kGameLevelMusic);
    if (m_pRace)
    {
        m_pRace->setCountingDown(false);
    }
}
