/*
 * Keeps a node's entries in the touch and keypad dispatchers in step with its enabled flags and
 * its time in the running scene. The flags say what is wanted and can be set at any time;
 * onEnter() turns them into entries and onExit() takes the entries away. m_touchRegistered records
 * that a touch entry was made, and changes of mode or priority go by it. Removing the touch entry
 * ends with the onTouchesUnregistered() hook, where a subclass can drop its touch state.
 */
#include "node/Layer.h"

#include "core/Director.h"
#include "core/TouchDispatcher.h"

namespace eng
{

namespace
{

TouchDispatcher* touchDispatcher()
{
    return Director::getInstance()->getTouchDispatcher();
}

} // namespace

Layer::~Layer()
{
    // Normally done on exit; guards a layer that is deleted while still registered.
    if (m_touchRegistered)
    {
        // Virtual calls made in a destructor stop at Layer, so a subclass's
        // onTouchesUnregistered() does not run from here.
        unregisterTouches();
    }
    // No flag tracks the keypad entry, so this also runs for a layer that onExit() has already
    // removed.
    if (m_keypadEnabled)
    {
        KeypadDispatcher::getInstance()->removeDelegate(this);
    }
}

Layer* Layer::create()
{
    return createAutoreleased<Layer>();
}

bool Layer::init()
{
    if (!Node::init())
    {
        return false;
    }
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

void Layer::setTouchEnabled(bool enabled)
{
    if (m_touchEnabled == enabled)
    {
        return;
    }
    m_touchEnabled = enabled;
    if (!isRunning())
    {
        return;
    }
    if (enabled)
    {
        registerTouches();
    }
    else
    {
        unregisterTouches();
    }
}

void Layer::setTouchMode(TouchMode mode)
{
    if (m_touchMode == mode)
    {
        return;
    }
    m_touchMode = mode;
    if (m_touchRegistered)
    {
        // The two modes use different kinds of delegate, so the entry is replaced. The hook runs
        // in between, and a touch being followed is dropped.
        unregisterTouches();
        registerTouches();
    }
}

void Layer::setTouchPriority(int priority)
{
    m_touchPriority = priority;
    if (m_touchRegistered)
    {
        // Layer has two touch interfaces as bases; the cast picks the one that names this entry.
        touchDispatcher()->setPriority(priority, static_cast<TargetedTouchDelegate*>(this));
    }
}

void Layer::setKeypadEnabled(bool enabled)
{
    if (m_keypadEnabled == enabled)
    {
        return;
    }
    m_keypadEnabled = enabled;
    if (!isRunning())
    {
        return;
    }
    if (enabled)
    {
        KeypadDispatcher::getInstance()->addDelegate(this);
    }
    else
    {
        KeypadDispatcher::getInstance()->removeDelegate(this);
    }
}

void Layer::registerWithTouchDispatcher()
{
    if (m_touchMode == TouchMode::OneByOne)
    {
        touchDispatcher()->addTargetedDelegate(this, m_touchPriority, true);
    }
    else
    {
        touchDispatcher()->addStandardDelegate(this, m_touchPriority);
    }
}

void Layer::registerTouches()
{
    // The flag is set whatever an override registers, so the override must use an entry that
    // unregisterTouches() can find through this object.
    registerWithTouchDispatcher();
    m_touchRegistered = true;
}

void Layer::unregisterTouches()
{
    // Either interface pointer finds the registration, whichever kind it was.
    touchDispatcher()->removeDelegate(static_cast<TargetedTouchDelegate*>(this));
    m_touchRegistered = false;
    onTouchesUnregistered();
}

void Layer::onEnter()
{
    // Before the children enter, so their handlers come first at equal priority.
    if (m_touchEnabled)
    {
        registerTouches();
    }
    if (m_keypadEnabled)
    {
        KeypadDispatcher::getInstance()->addDelegate(this);
    }
    Node::onEnter();
}

void Layer::onExit()
{
    if (m_touchRegistered)
    {
        unregisterTouches();
    }
    if (m_keypadEnabled)
    {
        KeypadDispatcher::getInstance()->removeDelegate(this);
    }
    Node::onExit();
}

bool Layer::ccTouchBegan(Touch* touch, Event* event)
{
    (void)touch, (void)event;
    return false;
}

} // namespace eng
