#pragma once

#include "base/RefPtr.h"
#include "node/Node.h"
#include "render/Texture2D.h"

#include <string>

namespace eng
{

/// A picture, or a rectangle of one. A sprite whose picture could not be loaded stays
/// valid, has no size and draws nothing.
class Sprite : public Node
{
public:
    static Sprite* create();
    /// The whole picture at `path` (through the texture cache).
    static Sprite* create(const std::string& path);
    static Sprite* create(const std::string& path, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect);

    bool init() override;
    virtual bool initWithFile(const std::string& path);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);

    Texture2D* getTexture() const { return m_texture.get(); }
    /// Shows `texture` (its whole area, and the content size follows it).
    virtual void setTexture(Texture2D* texture);
    /// Shows the picture at `path` instead; keeps the old one when it cannot be loaded.
    bool setTexture(const std::string& path);
    /// The part of the texture shown, in texture pixels (origin top left). The rectangle
    /// may reach outside the texture when it repeats, to scroll a strip.
    virtual void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return m_textureRect; }

    void setFlipX(bool flip);
    void setFlipY(bool flip);
    bool isFlipX() const { return m_flipX; }
    bool isFlipY() const { return m_flipY; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    RefPtr<Texture2D> m_texture;
    Rect m_textureRect;
    bool m_flipX = false;
    bool m_flipY = false;
};

} // namespace eng
