#include "scene/MenuDisplay.h"

#include "base/Log.h"
#include "base/RefPtr.h"
#include "data/LocalLoader.h"
#include "node/Label.h"
#include "node/ProgressTimer.h"
#include "node/Sprite.h"

#include <initializer_list>

eng::ProgressTimer* MenuDisplay::replaceWithBar(eng::Sprite* sprite, float percent)
{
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
    eng::RefPtr<eng::Sprite> keep(sprite);
    eng::ProgressTimer* bar = eng::ProgressTimer::create(sprite);
    bar->setType(eng::ProgressTimer::Type::Bar);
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

namespace
{
/// Fills each "%d" of `format` with the next number, in order (a translation file is text,
/// so it never reaches printf as a format).
std::string fillNumbers(const std::string& format, std::initializer_list<int> numbers)
{
    std::string text;
    auto next = numbers.begin();
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && next != numbers.end())
        {
            text += std::to_string(*next++);
            ++i;
        }
        else
        {
            text += format[i];
        }
    }
    return text;
}
} // namespace

std::string MenuDisplay::localizedFormat(const std::string& key, int first)
{
    return fillNumbers(localizedText(key), {first});
}

std::string MenuDisplay::localizedFormat(const std::string& key, int first, int second)
{
    return fillNumbers(localizedText(key), {first, second});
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
