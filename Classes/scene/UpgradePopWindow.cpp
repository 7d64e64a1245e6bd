/*
 * Offers one upgrade after another for a single property of a car. node() checks the property
 * code, loads the window, stores the data and draws it. Each confirm hands the listener a copy of
 * that data, then followSavedCar() reads the level and next price back and fillContent() redraws.
 * m_data carries the state between these steps, and its upgradeCode picks the row, so it must stay
 * a valid code.
 */
#include "scene/UpgradePopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "save/DBHandler.h"

ENG_SCENE_MEMBERS(UpgradePopWindow, {"m_pCostLabel", &UpgradePopWindow::m_pCostLabel})
ENG_SCENE_SELECTORS(UpgradePopWindow, {"onConfirmBtnClicked", &UpgradePopWindow::onConfirmBtnClicked},
                    {"onCancelBtnClicked", &UpgradePopWindow::onCancelBtnClicked})

const std::vector<RowMember<UpgradePopWindow::Row>>& UpgradePopWindow::Row::members()
{
    // Each suffix is joined to a property's word, so "Node" binds m_pEngineNode, m_pTireNode and
    // so on. No code mask is given, so every property has all of these parts.
    static const std::vector<RowMember<Row>> list = {
        {"Node", &Row::m_pNode},         {"ProgressBG", &Row::m_pProgressBG},
        {"Progress", &Row::m_pProgress}, {"ProgressFront", &Row::m_pProgressFront},
        {"Label", &Row::m_pLabel},
    };
    return list;
}

UpgradePopWindow* UpgradePopWindow::create()
{
    auto* window = eng::createAutoreleased<UpgradePopWindow>();
    if (window)
    {
        window->setName("UpgradePopWindow");
    }
    return window;
}

UpgradePopWindow* UpgradePopWindow::node(UpgradeConfirmListener* listener, const UpgradeData& data)
{
    // Checked before the load because the code later indexes m_rows and kUpgradeProperties, and
    // neither checks its index.
    if (data.upgradeCode < 0 || data.upgradeCode >= kUpgradablePropertyCount)
    {
        eng::log("UpgradePopWindow: no upgradable property %d", data.upgradeCode);
        return nullptr;
    }
    auto* window =
        loadWindow<UpgradePopWindow>("UpgradePopWindow", UpgradePopWindowLoader::loader(), kSceneFile);
    if (window)
    {
        window->m_pListener = listener;
        window->m_data = data;
        window->fillContent();
    }
    return window;
}

void UpgradePopWindow::fillContent()
{
    for (const UpgradeProperty& property : kUpgradeProperties)
    {
        Row& row = m_rows[property.code()];
        if (row.m_pNode)
        {
            // Only the offered property's row stays visible; the rows share one window.
            row.m_pNode->setVisible(property.code() == m_data.upgradeCode);
        }
    }
    Row& row = m_rows[m_data.upgradeCode];
    setBarWidth(row.m_pProgressBG.get(), m_data.maxLevel, kDetailBarPoints);
    setBarWidth(row.m_pProgressFront.get(), m_data.maxLevel, kDetailBarPoints);
    setBarWidth(row.m_pProgress.get(), m_data.level, kDetailBarPoints);
    if (row.m_pLabel)
    {
        row.m_pLabel->setString(levelText(m_data.level, m_data.maxLevel));
    }
    if (m_pCostLabel)
    {
        m_pCostLabel->setString(std::to_string(m_data.price));
    }
}

// The level is stored before the price is looked up, so when there is no next price the redraw
// shows the new level while price and currency keep their last values. An exact balance is enough:
// with a price of 500, 500 coins keep the window open and 499 close it.
bool UpgradePopWindow::followSavedCar()
{
    DBHandler* db = DBHandler::getInstance();
    const CarInfo_DB* car = db->findCar(m_data.carId);
    const CarInfo_Config* config = car ? GameDataLoader::getInstance()->findCarConfig(car->carKey) : nullptr;
    if (!config)
    {
        return false;
    }
    // The code serves as the position in kUpgradeProperties, so that table must stay in code
    // order.
    const CarProperty property = kUpgradeProperties[static_cast<size_t>(m_data.upgradeCode)].property;
    m_data.level = car->getLevel(property);
    UpgradePrice_Config price;
    if (!GameDataLoader::getInstance()->getNextUpgradePrice(*config, property, m_data.level, price))
    {
        return false;
    }
    m_data.price = price.price;
    m_data.isGem = price.isGem;
    const int balance = m_data.isGem ? db->getUserRealGems() : db->getUserRealCoins();
    return balance >= m_data.price;
}

void UpgradePopWindow::onConfirmBtnClicked(eng::Ref* sender)
{
    (void)sender;
    // A tap that arrives once the window has left its parent must not buy again.
    if (!getParent())
    {
        return;
    }
    // The listener may open another window over this one; keep this one alive meanwhile.
    eng::RefPtr<UpgradePopWindow> keepAlive(this);
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kBuySuccess);
    UpgradeData data = m_data;
    if (m_pListener)
    {
        m_pListener->onUpgradeConfirm(data);
    }
    // Read only after the listener has returned, so that an upgrade it saved counts in both level
    // and balance.
    const bool goOn = followSavedCar();
    fillContent();
    if (!goOn)
    {
        close();
    }
}

void UpgradePopWindow::onCancelBtnClicked(eng::Ref* sender)
{
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    PopWindow::onCancelBtnClicked(sender);
}
