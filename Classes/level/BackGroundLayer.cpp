/*
 * Loading fills two maps, members and properties, through the assign hooks; the first racing frame
 * joins them by name into a flat list, and later frames walk that list alone. Hill strips are
 * placed from the car's absolute x, so no error builds up in them, while free pieces add the car's
 * move since the shared last position to where they stand. That position may therefore be stored
 * only after the pieces have moved. A new binding or property discards the list, and the next
 * racing frame rebuilds it.
 */
#include "level/BackGroundLayer.h"

#include "core/Director.h"
#include "data/GameUtil.h"
#include "node/Sprite.h"
#include "render/Texture2D.h"

#include <array>
#include <cstdlib>
#include <string_view>

eng::Vec2 BackGroundLayer::s_lastCarPosition;

namespace
{
/// The numbers of a free piece's rule "a;b;c" (follow, drift, margin); missing or bad ones read as 0.
std::array<float, 3> parseFreePieceRule(const std::string& text)
{
    std::array<float, 3> numbers{};
    const std::vector<std::string> fields = GameUtil::split(text, ';');
    // With "0.5;-20" the array ends as 0.5, -20, 0, since the absent margin keeps its initial
    // zero; fields after the third are ignored.
    for (size_t i = 0; i < fields.size() && i < 3; ++i)
    {
        numbers[i] = static_cast<float>(std::strtod(fields[i].c_str(), nullptr));
    }
    return numbers;
}

float screenWidth()
{
    return eng::Director::getInstance()->getVisibleSize().width;
}
} // namespace

BackGroundLayer* BackGroundLayer::create()
{
    return eng::createAutoreleased<BackGroundLayer>();
}

BackGroundLayer* BackGroundLayer::node(BackGroundRace* race, const std::string& sceneFile)
{
    eng::Node* root =
        GameUtil::ccbNodeInVisible("BackGroundLayer", BackGroundLayerLoader::loader(), sceneFile, nullptr);
    auto* layer = dynamic_cast<BackGroundLayer*>(root);
    // The cast also gives null when the file's root is some other class, so the caller has to
    // check the result in both cases.
    if (!layer)
    {
        return nullptr;
    }
    layer->setPosition(eng::Vec2());
    // The race is known only once loading is done, so the assign hooks cannot use it.
    layer->m_pRace = race;
    return layer;
}

void BackGroundLayer::onEnter()
{
    Layer::onEnter();
    const float width = screenWidth();
    // Goes by the properties, not the members: a sprite bound without a hill rule keeps its own
    // texture settings.
    for (const auto& [name, value] : m_properties)
    {
        (void)value;
        eng::Node* member = getMember(name);
        auto* sprite = dynamic_cast<eng::Sprite*>(member);
        if (!isHillProperty(name) || !sprite || !sprite->getTexture())
        {
            continue;
        }
        eng::Texture2D* texture = sprite->getTexture();
        texture->setLinearFilter(true);
        // The window may run past the texture's edge: 960 points from offset 900 of a 1024 point
        // texture read up to 1860, which needs wrapping.
        texture->setRepeat(true);
        // Before the first racing frame the strip already spans the screen, at the start of
        // its texture.
        showHillWindow(sprite, 0, width);
    }
    GameUtil::localization(this, "");
}

void BackGroundLayer::update(float dt)
{
    // The last car position is not refreshed here either, so whatever the car moves outside the
    // racing state reaches the free pieces in one step on the next racing frame.
    if (!m_pRace || m_pRace->getRaceState() != BackGroundRace::kRacing)
    {
        return;
    }
    const eng::Vec2 car = m_pRace->getSmoothCarPosition();
    const float width = screenWidth();
    for (const BoundPiece& piece : boundPieces())
    {
        if (piece.hill)
        {
            moveHill(piece.hillSprite, piece.hillFactor, car, width);
        }
        else
        {
            moveFreePiece(piece.member, piece.rule, car, dt, width);
        }
    }
    s_lastCarPosition = car;
}

bool BackGroundLayer::onAssignCCBMemberVariable(eng::Ref* target, const std::string& memberName,
                                                eng::Node* node)
{
    if (target == this && node)
    {
        m_members.emplace(memberName, node);
        m_piecesBound = false;
    }
    return true;
}

bool BackGroundLayer::onAssignCCBCustomProperty(eng::Ref* target, const std::string& propertyName,
                                                const eng::SceneValue& value)
{
    if (target == this)
    {
        // A later value for the same name replaces the earlier one, unlike a member binding.
        m_properties[propertyName] = value;
        m_piecesBound = false;
        if (!isHillProperty(propertyName))
        {
            const std::array<float, 3> numbers = parseFreePieceRule(value.asString());
            m_freePieceRules[propertyName] = FreePieceRule{numbers[0], numbers[1], numbers[2]};
        }
    }
    return true;
}

eng::Node* BackGroundLayer::getMember(const std::string& name) const
{
    const auto found = m_members.find(name);
    return found == m_members.end() ? nullptr : found->second.get();
}

const std::vector<BackGroundLayer::BoundPiece>& BackGroundLayer::boundPieces()
{
    if (m_piecesBound)
    {
        return m_boundPieces;
    }
    m_boundPieces.clear();
    for (const auto& [name, value] : m_properties)
    {
        eng::Node* member = getMember(name);
        if (!member)
        {
            continue;
        }
        BoundPiece piece;
        piece.member = member;
        piece.hill = isHillProperty(name);
        if (piece.hill)
        {
            piece.hillSprite = dynamic_cast<eng::Sprite*>(member);
            piece.hillFactor = value.asFloat();
        }
        else
        {
            // The entry exists already, because the property hook stores a rule for every name
            // that is not a hill.
            piece.rule = m_freePieceRules[name];
        }
        m_boundPieces.push_back(piece);
    }
    m_piecesBound = true;
    return m_boundPieces;
}

bool BackGroundLayer::isHillProperty(const std::string& name)
{
    // The match is case-sensitive and may lie anywhere in the name: "farhill2" is a hill, "Hill2"
    // is a free piece.
    return name.find("hill") != std::string::npos;
}

void BackGroundLayer::showHillWindow(eng::Sprite* sprite, int offset, float width)
{
    const float height = sprite->getTextureRect().size.height;
    sprite->setTextureRect(eng::Rect(static_cast<float>(offset), 0.0f, width, height));
}

void BackGroundLayer::moveHill(eng::Sprite* sprite, float factor, const eng::Vec2& car,
                               float width)
{
    if (!sprite || !sprite->getTexture())
    {
        return;
    }
    const int textureWidth = static_cast<int>(sprite->getTexture()->getContentSize().width);
    // Also keeps the remainder taken below from dividing by zero.
    if (textureWidth <= 0)
    {
        return;
    }
    // With factor 0.5, a car at 3000 and a texture 1024 wide, 1500 % 1024 starts the window at
    // 476; a car at -100 gives -50.
    const int scrolled = static_cast<int>(factor * car.x);
    // Truncated division: the offset has the sign of the scroll; the texture repeats.
    showHillWindow(sprite, scrolled % textureWidth, width);
}

void BackGroundLayer::moveFreePiece(eng::Node* member, const FreePieceRule& rule, const eng::Vec2& car, float dt,
                                    float width)
{
    const float move = (car.x - s_lastCarPosition.x) * rule.follow + rule.drift * dt;
    float x = member->getPositionX() + move;
    // Wrapping needs both a position past the edge and a move outward, so a piece placed beyond
    // the edge can still drift in. With margin 100 and width 960, a piece moving left past -100
    // reappears at 1060.
    if (x < -rule.margin && move < 0.0f)
    {
        x = rule.margin + width;
    }
    else if (x > rule.margin + width && move > 0.0f)
    {
        x = -rule.margin;
    }
    member->setPositionX(x);
}
