#pragma once

#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

/// Offers the social login ("facebook_window_0.ccbi"): confirm starts it and closes the
/// window (the result goes to the plug-in's delegate, the screen that opened it); cancel closes.
class FBConnectPopWindow : public PopWindow, public eng::BoundSelectors<FBConnectPopWindow>
{
public:
    static constexpr const char* kSceneFile = "facebook_window_0.ccbi";

    static FBConnectPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static FBConnectPopWindow* node();
    static const eng::SelectorTable<FBConnectPopWindow>& sceneSelectors();

    bool init() override;

protected:
    void notifyConfirm() override;
};

ENG_NODE_LOADER(FBConnectPopWindow);
