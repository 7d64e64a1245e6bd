#pragma once

#include "base/Color.h"
#include "base/RefPtr.h"
#include "node/Node.h"

#include <functional>
#include <string>

namespace eng
{

/// A button inside a Menu. The menu selects it while a touch is on it and activates it
/// when the touch ends there; activation calls the callback with the item as sender.
/// A disabled item is skipped by its menu and its callback never runs.
class MenuItem : public Node
{
public:
    using Callback = std::function<void(Ref* sender)>;

    static MenuItem* create(Callback callback = nullptr);
    bool init() override;
    virtual bool initWithCallback(Callback callback);
    bool init(Callback callback) { return initWithCallback(std::move(callback)); }

    void setCallback(Callback callback) { m_callback = std::move(callback); }
    /// The selector a scene file connected the item to ("onPlayBtnClicked"), "" when none.
    const std::string& getSelectorName() const { return m_selectorName; }
    void setSelectorName(const std::string& name) { m_selectorName = name; }
    /// Calls the callback when the item is enabled.
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    bool isSelected() const { return m_selected; }
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    /// Whether a touch at this world point is on the item.
    virtual bool containsTouch(const Vec2& worldPoint) { return hitTest(worldPoint); }

protected:
    Callback m_callback;
    std::string m_selectorName;
    bool m_selected = false;
    bool m_enabled = true;
};

/// An item shown by pictures: normal, selected (while pressed) and disabled. A missing
/// selected or disabled picture shows the normal one instead. The item takes the size of
/// its normal picture.
class MenuItemSprite : public MenuItem
{
public:
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr, Callback callback = nullptr);
    static MenuItemSprite* create(Node* normal, Node* selected, Callback callback);
    virtual bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, Callback callback);
    bool init(Node* normal, Node* selected, Node* disabled, Callback callback)
    {
        return initWithNormalSprite(normal, selected, disabled, std::move(callback));
    }
    bool init() override { return initWithNormalSprite(nullptr, nullptr, nullptr, nullptr); }

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return m_normal.get(); }
    Node* getSelectedImage() const { return m_selectedImage.get(); }
    Node* getDisabledImage() const { return m_disabled.get(); }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    /// Shows the picture that fits the state and hides the others.
    void updateImagesVisibility();

private:
    void replaceImage(RefPtr<Node>& slot, Node* image);

    RefPtr<Node> m_normal;
    RefPtr<Node> m_selectedImage;
    RefPtr<Node> m_disabled;
};

/// A picture item made from image files through the texture cache; an empty path means
/// no such picture.
class MenuItemImage : public MenuItemSprite
{
public:
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled = "", Callback callback = nullptr);
    static MenuItemImage* create(const std::string& normal, const std::string& selected, Callback callback);
    bool initWithNormalImage(const std::string& normal, const std::string& selected, const std::string& disabled,
                             Callback callback);
    bool init(const std::string& normal, const std::string& selected, const std::string& disabled,
              Callback callback)
    {
        return initWithNormalImage(normal, selected, disabled, std::move(callback));
    }
    using MenuItemSprite::init;
};

/// An item that shows any node, usually a text label. Pressed it grows by a tenth;
/// disabled it takes the disabled colour. It follows the label's size.
class MenuItemLabel : public MenuItem
{
public:
    static MenuItemLabel* create(Node* label, Callback callback = nullptr);
    virtual bool initWithLabel(Node* label, Callback callback);
    bool init(Node* label, Callback callback) { return initWithLabel(label, std::move(callback)); }
    bool init() override { return initWithLabel(nullptr, nullptr); }

    void setLabel(Node* label);
    Node* getLabel() const { return m_label.get(); }
    void setDisabledColor(const Color3B& color);
    const Color3B& getDisabledColor() const { return m_disabledColor; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    bool containsTouch(const Vec2& worldPoint) override;
    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

private:
    void syncSizeWithLabel();

    RefPtr<Node> m_label;
    Color3B m_disabledColor{126, 126, 126};
    Color3B m_enabledColor;
    float m_unpressedScale = 1.0f;
};

} // namespace eng
