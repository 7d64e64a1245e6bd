/*
 * Lays cached car booths side by side on a horizontal scroll view and turns a tap on one into a
 * scene change. Loading the layout builds the list, leaving the screen sets the booths free, and a
 * change of owned cars does both in place. m_booths keeps the order of listedBooths, so the index
 * found under a finger is also the one given to isOpenable and boothScene.
 */
#include "scene/BoothStripScreen.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Touch.h"
#include "core/TouchDispatcher.h"
#include "data/GameUtil.h"
#include "scene/DrawCarPopWindow.h"
#include "scene/GarageBoothNode.h"
#include "scene/ScreenScene.h"
#include "scene/ScrollView.h"
#include "scene/ShopBoothNode.h"

#include <algorithm>

namespace
{

/// The booths sit this far below the middle of the visible height (their layout is 640 high).
constexpr float kBoothHalfHeight = 320.0f;

bool contains(const eng::Node* node, const eng::Vec2& worldPoint)
{
    return node && node->isVisible() && node->hitTest(worldPoint);
}

} // namespace

template <class Booth> eng::Vec2 BoothStripScreen<Booth>::s_rememberedOffset;

template <class Booth>
BoothStripScreen<Booth>::BoothStripScreen(const char* screenName) : m_screenName(screenName)
{
}

template <class Booth> BoothStripScreen<Booth>::~BoothStripScreen() = default;

template <class Booth> bool BoothStripScreen<Booth>::init()
{
    if (!BasicLayer::init())
    {
        return false;
    }
    setName(m_screenName);
    setTouchMode(TouchMode::OneByOne);
    setTouchEnabled(true);
    setKeypadEnabled(true);
    return true;
}

template <class Booth> void BoothStripScreen<Booth>::onNodeLoaded(eng::Node* node, eng::NodeLoader* loader)
{
    (void)node, (void)loader;
    // The layout first: the booths are localised when they are built.
    GameUtil::localization(this, "");
    buildList(s_rememberedOffset);
}

// Only appends to m_booths, so that list has to be empty when this is called.
template <class Booth> void BoothStripScreen<Booth>::buildList(eng::Vec2 offset)
{
    if (!m_pContentContainer)
    {
        eng::log("%s: the layout has no content container; the list is not shown", m_screenName);
        return;
    }
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    // A visible height of 640 puts the booths at 0, and one of 768 puts them at 64.
    const float boothY = visible.height * 0.5f - kBoothHalfHeight;
    eng::Node* container = eng::Node::create();
    float x = 0.0f;
    for (Booth* booth : listedBooths())
    {
        // A booth still held by a screen on its way out comes over here.
        booth->removeFromParentAndCleanup(false);
        // A kept booth may still be lit from a press on the screen that showed it last.
        booth->setPressed(false);
        booth->setPosition(x, boothY);
        container->addChild(booth);
        m_booths.emplace_back(booth);
        x += booth->getContentSize().width;
    }
    // The board stays out of m_booths, so a tap never finds it as a booth.
    if (m_booths.empty())
    {
        if (eng::Node* board = emptyBoard())
        {
            board->setPosition((visible.width - board->getContentSize().width) * 0.5f, boothY);
            container->addChild(board);
        }
    }
    // With 960 visible and 1500 of booths, the offset below is held between -540 and 0, so a
    // remembered -700 becomes -540. With only 600 of booths the width is raised to 960 and both
    // limits are 0; without that the lower limit would be 360, above the upper one, which
    // std::clamp does not allow.
    const float width = std::max(x, visible.width);
    container->setContentSize(eng::Size(width, visible.height));
    m_pScrollView.reset(ScrollView::create(visible, container));
    m_pScrollView->setDirection(ScrollView::Direction::Horizontal);
    // The list may have lost a booth since the place was remembered.
    offset.x = std::clamp(offset.x, visible.width - width, 0.0f);
    offset.y = 0.0f;
    m_pScrollView->setContentOffset(offset, false);
    m_pContentContainer->addChild(m_pScrollView.get());
}

template <class Booth> void BoothStripScreen<Booth>::onExit()
{
    BasicLayer::onExit();
    // The cached booths must be free for the next screen that shows them.
    detachBooths(m_booths, m_pScrollView ? m_pScrollView->getContainer() : nullptr);
    m_press.reset();
}

template <class Booth> void BoothStripScreen<Booth>::registerWithTouchDispatcher()
{
    // Not swallowing: the scroll view sees the same touch and takes it over for a drag.
    eng::Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, getTouchPriority(), false);
}

// Asked both when a touch begins and when it ends, because a scene change can start while the
// finger is down.
template <class Booth> bool BoothStripScreen<Booth>::isLeaving()
{
    const eng::Director* director = eng::Director::getInstance();
    return director->getNextScene() != director->getRunningScene();
}

template <class Booth> void BoothStripScreen<Booth>::playButtonSound()
{
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
}

// Booths that do not open are passed over, so a finger on one gives -1, just like a finger beside
// the list.
template <class Booth> int BoothStripScreen<Booth>::openableBoothAt(const eng::Vec2& worldPoint) const
{
    for (size_t i = 0; i < m_booths.size(); ++i)
    {
        if (isOpenable(i) && contains(m_booths[i].get(), worldPoint))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

template <class Booth> bool BoothStripScreen<Booth>::ccTouchBegan(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    const eng::Vec2 point = touch->getLocation();
    // The strips are tested before the booths, so a booth scrolled beneath a strip cannot be
    // pressed through it.
    if (isLeaving() || contains(m_pTopStrip.get(), point) || contains(m_pBottomStrip.get(), point))
    {
        return false;
    }
    m_press.press(m_booths, openableBoothAt(point));
    return m_press.isPressed();
}

template <class Booth> void BoothStripScreen<Booth>::ccTouchEnded(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    // The press is lifted before isLeaving is asked, so it ends even when the tap no longer opens
    // anything.
    const int index = m_press.lift(m_booths, touch->getLocation());
    if (index < 0 || isLeaving())
    {
        return;
    }
    playButtonSound();
    // An index of 0 or more means buildList got past its container check, so the scroll view
    // exists here. The place is saved before the new scene is asked for.
    s_rememberedOffset = m_pScrollView->getContentOffset();
    showScreen(boothScene(static_cast<size_t>(index)));
}

template <class Booth> void BoothStripScreen<Booth>::ccTouchCancelled(eng::Touch* touch, eng::Event* event)
{
    (void)touch, (void)event;
    m_press.cancel(m_booths);
}

template <class Booth> void BoothStripScreen<Booth>::onDrawCarBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (isLeaving())
    {
        return;
    }
    playButtonSound();
    if (DrawCarPopWindow* window = DrawCarPopWindow::node())
    {
        addChild(window, kWindowZOrder);
    }
    else
    {
        eng::log("%s: the car draw could not be opened", m_screenName);
    }
}

template <class Booth> void BoothStripScreen<Booth>::onOwnedCarsChanged()
{
    // The list stays where it is scrolled to.
    const eng::Vec2 offset = m_pScrollView ? m_pScrollView->getContentOffset() : s_rememberedOffset;
    // The order matters: the press is cancelled while its booths are still listed, and the booths
    // are detached before the old scroll view is removed with cleanup, so the cached nodes do not
    // go with it.
    m_press.cancel(m_booths);
    detachBooths(m_booths, m_pScrollView ? m_pScrollView->getContainer() : nullptr);
    if (m_pScrollView)
    {
        m_pScrollView->removeFromParentAndCleanup(true);
        m_pScrollView.reset();
    }
    buildList(offset);
}

// The member bodies are in this source file, so another kind of booth needs its own line here to
// link, beside the extern declaration in the header.
template class BoothStripScreen<ShopBoothNode>;
template class BoothStripScreen<GarageBoothNode>;
