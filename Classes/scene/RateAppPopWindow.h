#pragma once

#include "scene/PopWindow.h"
#include "scenefile/NodeLoader.h"

/// Asks once for a rating of the game ("rate_window.ccbi"): rate, later or never.
class RateAppPopWindow : public PopWindow
{
public:
    static constexpr const char* kSceneFile = "rate_window.ccbi";

    static RateAppPopWindow* create();
    /// Null (logged) when the file cannot be read.
    static RateAppPopWindow* node();
};

ENG_NODE_LOADER(RateAppPopWindow);
