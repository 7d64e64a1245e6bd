#include "scene/PlayUILayer.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "core/Director.h"
#include "data/GameDataLoader.h"
#include "data/GameUtil.h"
#include "node/Label.h"
#include "node/ProgressTimer.h"
#include "node/Sprite.h"
#include "save/DBHandler.h"
#include "scene/PlayPauseLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

ENG_SCENE_MEMBERS(PlayUILayer,
                  {"m_pBrake", &PlayUILayer::m_pBrake},
                  {"m_pAccelerator", &PlayUILayer::m_pAccelerator},
                  {"m_pGasProgressContainer", &PlayUILayer::m_pGasProgressContainer},
                  {"m_pCoinLabel", &PlayUILayer::m_pCoinLabel},
                  {"m_pEndlessIndicator", &PlayUILayer::m_pEndlessIndicator},
                  {"m_pChallengeIndicator", &PlayUILayer::m_pChallengeIndicator},
                  {"m_pFlag", &PlayUILayer::m_pFlag},
                  {"m_pGhostFlag", &PlayUILayer::m_pGhostFlag},
                  {"m_pRoadEnd", &PlayUILayer::m_pRoadEnd},
                  {"m_pTimeLabel", &PlayUILayer::m_pTimeLabel},
                  {"m_pGasWarmNode", &PlayUILayer::m_pGasWarmNode},
                  {"m_pDistanceLabel", &PlayUILayer::m_pDistanceLabel},
                  {"m_pCheckPointLabel", &PlayUILayer::m_pCheckPointLabel},
                  {"m_pBestLabel", &PlayUILayer::m_pBestLabel},
                  {"m_pGuideNode", &PlayUILayer::m_pGuideNode})
ENG_SCENE_SELECTORS(PlayUILayer, {"onPauseClicked", &PlayUILayer::onPauseClicked})

namespace
{
void setVisibleIfBound(eng::Node* node, bool visible)
{
    if (node)
    {
        node->setVisible(visible);
    }
}
} // namespace

PlayUILayer* PlayUILayer::create()
{
    return eng::createAutoreleased<PlayUILayer>();
}

PlayUILayer* PlayUILayer::node(PlayRace* race, const std::vector<int>& carIds, bool endless)
{
    eng::Node* root = GameUtil::ccbNodeInVisible("PlayUILayer", PlayUILayerLoader::loader(), kSceneFile, nullptr);
    auto* hud = dynamic_cast<PlayUILayer*>(root);
    if (!hud)
    {
        eng::log("PlayUILayer: %s could not be read as a PlayUILayer", kSceneFile);
        return nullptr;
    }
    hud->m_pRace = race;
    hud->m_endless = endless;
    hud->initByCars(carIds);
    return hud;
}

void PlayUILayer::onNodeLoaded(eng::Node* node, eng::NodeLoader* nodeLoader)
{
    (void)node, (void)nodeLoader;
    // The bar fills from its left edge, along x only.
    m_gasProgress.reset(eng::ProgressTimer::create(eng::Sprite::create(kGasBarPicture)));
    m_gasProgress->setType(eng::ProgressTimer::Type::Bar);
    m_gasProgress->setMidpoint(eng::Vec2(0.0f, 0.5f));
    m_gasProgress->setBarChangeRate(eng::Vec2(1.0f, 0.0f));
    m_gasProgress->setPercentage(0.0f);
    // The container marks the bar's left end.
    m_gasProgress->setAnchorPoint(eng::Vec2(0.0f, 0.5f));
    if (m_pGasProgressContainer)
    {
        m_pGasProgressContainer->addChild(m_gasProgress.get());
    }
    if (m_pTimeLabel)
    {
        m_pTimeLabel->setString("00:00");
    }
    m_shownClock.reset();
    m_shownGas.reset();
    setGasPercentage(100.0f);
    if (m_pFlag && m_pRoadEnd)
    {
        m_roadStartX = m_pFlag->getPositionX();
        m_roadEndX = m_pRoadEnd->getPositionX();
    }
    setKeypadEnabled(true);
    GameUtil::localization(this, "");
}

void PlayUILayer::initByCars(const std::vector<int>& carIds)
{
    setVisibleIfBound(m_pEndlessIndicator, m_endless);
    setVisibleIfBound(m_pChallengeIndicator, !m_endless);
    if (m_endless)
    {
        return;
    }
    if (m_carIconRow)
    {
        m_carIconRow->removeFromParent();
    }
    m_carIconRow.reset(eng::Node::create());
    m_carIconRow->setPosition(eng::Director::getInstance()->getWinSize().width / 2.0f, kRowY);
    addChild(m_carIconRow.get());

    const int count = static_cast<int>(carIds.size());
    for (int i = 0; i < count; ++i)
    {
        eng::Node* icon = makeCarIcon(carIds[static_cast<size_t>(i)]);
        // Centred on the row; the halving is integer, so two cars sit at -40 and 40.
        icon->setPosition(static_cast<float>(((1 - count) * kIconSpacing) / 2 + kIconSpacing * i), kIconY);
        m_carIconRow->addChild(icon);
    }
    setCarActiveIndex(0);
}

eng::Node* PlayUILayer::makeCarIcon(int carId)
{
    eng::Node* icon = eng::Node::create();
    eng::Sprite* active = eng::Sprite::create(kIconFrameActive);
    active->setTag(kActiveFrameTag);
    icon->addChild(active);

    std::string picture;
    if (const CarInfo_DB* car = DBHandler::getInstance()->findCar(carId))
    {
        picture = GameDataLoader::getInstance()->getCarConfig(car->carKey).iconFile;
    }
    else
    {
        eng::log("PlayUILayer: no saved car %d for the car row", carId);
    }
    eng::Sprite* carPicture = picture.empty() ? eng::Sprite::create() : eng::Sprite::create(picture);
    carPicture->setScale(kIconScale);
    icon->addChild(carPicture);

    eng::Sprite* inactive = eng::Sprite::create(kIconFrameInactive);
    inactive->setTag(kInactiveFrameTag);
    icon->addChild(inactive);
    return icon;
}

void PlayUILayer::setCarActiveIndex(int index)
{
    if (!m_carIconRow)
    {
        return;
    }
    const std::vector<eng::Node*>& icons = m_carIconRow->getChildren();
    for (size_t i = 0; i < icons.size(); ++i)
    {
        const bool active = static_cast<int>(i) == index;
        setVisibleIfBound(icons[i]->getChildByTag(kActiveFrameTag), active);
        setVisibleIfBound(icons[i]->getChildByTag(kInactiveFrameTag), !active);
    }
}

void PlayUILayer::setGamePlayTime(float seconds)
{
    if (!m_pTimeLabel)
    {
        return;
    }
    int minutes = static_cast<int>(seconds) / 60;
    double rest = static_cast<double>(seconds - 60.0f * minutes);
    // A rest that rounds up to a whole minute is shown as the next minute ("01:00.0"), not
    // as "00:60.0".
    if (std::nearbyint(rest * 10.0) >= 600.0)
    {
        ++minutes;
        rest = 0.0;
    }
    // The clock moves every frame but its text only every tenth: printf's text follows from
    // the minutes, the sign and the tenths rounded as printf rounds them (to nearest, ties
    // to even; ten times a float is exact in a double), so an unchanged key skips the
    // formatting. Readings that are no finite number are formatted every time.
    const ClockKey key{minutes, std::signbit(rest), std::nearbyint(rest * 10.0)};
    const bool finite = std::isfinite(seconds);
    if (finite && m_shownClock == key)
    {
        return;
    }
    m_shownClock = finite ? std::optional<ClockKey>(key) : std::nullopt;
    if (!finite)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%04.1f", minutes, rest);
        m_pTimeLabel->setString(text);
        return;
    }
    m_pTimeLabel->setString(clockText(key));
}

std::string PlayUILayer::clockText(const ClockKey& key)
{
    // As "%02d:%04.1f" prints it (printf's float formatting costs more than the rest of
    // the HUD's frame): each field zero-padded after its sign to its width.
    const auto padded = [](bool negative, std::string digits, size_t width) {
        const size_t sign = negative ? 1 : 0;
        if (digits.size() + sign < width)
            digits.insert(0, width - sign - digits.size(), '0');
        return negative ? "-" + digits : digits;
    };
    const long long tenths = std::llabs(static_cast<long long>(key.tenths));
    const std::string rest = std::to_string(tenths / 10) + '.' + static_cast<char>('0' + tenths % 10);
    return padded(key.minutes < 0, std::to_string(std::llabs(static_cast<long long>(key.minutes))), 2) + ':' +
           padded(key.negative, rest, 4);
}

void PlayUILayer::showNumber(eng::Label* label, std::optional<int>& shown, int value, const char* suffix)
{
    if (!label || shown == value)
    {
        return;
    }
    label->setString(std::to_string(value) + suffix);
    shown = value;
}

void PlayUILayer::setCurCarDistanceMeter(int metres)
{
    showNumber(m_pDistanceLabel, m_shownDistance, metres, "m");
}

void PlayUILayer::setBestDistance(int metres)
{
    showNumber(m_pBestLabel, m_shownBest, metres, "m");
}

void PlayUILayer::setCoinCount(int coins)
{
    showNumber(m_pCoinLabel, m_shownCoins, coins, "");
}

void PlayUILayer::setGasPercentage(float percent)
{
    if (m_shownGas == percent)
    {
        return;
    }
    m_shownGas = percent;
    // Green turns yellow down to half a tank, then yellow turns red. A reading outside
    // 0..100 is tinted as its bound so the colour never wraps round.
    const float p = std::clamp(percent, 0.0f, 100.0f);
    eng::Color3B tint;
    if (p >= 50.0f)
    {
        tint = eng::Color3B{static_cast<uint8_t>((100.0f - p) * 255.0f / 50.0f), 255, 0};
    }
    else
    {
        tint = eng::Color3B{255, static_cast<uint8_t>(p * 255.0f / 50.0f), 0};
    }
    if (m_gasProgress)
    {
        m_gasProgress->getSprite()->setColor(tint);
        m_gasProgress->setPercentage(percent);
    }
    setVisibleIfBound(m_pGasWarmNode, percent <= kGasWarningPercent);
}

void PlayUILayer::setNextCheckPointMeter(int metres)
{
    (void)metres;
}

void PlayUILayer::setPedal(eng::Sprite* pedal, const char* picture)
{
    if (pedal)
    {
        pedal->setTexture(std::string(picture));
    }
}

void PlayUILayer::brakePressed()
{
    setPedal(m_pBrake, kPedalPressed);
}

void PlayUILayer::brakeReleased()
{
    setPedal(m_pBrake, kPedalReleased);
}

void PlayUILayer::acceleratorPressed()
{
    setPedal(m_pAccelerator, kPedalPressed);
}

void PlayUILayer::acceleratorReleased()
{
    setPedal(m_pAccelerator, kPedalReleased);
}

void PlayUILayer::showGuide(bool show)
{
    setVisibleIfBound(m_pGuideNode, show);
}

void PlayUILayer::setGhostFlagVisible(bool visible)
{
    setVisibleIfBound(m_pGhostFlag, visible);
}

void PlayUILayer::setRoadLength(float metres)
{
    m_roadLength = metres;
    setVisibleIfBound(m_pChallengeIndicator, !m_endless && metres > 0.0f);
}

void PlayUILayer::setFlagDistance(float metres)
{
    placeOnRoad(m_pFlag, metres);
}

void PlayUILayer::setGhostFlagDistance(float metres)
{
    placeOnRoad(m_pGhostFlag, metres);
}

void PlayUILayer::placeOnRoad(eng::Node* marker, float metres) const
{
    if (!marker || m_roadLength <= 0.0f)
    {
        return;
    }
    // Rolling back behind the start or driving on past the finish keeps the marker on the bar.
    const float share = std::clamp(metres / m_roadLength, 0.0f, 1.0f);
    marker->setPositionX(m_roadStartX + share * (m_roadEndX - m_roadStartX));
}

bool PlayUILayer::isRaceUnderWay() const
{
    return m_pRace && m_pRace->getRaceState() == PlayRace::kRaceRunning && !m_pRace->isCountingDown() &&
           !m_pRace->isGuideShowing();
}

void PlayUILayer::keyBackClicked()
{
    // Over the countdown, the guide, the end of the race or its result the key does nothing:
    // the result piece's own button is the way on.
    if (isRaceUnderWay())
    {
        onPauseClicked(nullptr);
    }
}

void PlayUILayer::onPauseClicked(eng::Ref* sender)
{
    (void)sender;
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    if (!isRaceUnderWay())
    {
        return;
    }
    PlayPauseLayer* pause = PlayPauseLayer::node(m_pRace);
    if (!pause)
    {
        return;
    }
    m_pRace->setRaceState(PlayRace::kRacePaused);
    addChild(pause, kPauseZ);
}
