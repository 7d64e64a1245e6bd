/*
 * Turns levels, ranges and prices into the bars, texts and stars of the car screens.
 * DetailBarRow::show() draws a row through setBarWidth() and levelText(), and
 * showCatalogueRanges() shows or removes whole rows depending on a car's ranges.
 */
#include "scene/UpgradeRows.h"

#include "data/GameDataLoader.h"
#include "data/Saturate.h"
#include "save/SaveRecords.h"
#include "scene/MenuDisplay.h"

#include <cstdint>

void setBarWidth(eng::Node* bar, int level, float pointsPer100)
{
    if (!bar)
    {
        return;
    }
    const float pictureWidth = bar->getContentSize().width;
    if (pictureWidth <= 0.0f)
    {
        return;
    }
    // Level 50 at 277 points per 100 levels is 138.5 points; a picture 200 wide then gets a scale
    // of 0.6925. Nothing caps a level above 100.
    const float width = static_cast<float>(level) * pointsPer100 / 100.0f;
    bar->setScaleX(width / pictureWidth);
}

std::string levelText(int level, int maxLevel)
{
    return std::to_string(level) + "/" + std::to_string(maxLevel);
}

std::string upgradeProgressText(const CarInfo_Config& config, const CarInfo_DB& car)
{
    // Summed in 64 bits so that the differences cannot overflow, then saturated back to int.
    // Levels 13 in 10-20 and 5 in 5-10 add up to 3 done of 15, with the other ranges empty:
    // "3/15".
    int64_t done = 0;
    int64_t room = 0;
    for (const UpgradeProperty& property : kUpgradeProperties)
    {
        const LevelRange& range = config.range(property.property);
        done += int64_t(car.getLevel(property.property)) - range.min;
        room += int64_t(range.max) - range.min;
    }
    return levelText(saturate(done), saturate(room));
}

int sellPrice(const CarInfo_Config& config, const CarInfo_DB& car)
{
    // The half is truncated: a price of 1000 with 501 spent gives 750.
    const int spent = GameDataLoader::getInstance()->getUpgradeCoinsSpent(config, car.getLevels());
    // In 64 bits: two ints may overflow when added, their half never does.
    return static_cast<int>((int64_t(config.price) + spent) / 2);
}

void showStars(eng::Node* container, int star)
{
    if (!container)
    {
        return;
    }
    int index = 0;
    for (eng::Node* child : container->getChildren())
    {
        // With star at 3, children 0 to 2 show; zero or less hides them all.
        child->setVisible(index++ < star);
    }
}

const std::vector<RowMember<DetailBarRow>>& DetailBarRow::members()
{
    static const std::vector<RowMember<DetailBarRow>> list = barMembers<DetailBarRow>();
    return list;
}

void DetailBarRow::show(int level, int maximum) const
{
    MenuDisplay::setText(m_pLabel.get(), levelText(level, maximum));
    setBarWidth(m_pProgressBG.get(), maximum, kDetailBarPoints);
    setBarWidth(m_pProgressFront.get(), maximum, kDetailBarPoints);
    setBarWidth(m_pProgress.get(), level, kDetailBarPoints);
}

void DetailBarRow::remove()
{
    for (eng::RefPtr<eng::Node>* part : {&m_pInfoNode, &m_pProgressBG, &m_pProgress, &m_pProgressFront})
    {
        if (*part)
        {
            (*part)->removeFromParent();
            // Let go only after the removal, as the member's reference keeps the part alive until
            // then. Once null, the bars are skipped by setBarWidth().
            part->reset();
        }
    }
}

void showCatalogueRanges(PropertyRows<DetailBarRow>& rows, const CarInfo_Config& config)
{
    for (const UpgradeProperty& property : kUpgradeProperties)
    {
        DetailBarRow& row = rows[property.code()];
        const LevelRange& range = config.range(property.property);
        // A range such as 5-5 leaves nothing to upgrade. Removal is final: a later call with
        // another car does not bring the row back.
        if (range.min == range.max)
        {
            row.remove();
        }
        else
        {
            row.show(range.min, range.max);
        }
    }
}
