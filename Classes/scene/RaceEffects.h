#pragma once

#include "base/Log.h"
#include "base/RefPtr.h"
#include "data/GameUtil.h"
#include "node/Node.h"
#include "node/ParticleEmitter.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneAnimationManager.h"
#include "scenefile/SceneHooks.h"
#include "scenefile/ScenePiece.h"

#include <memory>
#include <vector>

// The short effects the race plays where something happened on the road: a coin taken, a
// fuel can taken, the car changed at a station. Each is a scene file whose root is of the
// effect's class; it plays its auto-play timeline once and then hides itself. The race adds
// it to the world layer and removes it once the car is far past (the effect list).

/// What every race effect shares: it plays its file's timeline and, at its end, hides, so an
/// effect left standing in the world layer never shows twice.
class RaceEffectNode : public eng::Node, public eng::AnimationManagerHolder
{
public:
    /// Keeps the file's animation manager and hides the effect when its timeline ends.
    void setAnimationManager(eng::SceneAnimationManager* manager) override;
    /// Whether the timeline has played to its end (the effect is hidden from then on).
    bool isFinished() const { return m_finished; }
    /// Notes the effect's particle emitters as made, for `replay`.
    void rememberEmitters();
    /// Plays a finished effect again as a freshly made one would play: every animated
    /// property back at its start, the particle emitters (which leave when done) back in
    /// place and restarted, shown. False (nothing changed) when it has not finished or its
    /// file cannot be played again that way.
    bool replay();
    bool canReplay() const { return m_finished && m_replayable && m_pAnimationManager && m_pAnimationManager->canReplayFromStart(); }

private:
    /// An emitter of the effect and where it stands; only the last children of their parent
    /// are kept, so putting one back keeps the drawing order.
    struct Emitter
    {
        eng::RefPtr<eng::ParticleEmitter> emitter;
        eng::Node* parent = nullptr; // the effect or a node below it
        int z = 0;
        uint64_t seed = 1;
    };

    void finish();

    eng::RefPtr<eng::SceneAnimationManager> m_pAnimationManager;
    std::vector<Emitter> m_emitters;
    bool m_replayable = false;
    bool m_finished = false;
};

/// The factories of one effect class `Self`, which names its class (`kClassName`) and its
/// scene file (`kSceneFile`).
template <class Self> class RaceEffect : public RaceEffectNode
{
public:
    /// An empty effect of the class (the loader's hook).
    static Self* create() { return eng::createAutoreleased<Self>(); }
    /// The effect's scene file, read once, for making it many times.
    static std::unique_ptr<eng::ScenePiece> newPiece()
    {
        auto* loader = new eng::NodeLoaderFor<Self>();
        loader->autorelease();
        return std::make_unique<eng::ScenePiece>(Self::kSceneFile, Self::kClassName, loader);
    }
    /// The effect read from its scene file, playing, named after its class; null (logged)
    /// when the file cannot be read as one, so the race goes on without it.
    static Self* node() { return node(*newPiece()); }
    /// The same made from the file read once in `piece` (of `newPiece`).
    static Self* node(eng::ScenePiece& piece)
    {
        Self* effect = dynamic_cast<Self*>(GameUtil::madeInVisible(piece));
        if (effect)
        {
            effect->setName(Self::kClassName);
            effect->rememberEmitters();
        }
        else
            eng::log("%s: %s could not be read as a %s", Self::kClassName, Self::kSceneFile,
                     Self::kClassName);
        return effect;
    }
};

/// A taken coin: a sparkle that rises and fades where the coin stood.
class PickCoinEffectNode : public RaceEffect<PickCoinEffectNode>
{
public:
    static constexpr const char* kClassName = "PickCoinEffectNode";
    static constexpr const char* kSceneFile = "effect/eatcoin_effect.ccbi";
};
ENG_NODE_LOADER(PickCoinEffectNode);

/// A taken fuel can: a green "+" bursting out of the can's place.
class PickGasEffectNode : public RaceEffect<PickGasEffectNode>
{
public:
    static constexpr const char* kClassName = "PickGasEffectNode";
    static constexpr const char* kSceneFile = "effect/eatoil_effect.ccbi";
};
ENG_NODE_LOADER(PickGasEffectNode);

/// A car change at a station: a flash and a spreading ring over the car that leaves.
class ChangeCarEffectNode : public RaceEffect<ChangeCarEffectNode>
{
public:
    static constexpr const char* kClassName = "ChangeCarEffectNode";
    static constexpr const char* kSceneFile = "effect/change_car_effect.ccbi";
};
ENG_NODE_LOADER(ChangeCarEffectNode);
