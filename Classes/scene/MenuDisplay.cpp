/*
 * Turns keys into shown texts, fills numbers or a name into them, and updates labels and bars that
 * may be null. Both filling methods start from localizedText, so a key without a translation acts
 * as its own pattern. The bar replacement copies a sprite's placement to a progress bar and swaps
 * the two in the parent.
 */
#include "scene/MenuDisplay.h"

#include "base/Log.h"
#include "base/RefPtr.h"
#include "data/LocalLoader.h"
#include "node/Label.h"
#include "node/ProgressTimer.h"
#include "node/Sprite.h"

eng::ProgressTimer* MenuDisplay::replaceWithBar(eng::Sprite* sprite, float percent)
{
    // A null sprite gets z-order 0 here only to reach the other overload, which logs it and
    // returns null.
    return replaceWithBar(sprite, percent, sprite ? sprite->getZOrder() : 0);
}

eng::ProgressTimer* MenuDisplay::replaceWithBar(eng::Sprite* sprite, float percent, int zOrder)
{
    eng::Node* parent = sprite ? sprite->getParent() : nullptr;
    if (!parent)
    {
        eng::log("MenuDisplay: no bar picture in its place to show a bar with");
        return nullptr;
    }
    // Holds a reference until the function returns, so that removing the sprite from its parent
    // cannot free it midway.
    eng::RefPtr<eng::Sprite> keep(sprite);
    eng::ProgressTimer* bar = eng::ProgressTimer::create(sprite);
    bar->setType(eng::ProgressTimer::Type::Bar);
    // With the midpoint on the left edge and change along x only, 25 percent shows the left
    // quarter at full height.
    bar->setMidpoint(eng::Vec2(0.0f, 0.5f));
    bar->setBarChangeRate(eng::Vec2(1.0f, 0.0f));
    bar->setAnchorPoint(sprite->getAnchorPoint());
    bar->setPosition(sprite->getPosition());
    bar->setScaleX(sprite->getScaleX());
    bar->setScaleY(sprite->getScaleY());
    bar->setName(sprite->getName());
    bar->setPercentage(percent);
    parent->removeChild(sprite, true);
    parent->addChild(bar, zOrder);
    return bar;
}

std::string MenuDisplay::localizedText(const std::string& key)
{
    const std::string text = LocalLoader::getInstance()->stringForKey(key);
    return text.empty() ? key : text;
}

std::string MenuDisplay::localizedFormat(const std::string& key, std::initializer_list<int> values)
{
    const std::string pattern = localizedText(key);
    std::string text;
    auto next = values.begin();
    for (size_t i = 0; i < pattern.size(); ++i)
    {
        // The pattern "%d/%d" with the single value 3 gives "3/%d". At the last character compare
        // sees one character, so a trailing "%" is copied as it is.
        if (pattern.compare(i, 2, "%d") == 0 && next != values.end())
        {
            text += std::to_string(*next++);
            ++i;
            continue;
        }
        text += pattern[i];
    }
    return text;
}

std::string MenuDisplay::localizedWithText(const std::string& key, const std::string& text)
{
    std::string pattern = localizedText(key);
    const size_t at = pattern.find("%s");
    // A pattern without "%s" is returned unchanged, and the text is then not shown.
    if (at != std::string::npos)
    {
        pattern.replace(at, 2, text);
    }
    return pattern;
}

void MenuDisplay::setText(eng::Label* label, const std::string& text)
{
    if (label)
    {
        label->setString(text);
    }
}

void MenuDisplay::setPercent(eng::ProgressTimer* bar, float percent)
{
    if (bar)
    {
        bar->setPercentage(percent);
    }
}
