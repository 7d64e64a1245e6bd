#pragma once

#include "base/RefPtr.h"
#include "node/Node.h"
#include "render/Texture2D.h"

#include <string>

namespace eng
{

/// A picture, or a rectangle of one. A picture given by path may be part of a sheet texture
/// (TextureCache::getPicture); rectangles are always the picture's own. A sprite whose picture
/// could not be loaded stays valid, has no size and draws nothing.
class Sprite : public Node
{
public:
    static Sprite* create();
    /// The whole picture at `path` (through the texture cache, from its sheet if it has one).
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
    /// The part of the picture shown, in its pixels (origin top left). The rectangle may reach
    /// outside the picture when its texture repeats, to scroll a strip (never for a picture
    /// from a sheet, which has neighbours there).
    virtual void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return m_textureRect; }
    /// The part shown in texture pixels: the texture rectangle moved to where the picture
    /// sits in its texture.
    Rect getRectInTexture() const;

    void setFlipX(bool flip);
    void setFlipY(bool flip);
    bool isFlipX() const { return m_flipX; }
    bool isFlipY() const { return m_flipY; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    /// Shows the picture found at `path`; false (nothing changed) when there is none.
    bool usePicture(const std::string& path);

    RefPtr<Texture2D> m_texture;
    Vec2 m_pictureOrigin; ///< where the picture's top left corner sits in the texture
    Rect m_textureRect;
    bool m_flipX = false;
    bool m_flipY = false;
};

} // namespace eng
