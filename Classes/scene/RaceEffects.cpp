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

void RaceEffectNode::rememberEmitters()
{
    m_emitters.clear();
    m_replayable = true;
    // Depth first over the effect; an emitter must be among the last children of its parent.
    std::vector<eng::Node*> open{this};
    while (!open.empty())
    {
        eng::Node* parent = open.back();
        open.pop_back();
        // Put back, an emitter comes after its siblings; so no other node may follow one.
        bool emitterSeen = false;
        for (eng::Node* child : parent->getChildren())
        {
            if (auto* emitter = dynamic_cast<eng::ParticleEmitter*>(child))
            {
                emitterSeen = true;
                m_emitters.push_back(Emitter{emitter, parent, emitter->getZOrder(), emitter->getRandomSeed()});
            }
            else if (emitterSeen)
            {
                m_replayable = false;
            }
            open.push_back(child);
        }
    }
}

bool RaceEffectNode::replay()
{
    if (!canReplay() || !m_pAnimationManager->replayFromStart())
        return false;
    // All of them again, in their first order, whichever had left.
    for (const Emitter& kept : m_emitters)
        kept.emitter->removeFromParent();
    for (const Emitter& kept : m_emitters)
    {
        kept.parent->addChild(kept.emitter.get(), kept.z);
        kept.emitter->resetSystem();
        kept.emitter->setRandomSeed(kept.seed); // the same sparks as the first time
    }
    m_finished = false;
    setVisible(true);
    return true;
}
