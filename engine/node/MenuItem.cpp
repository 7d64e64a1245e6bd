/*
 * Runs the buttons that a Menu presses and fires. A base item keeps the selected and enabled flags
 * and the callback; the other kinds turn those flags into a visible picture or into a label's
 * scale and colour. The create functions lead through an init chain that sets up the base first
 * and then attaches the child nodes. Later calls to selected, unselected and setEnabled update the
 * base flags as well as the look, so overrides must keep calling the base version.
 */
#include "node/MenuItem.h"

#include "node/Sprite.h"

namespace eng
{

// MenuItem

MenuItem* MenuItem::create(Callback callback)
{
    return createAutoreleased<MenuItem>(std::move(callback));
}

bool MenuItem::init()
{
    return initWithCallback(nullptr);
}

bool MenuItem::initWithCallback(Callback callback)
{
    if (!Node::init())
    {
        return false;
    }
    // With a centred anchor the position names the button's middle, and a scale change spreads
    // evenly around it.
    setAnchorPoint(Vec2(0.5f, 0.5f));
    m_callback = std::move(callback);
    return true;
}

void MenuItem::activate()
{
    // Calling an empty std::function throws, so an item without a callback must be skipped just
    // like a disabled one.
    if (m_enabled && m_callback)
    {
        // The callback may drop the last other reference to this item (closing its window).
        RefPtr<MenuItem> keepAlive(this);
        m_callback(this);
    }
}

void MenuItem::selected()
{
    m_selected = true;
}

void MenuItem::unselected()
{
    m_selected = false;
}

void MenuItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

// MenuItemSprite

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, Callback callback)
{
    return createAutoreleased<MenuItemSprite>(normal, selected, disabled, std::move(callback));
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Callback callback)
{
    return create(normal, selected, nullptr, std::move(callback));
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled, Callback callback)
{
    if (!MenuItem::initWithCallback(std::move(callback)))
    {
        return false;
    }
    // Each setter refreshes the visibility itself, so on a fresh item only the normal picture ends
    // up showing.
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

void MenuItemSprite::replaceImage(RefPtr<Node>& slot, Node* image)
{
    // Without this check, setting the same picture again would remove it with cleanup, ending its
    // actions, and then add it back.
    if (slot.get() == image)
    {
        return;
    }
    if (slot)
    {
        removeChild(slot.get(), true);
    }
    slot = image;
    if (image)
    {
        // Anchor and position at zero put the picture's corner on the item's origin, where the
        // touch rectangle also starts.
        image->setAnchorPoint(Vec2(0.0f, 0.0f));
        image->setPosition(Vec2(0.0f, 0.0f));
        addChild(image);
    }
    updateImagesVisibility();
}

void MenuItemSprite::setNormalImage(Node* image)
{
    replaceImage(m_normal, image);
    // This runs even when the picture is unchanged, so passing the same node again picks up its
    // current size.
    setContentSize(image ? image->getContentSize() : Size());
}

void MenuItemSprite::setSelectedImage(Node* image)
{
    replaceImage(m_selectedImage, image);
}

void MenuItemSprite::setDisabledImage(Node* image)
{
    replaceImage(m_disabled, image);
}

void MenuItemSprite::selected()
{
    // The flag must change first, because the visibility update reads it.
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected()
{
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled)
{
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility()
{
    Node* shown = m_normal.get();
    // A disabled item without a disabled picture fails both tests and keeps the normal one, even
    // while it is selected.
    if (!m_enabled && m_disabled)
    {
        shown = m_disabled.get();
    }
    else if (m_enabled && m_selected && m_selectedImage)
    {
        shown = m_selectedImage.get();
    }
    for (Node* image : {m_normal.get(), m_selectedImage.get(), m_disabled.get()})
    {
        if (image)
        {
            image->setVisible(image == shown);
        }
    }
}

// MenuItemImage

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, Callback callback)
{
    return createAutoreleased<MenuItemImage>(normal, selected, disabled, std::move(callback));
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected, Callback callback)
{
    return create(normal, selected, "", std::move(callback));
}

bool MenuItemImage::initWithNormalImage(const std::string& normal, const std::string& selected,
                                        const std::string& disabled, Callback callback)
{
    // A null result is fine in any slot: replaceImage then leaves the slot empty.
    const auto load = [](const std::string& path) -> Node* { return path.empty() ? nullptr : Sprite::create(path); };
    return initWithNormalSprite(load(normal), load(selected), load(disabled), std::move(callback));
}

// MenuItemLabel

MenuItemLabel* MenuItemLabel::create(Node* label, Callback callback)
{
    return createAutoreleased<MenuItemLabel>(label, std::move(callback));
}

bool MenuItemLabel::initWithLabel(Node* label, Callback callback)
{
    if (!MenuItem::initWithCallback(std::move(callback)))
    {
        return false;
    }
    setLabel(label);
    return true;
}

void MenuItemLabel::setLabel(Node* label)
{
    // On a disabled item, going on with the same label would record its disabled colour as the
    // enabled one.
    if (m_label.get() == label)
    {
        return;
    }
    if (m_label)
    {
        removeChild(m_label.get(), true);
    }
    m_label = label;
    if (label)
    {
        label->setAnchorPoint(Vec2(0.0f, 0.0f));
        label->setPosition(Vec2(0.0f, 0.0f));
        addChild(label);
        m_enabledColor = label->getColor();
        if (!m_enabled)
        {
            label->setColor(m_disabledColor);
        }
    }
    syncSizeWithLabel();
}

void MenuItemLabel::setDisabledColor(const Color3B& color)
{
    m_disabledColor = color;
    if (!m_enabled && m_label)
    {
        m_label->setColor(color);
    }
}

void MenuItemLabel::selected()
{
    // Only the first press stores the scale. A second call would otherwise store 1.1 as the
    // resting scale and grow the item to 1.21.
    if (!m_selected)
    {
        m_unpressedScale = getScale();
        setScale(m_unpressedScale * 1.1f);
    }
    MenuItem::selected();
}

void MenuItemLabel::unselected()
{
    // Without a press before it, the stored scale may be out of date and must not be applied.
    if (m_selected)
    {
        setScale(m_unpressedScale);
    }
    MenuItem::unselected();
}

void MenuItemLabel::setEnabled(bool enabled)
{
    // Only a real change may touch the colours, since disabling twice would save the disabled
    // colour as the enabled one. The base call comes last because this test needs the old flag.
    if (m_enabled != enabled && m_label)
    {
        if (!enabled)
        {
            m_enabledColor = m_label->getColor();
        }
        m_label->setColor(enabled ? m_enabledColor : m_disabledColor);
    }
    MenuItem::setEnabled(enabled);
}

bool MenuItemLabel::containsTouch(const Vec2& worldPoint)
{
    // The label's size may have changed since the last draw, and the hit test uses the item's own
    // size.
    syncSizeWithLabel();
    return MenuItem::containsTouch(worldPoint);
}

void MenuItemLabel::visit(Renderer& renderer, const AffineTransform& parentTransform)
{
    // The size has to be current before the base visit, which derives the anchor offset from it.
    syncSizeWithLabel();
    MenuItem::visit(renderer, parentTransform);
}

void MenuItemLabel::syncSizeWithLabel()
{
    const Size size = m_label ? m_label->getContentSize() : Size();
    if (size != m_contentSize)
    {
        setContentSize(size);
    }
}

} // namespace eng
