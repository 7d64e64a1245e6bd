#pragma once

#include "base/Geometry.h"
#include "node/Layer.h"

#include <cstdint>
#include <limits>

namespace eng
{
class LayerColor;
class Sprite;
} // namespace eng

/// The waiting overlay: a layer of a given size, optionally dimmed, with the spinner picture
/// "loading.png" at its centre turning by `kTurnDegrees` every `kTurnSeconds`. While shown it
/// takes (and swallows) every touch inside its bounds, so nothing under it reacts; a hidden
/// overlay takes none. It has no time-out: its owner removes or hides it.
///
/// It asks for touches at `kTouchPriority`, ahead of every window and scroll view, leaving
/// only the lowest priority free for a close button that must stay usable over it.
class LoadingLayer : public eng::Layer
{
public:
    static constexpr const char* kSpinnerPicture = "loading.png";
    /// Opacity of the black background when dimmed (of 255).
    static constexpr uint8_t kDimAlpha = 160;
    static constexpr float kTurnDegrees = 45.0f;
    static constexpr float kTurnSeconds = 0.05f;
    static constexpr int kTouchPriority = std::numeric_limits<int>::min() + 1;

    /// An overlay of `size`; `dim` adds the black background.
    static LoadingLayer* create(const eng::Size& size, bool dim);
    bool init() override;
    bool init(const eng::Size& size, bool dim);

    eng::Sprite* getSpinner() const { return m_pSpinner; }
    /// The black background, or null when not dimmed.
    eng::LayerColor* getBackground() const { return m_pBackground; }

    bool ccTouchBegan(eng::Touch* touch, eng::Event* event) override;

private:
    bool isShownWithAncestors() const;

    /// Both held by the layer as its children.
    eng::Sprite* m_pSpinner = nullptr;
    eng::LayerColor* m_pBackground = nullptr;
};
