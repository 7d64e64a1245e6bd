/*
 * Lets one touch at a time choose among the MenuItem children. A touch that begins on a usable
 * item is claimed; while it moves, the selection follows the item under it, and its end activates
 * the item still selected. m_pTrackedTouch and m_selectedItem hold this state and are cleared
 * together on end, on cancel and when the menu leaves the dispatcher. Separate methods line the
 * children up around the menu's origin.
 */
#include "node/Menu.h"

#include "core/Director.h"
#include "core/TouchDispatcher.h"

#include <algorithm>

namespace eng
{

Menu* Menu::create()
{
    return createAutoreleased<Menu>();
}

Menu* Menu::create(std::initializer_list<MenuItem*> items)
{
    return createWithArray(std::vector<MenuItem*>(items));
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items)
{
    return createAutoreleased<Menu>(items);
}

bool Menu::init()
{
    return initWithArray({});
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items)
{
    if (!Layer::init())
    {
        return false;
    }
    setTouchPriority(kDefaultTouchPriority);
    setTouchMode(TouchMode::OneByOne);
    setTouchEnabled(true);
    for (MenuItem* item : items)
    {
        if (item)
        {
            addChild(item);
        }
    }
    return true;
}

void Menu::registerWithTouchDispatcher()
{
    // Ignores the touch mode, so a later setTouchMode() still leaves the menu a swallowing
    // targeted handler.
    Director::getInstance()->getTouchDispatcher()->addTargetedDelegate(this, getTouchPriority(), true);
}

// A hidden ancestor does not unregister the menu, so visibility is checked up to the root when a
// touch begins.
bool Menu::isShownWithAncestors() const
{
    for (const Node* node = this; node; node = node->getParent())
    {
        if (!node->isVisible())
        {
            return false;
        }
    }
    return true;
}

MenuItem* Menu::itemForTouch(const Touch* touch)
{
    const Vec2 point = touch->getLocation();
    const std::vector<Node*>& children = getChildren(); // drawing order: the last is on top
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        // Children of other kinds are passed over and do not block an item beneath them.
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (item && item->isVisible() && item->isEnabled() && item->containsTouch(point))
        {
            return item;
        }
    }
    return nullptr;
}

void Menu::select(MenuItem* item)
{
    // Moves within one item end here, so selected() is not called again for each of them.
    if (m_selectedItem.get() == item)
    {
        return;
    }
    if (m_selectedItem)
    {
        m_selectedItem->unselected();
    }
    m_selectedItem = item;
    if (item)
    {
        item->selected();
    }
}

void Menu::resetTracking()
{
    select(nullptr);
    m_pTrackedTouch = nullptr;
}

bool Menu::ccTouchBegan(Touch* touch, Event* event)
{
    (void)event;
    // While one touch is tracked, a second finger is refused and cannot take over the selection.
    if (m_pTrackedTouch || !m_enabled || !isRunning() || !isShownWithAncestors())
    {
        return false;
    }
    MenuItem* item = itemForTouch(touch);
    if (!item)
    {
        return false;
    }
    m_pTrackedTouch = touch;
    select(item);
    return true;
}

void Menu::ccTouchMoved(Touch* touch, Event* event)
{
    (void)event;
    if (touch != m_pTrackedTouch)
    {
        return;
    }
    // Sliding off the items selects null, so lifting there activates nothing; sliding back selects
    // again.
    select(itemForTouch(touch));
}

void Menu::ccTouchEnded(Touch* touch, Event* event)
{
    (void)event;
    if (touch != m_pTrackedTouch)
    {
        return;
    }
    // The callback may close the window holding this menu; both stay alive until it returns.
    RefPtr<Menu> keepAlive(this);
    RefPtr<MenuItem> item = m_selectedItem;
    // Comes after the item is copied, as it clears m_selectedItem, and before activate(), so the
    // callback meets a menu that tracks nothing.
    resetTracking();
    // An item taken out of the menu during the touch is not activated.
    if (item && m_enabled && item->getParent() == this)
    {
        item->activate();
    }
}

void Menu::ccTouchCancelled(Touch* touch, Event* event)
{
    (void)event;
    if (touch == m_pTrackedTouch)
    {
        resetTracking();
    }
}

void Menu::onTouchesUnregistered()
{
    // No end or cancel arrives after removal; a touch left in m_pTrackedTouch would make
    // ccTouchBegan() refuse later ones.
    resetTracking();
}

void Menu::alignItemsHorizontally(float padding)
{
    std::vector<Node*> items = getChildren();
    // Starts at minus one padding because the loop adds one per item. Widths 100 and 50 with
    // padding 10 give 160, so x starts at -80 and the items go to -30 and 55.
    float width = -padding;
    for (const Node* item : items)
    {
        width += item->getContentSize().width * item->getScaleX() + padding;
    }
    float x = -width / 2.0f;
    for (Node* item : items)
    {
        const float w = item->getContentSize().width * item->getScaleX();
        item->setPosition(Vec2(x + w / 2.0f, 0.0f));
        x += w + padding;
    }
}

void Menu::alignItemsVertically(float padding)
{
    std::vector<Node*> items = getChildren();
    float height = -padding;
    for (const Node* item : items)
    {
        height += item->getContentSize().height * item->getScaleY() + padding;
    }
    // Starts at the top edge and works down, so the first child is highest: two heights of 40 with
    // padding 20 give 100, and the items go to 30 and -30.
    float y = height / 2.0f;
    for (Node* item : items)
    {
        const float h = item->getContentSize().height * item->getScaleY();
        item->setPosition(Vec2(0.0f, y - h / 2.0f));
        y -= h + padding;
    }
}

} // namespace eng
