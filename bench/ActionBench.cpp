/*
 * Times how long the action manager takes to advance many nodes by one step of 1/60 s. The
 * benchmarks differ in the action they build per node, while stepActions sets up the scene, runs
 * the timed loop and takes the director down again. The actions repeat forever, so the load does
 * not run out however many iterations are made.
 */
#include "action/Actions.h"
#include "base/Ref.h"
#include "core/Director.h"
#include "node/Node.h"
#include "node/Scene.h"

#include <benchmark/benchmark.h>

#include <functional>

using namespace eng;

namespace
{
/// A running scene with `count` nodes, each running what `make` builds; steps the action
/// manager once per iteration.
void stepActions(benchmark::State& state, const std::function<Action*(int)>& make)
{
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    director->mainLoop(0.0f);
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
    {
        Node* node = Node::create();
        scene->addChild(node);
        node->runAction(make(i));
    }
    // Clears the setup's pooled references before timing; the nodes live on through the scene.
    ReleasePool::getInstance()->drain();
    ActionManager* actions = director->getActionManager();
    for (auto _ : state)
    {
        actions->update(1.0f / 60.0f);
    }
    // Counts node steps, so the reported rate is comparable between 100 and 1000 nodes.
    state.SetItemsProcessed(state.iterations() * count);
    Director::destroyInstance();
    ReleasePool::getInstance()->drain();
}

void BM_StepMoves(benchmark::State& state)
{
    stepActions(state, [](int i) {
        // Node 9 moves by (2, 3) and then back, so positions do not drift over a long run.
        const Vec2 offset(static_cast<float>(i % 7), 3.0f);
        return RepeatForever::create(Sequence::create({MoveBy::create(0.5f, offset), MoveBy::create(0.5f, -offset)}));
    });
}

void BM_StepEasedSpawns(benchmark::State& state)
{
    stepActions(state, [](int) {
        return RepeatForever::create(Sequence::create(
            {Spawn::create({EaseBackOut::create(MoveBy::create(0.4f, Vec2(20.0f, 0.0f))), FadeTo::create(0.3f, 100),
                            RotateBy::create(0.4f, 45.0f)}),
             DelayTime::create(0.05f), EaseSineInOut::create(MoveBy::create(0.4f, Vec2(-20.0f, 0.0f))), FadeIn::create(0.1f)}));
    });
}

void BM_StepWaitingSpinners(benchmark::State& state)
{
    stepActions(state, [](int) {
        // At 1/60 s a step, the 0.05 s wait lasts about three steps, so this mostly measures
        // sequence switching and restarting.
        return RepeatForever::create(Sequence::create({DelayTime::create(0.05f), RotateBy::create(0.0f, 45.0f)}));
    });
}
} // namespace

BENCHMARK(BM_StepMoves)->Arg(100)->Arg(1000);
BENCHMARK(BM_StepEasedSpawns)->Arg(1000);
BENCHMARK(BM_StepWaitingSpinners)->Arg(1000);
