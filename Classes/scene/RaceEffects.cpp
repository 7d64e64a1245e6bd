#include "scene/RaceEffects.h"

void RaceEffectNode::setAnimationManager(eng::SceneAnimationManager* manager)
{
    m_pAnimationManager = manager;
    if (manager)
        manager->setFinishedCallback([this](const std::string&) { finish(); });
}

void RaceEffectNode::finish()
{
    m_finished = true;
    setVisible(false);
}
