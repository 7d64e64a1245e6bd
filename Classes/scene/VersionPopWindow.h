#pragma once

#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

/// Tells the player that a newer version of the game exists ("download_window.ccbi"):
/// confirm closes and opens the store page (the same platform call as the rating), cancel
/// closes. Nothing opens it yet: the game has no way to learn of a newer version.
class VersionPopWindow : public PopWindow, public eng::BoundSelectors<VersionPopWindow>
{
public:
    static constexpr const char* kSceneFile = "download_window.ccbi";

    static VersionPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static VersionPopWindow* node();
    static const eng::SelectorTable<VersionPopWindow>& sceneSelectors();

    bool init() override;
    /// The button sound, closes, then opens the store page.
    void onConfirmBtnClicked(eng::Ref* sender) override;
    /// The button sound, then closes.
    void onCancelBtnClicked(eng::Ref* sender) override;

protected:
    void notifyConfirm() override;

private:
};

ENG_NODE_LOADER(VersionPopWindow);
