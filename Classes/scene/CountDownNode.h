#pragma once

#include "scene/PlayUILayer.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

/// The start countdown ("begin.ccbi"). While it exists the race counts down and waits.
/// Its timeline calls "onCountDownCallback" on every beat (the first three beep low, the
/// later ones high) and "onDoneCallback" at its end, where the node leaves, the race music
/// starts and the race begins.
class CountDownNode : public eng::Node, public eng::BoundSelectors<CountDownNode>
{
public:
    static constexpr const char* kSceneFile = "begin.ccbi";
    /// Beats up to this one play the first start beep, later ones the second.
    static constexpr int kLowBeats = 3;

    static CountDownNode* create();
    /// Loads the countdown for `race` and marks the race as counting down; null (logged,
    /// the race left as it was) when the file cannot be read.
    static CountDownNode* node(PlayRace* race);

    void onCountDownCallback();
    void onDoneCallback();

    int getBeatCount() const { return m_beats; }

    static const eng::SelectorTable<CountDownNode>& sceneSelectors();

private:
    PlayRace* m_pRace = nullptr; // the race outlives its countdown
    int m_beats = 0;
};

ENG_NODE_LOADER(CountDownNode);
