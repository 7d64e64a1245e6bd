#pragma once

#include "scene/PlayUILayer.h"
#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

/// The pause screen of a race ("play_paused.ccbi"), shown over the HUD while the race is
/// paused. Modal like every pop window: it takes and swallows every touch at the window
/// priority, so only its own three buttons react.
/// - resume (or the back key): the race runs again and the screen goes;
/// - restart, leave: the screen goes and the race ends early (`RestartExitHandle`).
class PlayPauseLayer : public PopWindow,
                       public eng::BoundSelectors<PlayPauseLayer>
{
public:
    static constexpr const char* kSceneFile = "play_paused.ccbi";
    /// Game-over states handed on by the pause screen.
    static constexpr int kRestart = 2;
    static constexpr int kLeave = 3;

    static PlayPauseLayer* create();
    /// Loads the pause screen for `race`; null (logged) when the file cannot be read.
    static PlayPauseLayer* node(PlayRace* race);

    void onResumeBtnClicked(eng::Ref* sender);
    /// Cancelling the pause screen (the back key) resumes the race.
    void onCancelBtnClicked(eng::Ref* sender) override;
    void onRestartBtnClicked(eng::Ref* sender);
    void onExitBtnClicked(eng::Ref* sender);

    /// Ends the race early with game-over state `state` (kRestart or kLeave): stops the car
    /// and the race music, starts the menu music and the race-end sound, saves the race's
    /// progress, builds the result for the map's mode (a challenge map ends as an endless
    /// one; an endless run beyond the stored best stores it and refunds the map's energy)
    /// and hands it to the race to show.
    void RestartExitHandle(int state);

    static const eng::SelectorTable<PlayPauseLayer>& sceneSelectors();

private:
    /// Fills `result` for the race's map and stores an endless run's new best (with the
    /// energy refund); false for a map mode that has no result piece.
    static bool buildPauseResult(PlayRace& race, int state, PauseResult& result);
    /// Button sound, then the screen leaves its parent (kept alive until the caller returns).
    void leave();

    PlayRace* m_pRace = nullptr; // the race outlives its pause screen
};

ENG_NODE_LOADER(PlayPauseLayer);
