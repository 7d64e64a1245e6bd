/*
 * Draws a layer's content rectangle as one untextured quad. The fill is not stored apart:
 * initialisation splits it into the node's colour and opacity, and draw() joins the displayed
 * values again, so later changes to either show at the next draw. The other ways to create it lead
 * to the three-argument initWithColor(), with the design size filled in where none is given.
 */
#include "node/LayerColor.h"

#include "core/Director.h"
#include "render/Renderer.h"

namespace eng
{

LayerColor* LayerColor::create()
{
    return createAutoreleased<LayerColor>();
}

LayerColor* LayerColor::create(const Color4B& color)
{
    return createAutoreleased<LayerColor>(color);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height)
{
    return createAutoreleased<LayerColor>(color, width, height);
}

bool LayerColor::init()
{
    // Opacity 0 makes draw() return early, so such a layer shows nothing until it gets an opacity.
    return initWithColor(Color4B{0, 0, 0, 0});
}

bool LayerColor::initWithColor(const Color4B& color)
{
    const Size win = Director::getInstance()->getWinSize();
    return initWithColor(color, win.width, win.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height)
{
    if (!Layer::init())
    {
        return false;
    }
    setColor(Color3B{color.r, color.g, color.b});
    setOpacity(color.a);
    // Must follow Layer::init(), which sets the size to the whole window and would overwrite this
    // one.
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::changeWidth(float width)
{
    setContentSize(Size(width, m_contentSize.height));
}

void LayerColor::changeHeight(float height)
{
    setContentSize(Size(m_contentSize.width, height));
}

void LayerColor::changeWidthAndHeight(float width, float height)
{
    setContentSize(Size(width, height));
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& transform)
{
    const uint8_t opacity = getDisplayedOpacity();
    if (opacity == 0 || m_contentSize.width <= 0.0f || m_contentSize.height <= 0.0f)
    {
        return;
    }
    const Color3B& rgb = getDisplayedColor();
    const Color4B color{rgb.r, rgb.g, rgb.b, opacity};
    const float w = m_contentSize.width;
    const float h = m_contentSize.height;
    // The order is bottom left, bottom right, top left, top right, the same as in Label::draw().
    const Vec2 corners[4] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
    Vertex quad[4];
    for (int i = 0; i < 4; ++i)
    {
        const Vec2 p = transform.apply(corners[i]);
        quad[i].x = p.x;
        quad[i].y = p.y;
        quad[i].color = color;
    }
    renderer.drawQuads(nullptr, quad, 1);
}

} // namespace eng
