/*
 * Builds an overlay with a turning spinner that claims the touches landing on it. Creation runs
 * init, which adds the optional dark background and the spinner, starts the repeating turn and
 * registers for touches; ccTouchBegan then decides touch by touch, from visibility and position,
 * whether the overlay takes it.
 */
#include "scene/LoadingLayer.h"

#include "core/Director.h"
#include "node/LayerColor.h"
#include "node/Sprite.h"

#include <cmath>

LoadingLayer* LoadingLayer::create(const eng::Size& size, bool dim)
{
    return eng::createAutoreleased<LoadingLayer>(size, dim);
}

bool LoadingLayer::init()
{
    return init(eng::Director::getInstance()->getWinSize(), true);
}

bool LoadingLayer::init(const eng::Size& size, bool dim)
{
    if (!Layer::init())
    {
        return false;
    }
    setContentSize(size);
    if (dim)
    {
        // Added before the spinner, so that the spinner is drawn over the dark background.
        m_pBackground = eng::LayerColor::create(eng::Color4B{0, 0, 0, kDimAlpha}, size.width, size.height);
        addChild(m_pBackground);
    }
    m_pSpinner = eng::Sprite::create(kSpinnerPicture);
    m_pSpinner->setPosition(size.width * 0.5f, size.height * 0.5f);
    addChild(m_pSpinner);
    // Turns in steps, as the spinner picture is drawn for it.
    schedule(
        "spin",
        [this](float)
        { m_pSpinner->setRotation(std::fmod(m_pSpinner->getRotation() + kTurnDegrees, 360.0f)); },
        kTurnSeconds);

    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kTouchPriority);
    setTouchEnabled(true);
    return true;
}

bool LoadingLayer::isShownWithAncestors() const
{
    // Hiding a parent leaves this node's own flag unchanged, so each node up to the root is asked.
    for (const eng::Node* node = this; node; node = node->getParent())
    {
        if (!node->isVisible())
        {
            return false;
        }
    }
    return true;
}

bool LoadingLayer::ccTouchBegan(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    return isShownWithAncestors() && hitTest(touch->getLocation());
}
