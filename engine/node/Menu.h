#pragma once

#include "base/RefPtr.h"
#include "node/Layer.h"
#include "node/MenuItem.h"

#include <initializer_list>
#include <vector>

namespace eng
{

/// A layer of buttons (MenuItem children). It takes a touch that begins on a visible,
/// enabled item (the topmost one where items overlap), shows that item selected while the
/// touch stays on it, and activates it when the touch ends on it. A cancelled touch, or
/// one that ends elsewhere, activates nothing.
///
/// It registers as a swallowing targeted handler at `kDefaultTouchPriority` unless given
/// another touch priority; a menu that is disabled, or hidden itself or through a parent,
/// takes no touches. Items are placed in the menu's own space, whose origin is at the
/// menu's position.
class Menu : public Layer
{
public:
    /// The modal windows' priority; menus use it too, and being registered after their
    /// window they are asked before it.
    static constexpr int kDefaultTouchPriority = -128;

    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    bool init() override;
    bool initWithArray(const std::vector<MenuItem*>& items);
    bool init(const std::vector<MenuItem*>& items) { return initWithArray(items); }

    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

    /// Lines the items up side by side (left to right) or one under another (top to
    /// bottom), centred on the menu's origin, `padding` points apart.
    void alignItemsHorizontally(float padding = 5.0f);
    void alignItemsVertically(float padding = 5.0f);

    /// The item the current touch is on, or null.
    MenuItem* getSelectedItem() const { return m_selectedItem.get(); }

    void registerWithTouchDispatcher() override;
    bool ccTouchBegan(Touch* touch, Event* event) override;
    void ccTouchMoved(Touch* touch, Event* event) override;
    void ccTouchEnded(Touch* touch, Event* event) override;
    void ccTouchCancelled(Touch* touch, Event* event) override;

protected:
    void onTouchesUnregistered() override;

private:
    /// The topmost visible, enabled item under a world point, or null.
    MenuItem* itemForTouch(const Touch* touch);
    bool isShownWithAncestors() const;
    void select(MenuItem* item);
    void resetTracking();

    bool m_enabled = true;
    Touch* m_pTrackedTouch = nullptr;
    RefPtr<MenuItem> m_selectedItem;
};

} // namespace eng
