/*
 * Builds sprites and draws each one as a single textured quad. Every factory goes through one
 * helper that allocates, runs an init function and hands over an autoreleased object. The init
 * functions and setters meet in setTextureRect, which also drives the node's content size. The
 * rectangle is kept relative to the picture, and the picture's place in its texture is stored
 * apart and added only when the texture coordinates are worked out in draw.
 */
#include "node/Sprite.h"

#include "base/Log.h"
#include "core/Director.h"
#include "render/Renderer.h"
#include "render/TexCoords.h"
#include "render/TextureCache.h"

#include <utility>

namespace eng
{
namespace
{

template <class Init> Sprite* makeSprite(Init&& init)
{
    // Until autorelease is called nothing else owns the object, so a failed init has to delete it
    // here.
    auto* sprite = new Sprite();
    if (!init(*sprite))
    {
        delete sprite;
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

} // namespace

Sprite* Sprite::create()
{
    return makeSprite([](Sprite& s) { return s.init(); });
}

Sprite* Sprite::create(const std::string& path)
{
    return makeSprite([&](Sprite& s) { return s.initWithFile(path); });
}

Sprite* Sprite::create(const std::string& path, const Rect& rect)
{
    return makeSprite(
        [&](Sprite& s)
        {
            // initWithFile succeeds even when the picture is missing, so its result alone does not
            // tell whether there is a texture to take a rectangle from.
            if (!s.initWithFile(path))
            {
                return false;
            }
            // A picture that did not load keeps its zero size.
            if (s.getTexture())
            {
                s.setTextureRect(rect);
            }
            return true;
        });
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    return makeSprite(
        [&](Sprite& s)
        { return s.initWithTexture(texture, texture ? Rect(Vec2(), texture->getContentSize()) : Rect()); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect)
{
    return makeSprite([&](Sprite& s) { return s.initWithTexture(texture, rect); });
}

bool Sprite::init()
{
    return initWithTexture(nullptr, Rect());
}

bool Sprite::initWithFile(const std::string& path)
{
    if (!initWithTexture(nullptr, Rect()))
    {
        return false;
    }
    if (!usePicture(path))
    {
        log("Sprite: %s could not be loaded; the sprite stays empty", path.c_str());
    }
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect)
{
    if (!Node::init())
    {
        return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    m_texture = texture;
    // A texture handed in directly counts as the whole picture, so the offset left by an earlier
    // sheet picture must go.
    m_pictureOrigin = Vec2();
    m_flipX = false;
    m_flipY = false;
    setTextureRect(rect);
    return true;
}

void Sprite::setTexture(Texture2D* texture)
{
    m_texture = texture;
    m_pictureOrigin = Vec2();
    setTextureRect(texture ? Rect(Vec2(), texture->getContentSize()) : Rect());
}

bool Sprite::setTexture(const std::string& path)
{
    if (!usePicture(path))
    {
        log("Sprite: %s could not be loaded; keeping the old picture", path.c_str());
        return false;
    }
    return true;
}

bool Sprite::usePicture(const std::string& path)
{
    Texture2D* texture = nullptr;
    Rect frame;
    // The results go into locals first, so a failed lookup leaves the members as they were. For a
    // frame at (128, 64) sized 32 x 32, the origin becomes (128, 64) and the rectangle (0, 0, 32,
    // 32); getRectInTexture then gives (128, 64, 32, 32).
    if (!Director::getInstance()->getTextureCache()->getPicture(path, texture, frame))
    {
        return false;
    }
    m_texture = texture;
    m_pictureOrigin = frame.origin;
    // Called after the texture and origin are set, since it is virtual and an override may read
    // them.
    setTextureRect(Rect(Vec2(), frame.size));
    return true;
}

Rect Sprite::getRectInTexture() const
{
    return Rect(m_textureRect.origin + m_pictureOrigin, m_textureRect.size);
}

void Sprite::setTextureRect(const Rect& rect)
{
    m_textureRect = rect;
    setContentSize(rect.size);
}

void Sprite::setFlipX(bool flip)
{
    m_flipX = flip;
}

void Sprite::setFlipY(bool flip)
{
    m_flipY = flip;
}

void Sprite::draw(Renderer& renderer, const AffineTransform& transform)
{
    const Size& size = m_textureRect.size;
    if (size.width <= 0.0f || size.height <= 0.0f)
    {
        return;
    }
    // Texture coordinates: v = 0 is the top row of the picture.
    auto [u0, u1, vTop, vBottom] = TexCoords::of(m_texture.get(), getRectInTexture());
    // Flipping exchanges texture coordinates only; the corners stay put, so size and anchor are
    // unaffected.
    if (m_flipX)
    {
        std::swap(u0, u1);
    }
    if (m_flipY)
    {
        std::swap(vTop, vBottom);
    }
    const Color4B color{m_displayedColor.r, m_displayedColor.g, m_displayedColor.b, m_displayedOpacity};
    // Bottom left, bottom right, top left, top right. Node y = 0 takes vBottom, which puts the
    // picture's last row on the node's lower edge.
    const struct
    {
        Vec2 position;
        float u, v;
    } corners[4] = {
        {{0.0f, 0.0f}, u0, vBottom},
        {{size.width, 0.0f}, u1, vBottom},
        {{0.0f, size.height}, u0, vTop},
        {{size.width, size.height}, u1, vTop},
    };
    Vertex quad[4];
    for (int i = 0; i < 4; ++i)
    {
        const Vec2 world = transform.apply(corners[i].position);
        quad[i] = Vertex{world.x, world.y, corners[i].u, corners[i].v, color};
    }
    renderer.drawQuads(m_texture.get(), quad, 1);
}

} // namespace eng
