#pragma once

#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

/// Asks once for a rating of the game ("rate_window.ccbi"): rate, later or never. Rate and
/// never answer the question for good (flag bit 1 of the save); later leaves it open.
class RateAppPopWindow : public PopWindow, public eng::BoundSelectors<RateAppPopWindow>
{
public:
    static constexpr const char* kSceneFile = "rate_window.ccbi";

    static RateAppPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static RateAppPopWindow* node();
    static const eng::SelectorTable<RateAppPopWindow>& sceneSelectors();
    /// Whether the player has answered (rated or declined for good).
    static bool isAnswered();

    bool init() override;

    /// Marks the question answered, closes, then opens the store's rating page.
    void onRateBtnClicked(eng::Ref* sender);
    /// Marks the question answered and closes.
    void onNeverBtnClicked(eng::Ref* sender);
    /// Closes; the question comes again on a later visit.
    void onLaterBtnClicked(eng::Ref* sender);

private:
    static void markAnswered();

};

ENG_NODE_LOADER(RateAppPopWindow);
