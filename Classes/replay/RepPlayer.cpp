#include "replay/RepPlayer.h"

#include "base/Log.h"
#include "data/GameDataLoader.h"
#include "platform/FileUtils.h"
#include "world/GameNode.h"

#include <utility>

using TURVELO::CTurveloRepObj;
using TURVELO::POSANGLE;
using TURVELO::REP_POS_SEQUENCE;

CRepPlayer::CRepPlayer(const std::string& fileName, GameNode* scene)
{
    m_loaded = m_run.read(eng::FileUtils::getInstance()->getWritablePath() + fileName);
    m_loaded = m_loaded && !m_run.getSamples().empty();
    if (m_loaded && scene)
        makePictures(scene->getWorldLayer());
}

CRepPlayer::CRepPlayer(CTurveloRepObj run, eng::Node* worldLayer) : m_run(std::move(run))
{
    m_loaded = !m_run.getSamples().empty();
    if (m_loaded && worldLayer)
        makePictures(worldLayer);
}

CRepPlayer::~CRepPlayer()
{
    for (const auto& [key, picture] : m_pictures)
        picture->removeFromParent();
}

void CRepPlayer::makePictures(eng::Node* worldLayer)
{
    const GameDataLoader* catalogue = GameDataLoader::getInstance();
    for (const TURVELO::CHANGECARTIME& change : m_run.getCarChanges())
    {
        if (m_pictures.count(change.carKey))
            continue; // a car that comes again keeps its first picture
        const CarInfo_Config* car = catalogue->findCarConfig(change.carKey);
        if (!car)
        {
            eng::log("ghost: no car '%s' in the catalogue", change.carKey.c_str());
            continue;
        }
        CarCCBNode* picture = CarCCBNode::node(car->ghostSceneFile);
        if (!picture)
            continue; // the reader logged the file
        picture->setPosition(eng::Vec2());
        picture->setVisible(false);
        for (const auto& [name, part] : picture->getParts())
        {
            // A part drawn by its children fades with them.
            part->setCascadeOpacityEnabled(true);
            part->setOpacity(kGhostOpacity);
        }
        worldLayer->addChild(picture, kGhostZ);
        m_pictures.emplace(change.carKey, picture);
    }
    // Posed at the start at once, so no frame shows the pictures as drawn at the origin; a
    // run of one sample stands there.
    const REP_POS_SEQUENCE& first = m_run.getSamples().front();
    if (!m_run.getCarChanges().empty())
        showCar(m_run.getCarChanges()[m_run.carIndexAt(first.time, false)].carKey);
    pose(first, first, 0.0f);
}

CarCCBNode* CRepPlayer::getPicture(const std::string& carKey) const
{
    const auto found = m_pictures.find(carKey);
    return found == m_pictures.end() ? nullptr : found->second.get();
}

CarCCBNode* CRepPlayer::getShownPicture() const { return getPicture(m_shownCar); }

bool CRepPlayer::getCarPosition(eng::Vec2& position) const
{
    const CarCCBNode* picture = getShownPicture();
    const eng::Node* part = picture ? picture->getPart(kMainPart) : nullptr;
    if (!part)
        return false;
    position = part->getPosition();
    return true;
}

void CRepPlayer::showCar(const std::string& carKey)
{
    if (carKey == m_shownCar && getShownPicture() && getShownPicture()->isVisible())
        return;
    m_shownCar = carKey;
    for (const auto& [key, picture] : m_pictures)
        picture->setVisible(key == carKey);
}

void CRepPlayer::updateRepFrame(float t)
{
    if (!m_loaded)
        return;
    const std::vector<REP_POS_SEQUENCE>& samples = m_run.getSamples();
    const int last = static_cast<int>(samples.size()) - 1;
    if (m_sampleIndex >= last)
        return; // stands as last posed
    const REP_POS_SEQUENCE* a = &samples[m_sampleIndex];
    const REP_POS_SEQUENCE* b = &samples[m_sampleIndex + 1];
    while (t > b->time)
    {
        ++m_sampleIndex;
        if (m_sampleIndex + 1 > last)
            break; // the last pair poses once more
        a = &samples[m_sampleIndex];
        b = &samples[m_sampleIndex + 1];
    }
    if (!m_run.getCarChanges().empty())
        showCar(m_run.getCarChanges()[m_run.carIndexAt(t, false)].carKey);
    const float u = b->time > a->time ? (t - a->time) / (b->time - a->time) : 0.0f;
    pose(*a, *b, u);
}

void CRepPlayer::pose(const REP_POS_SEQUENCE& a, const REP_POS_SEQUENCE& b, float u)
{
    CarCCBNode* picture = getShownPicture();
    if (!picture)
        return;
    for (const auto& [name, part] : picture->getParts())
    {
        const auto inA = a.poses.find(name);
        const auto inB = b.poses.find(name);
        if (inA == a.poses.end() && inB == b.poses.end())
            continue; // neither sample knows the part: it stands as it was
        // Around a car change one sample is of the other car: the one that knows the part
        // poses it, rather than sending it to the origin.
        const POSANGLE& from = inA != a.poses.end() ? inA->second : inB->second;
        const POSANGLE& to = inB != b.poses.end() ? inB->second : inA->second;
        part->setPosition(from.position * (1.0f - u) + to.position * u);
        // Plain numbers: a turn from 170 to -170 degrees goes the long way, through 0.
        part->setRotation((1.0f - u) * from.angle + u * to.angle);
        part->setOpacity(kGhostOpacity);
    }
}
