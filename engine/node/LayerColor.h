#pragma once

#include "base/Color.h"
#include "node/Layer.h"

namespace eng
{

/// A layer filled with one flat colour (its content rectangle, drawn untextured).
class LayerColor : public Layer
{
public:
    static LayerColor* create();
    /// Covers the design size.
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);

    bool init() override;
    bool init(const Color4B& color) { return initWithColor(color); }
    bool init(const Color4B& color, float width, float height) { return initWithColor(color, width, height); }
    bool initWithColor(const Color4B& color);
    /// The colour's alpha becomes the layer's opacity.
    virtual bool initWithColor(const Color4B& color, float width, float height);

    void changeWidth(float width);
    void changeHeight(float height);
    void changeWidthAndHeight(float width, float height);

    void draw(Renderer& renderer, const AffineTransform& transform) override;
};

} // namespace eng
