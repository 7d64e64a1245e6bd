/*
 * Lists incoming social requests as selectable bars and settles the chosen ones together.
 * addPendingRequestArray() fills both the list and m_selected, and a finished touch on a bar then
 * keeps m_selected in step through select(). Confirm walks m_selected: gifts are turned into
 * energy, while asks are gathered into one outgoing gift request. The same window can be entered
 * again, so onEnter() lifts the once-only guard that confirm sets.
 */
#include "scene/FBMessagePopWindow.h"

#include "app/AudioHelper.h"
#include "app/SoundPaths.h"
#include "base/Log.h"
#include "core/Touch.h"
#include "race/RaceOutcome.h"
#include "save/DBHandler.h"
#include "save/TimeEconomy.h"
#include "scene/LoadingLayer.h"

#include <algorithm>
#include <string>

ENG_SCENE_MEMBERS(FBMessagePopWindow, {"m_pLoadingContainer", &FBMessagePopWindow::m_pLoadingContainer},
                  {"m_pContainer", &FBMessagePopWindow::m_pContainer})
ENG_SCENE_SELECTORS(FBMessagePopWindow, {"onConfirmBtnClicked", &FBMessagePopWindow::onConfirmBtnClicked},
                    {"onCancelBtnClicked", &FBMessagePopWindow::onCancelBtnClicked})

namespace
{
const eng::Size kLoadingSize{230.0f, 100.0f};

/// One energy for a gift while below the cap; true when it was added.
bool takeGiftEnergy()
{
    DBHandler* db = DBHandler::getInstance();
    Energy_DB& energy = db->queryEnergy();
    // The test comes before the increment, so a gift cannot push energy past the cap: with a cap
    // of 10, say, 9 becomes 10 and the next gift adds nothing.
    if (energy.energy >= TimeEconomy::getMaxEnergy())
    {
        return false;
    }
    ++energy.energy;
    db->updateEnergy(energy);
    eng::log("received one energy");
    return true;
}
} // namespace

FBMessagePopWindow* FBMessagePopWindow::create()
{
    return eng::createAutoreleased<FBMessagePopWindow>();
}

bool FBMessagePopWindow::init()
{
    if (!PopWindow::init())
    {
        return false;
    }
    setName("FBMessagePopWindow");
    return true;
}

FBMessagePopWindow* FBMessagePopWindow::node()
{
    auto* window = loadWindow<FBMessagePopWindow>("FBMessagePopWindow", FBMessagePopWindowLoader::loader(),
                                                  kSceneFile);
    // Without the container in the scene file m_pLoading stays null, and setLoading() then does
    // nothing.
    if (window && window->m_pLoadingContainer)
    {
        window->m_pLoading.reset(LoadingLayer::create(kLoadingSize, false));
        window->m_pLoading->setVisible(false);
        window->m_pLoadingContainer->addChild(window->m_pLoading.get());
    }
    return window;
}

void FBMessagePopWindow::onEnter()
{
    PopWindow::onEnter();
    m_confirmed = false;
}

void FBMessagePopWindow::setLoading(bool shown)
{
    if (m_pLoading)
    {
        m_pLoading->setVisible(shown);
    }
}

void FBMessagePopWindow::addPendingRequestArray(const std::vector<SocialRequest>& requests)
{
    // Replaces the earlier selection instead of adding to it, so requests from a previous filling
    // do not linger.
    m_selected = requests;
    std::vector<eng::RefPtr<SelectableEntry>> bars;
    for (const SocialRequest& request : requests)
    {
        if (FBMessageBar* bar = FBMessageBar::node(request))
        {
            bars.emplace_back(bar);
        }
    }
    m_list.fill(m_pContainer.get(), std::move(bars), 1, 0.0f, 0.0f);
}

// Compares by id, so selecting a request twice keeps one copy, and deselecting one that is not
// kept changes nothing.
void FBMessagePopWindow::select(const SocialRequest& request, bool selected)
{
    const auto same = [&](const SocialRequest& kept) { return kept.id == request.id; };
    const bool listed = std::any_of(m_selected.begin(), m_selected.end(), same);
    if (selected && !listed)
    {
        m_selected.push_back(request);
    }
    else if (!selected)
    {
        std::erase_if(m_selected, same);
    }
}

bool FBMessagePopWindow::ccTouchBegan(eng::Touch* touch, eng::Event* event)
{
    PopWindow::ccTouchBegan(touch, event);
    m_list.touchBegan(touch->getLocation());
    return true;
}

void FBMessagePopWindow::ccTouchEnded(eng::Touch* touch, eng::Event* event)
{
    (void)event;
    if (SelectableEntry* entry = m_list.touchEnded(touch->getLocation()))
    {
        // The cast holds because addPendingRequestArray() puts only FBMessageBar entries in the
        // list. The bar's state after the touch decides whether its request is added or removed.
        select(static_cast<FBMessageBar*>(entry)->getRequest(), entry->isSelected());
    }
}

void FBMessagePopWindow::ccTouchCancelled(eng::Touch* touch, eng::Event* event)
{
    (void)touch, (void)event;
    m_list.touchCancelled();
}

void FBMessagePopWindow::onConfirmBtnClicked(eng::Ref* sender)
{
    (void)sender;
    if (m_confirmed)
    {
        return;
    }
    // Set before any request is handled, so a second tap is refused until the window is entered
    // again.
    m_confirmed = true;
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    SocialPlugin* plugin = SocialService::getInstance()->getPlugin();
    SocialRequestManager& manager = plugin->getRequestManager();
    std::vector<std::string> answer;
    int gifts = 0;
    int answered = 0;
    for (const SocialRequest& request : m_selected)
    {
        // Only a request still pending counts: one consumed already has paid or been answered.
        if (!manager.getPendingRequests().count(request.id))
        {
            continue;
        }
        if (SocialKind::isGift(request))
        {
            ++gifts;
            takeGiftEnergy();
            manager.consume(request.id);
        }
        else if (SocialKind::isAsk(request))
        {
            ++answered;
            manager.consume(request.id);
            // One gift per sender, however many asks: asks from A, B and A raise answered to 3 but
            // leave two ids in answer.
            if (std::find(answer.begin(), answer.end(), request.sender.id) == answer.end())
            {
                answer.push_back(request.sender.id);
            }
        }
    }
    if (!answer.empty())
    {
        setLoading(true);
        plugin->sendRequest(SocialKind::kGiftType, kGiftMessage, answer,
                            SocialKind::dataFor(SocialKind::kSendEnergy));
    }
    else
    {
        close();
    }
    // One branch has already called close(), so from here on only locals are used and no member of
    // the window.
    manager.clearCompleted();
    plugin->checkIncomingRequests();
    if (gifts > 0)
    {
        RaceOutcome::setFlurryInfo("facebookEnergy_Receive", std::to_string(gifts), "", false);
    }
    if (answered > 0)
    {
        RaceOutcome::setFlurryInfo("facebookEnergy_Request", std::to_string(answered), "", false);
    }
}

void FBMessagePopWindow::onCancelBtnClicked(eng::Ref* sender)
{
    (void)sender;
    AudioHelper::getInstance()->playSoundEffect(SoundPaths::kButton);
    close();
}
