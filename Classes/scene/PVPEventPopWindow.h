#pragma once

#include "base/RefPtr.h"
#include "node/Label.h"
#include "node/MenuItem.h"
#include "scene/EventWindowBase.h"
#include "scene/Listeners.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>

/// The head-to-head event ("event_PVP.ccbi"): the pages and ranking of every event window
/// (see EventWindowBase) for the "pvp2" record on three tabs, the match, the rewards and the
/// world ranking (by points, without per-map columns).
///
/// The match page shows the map of the next match (its number, picture, car count and the
/// cars of the run to beat), the player's points and, with a real opponent
/// ("m_pRivalView"), the points at stake, the opponent's name, total score and rating.
/// While some head-to-head maps are locked the match button offers the first of them with
/// its stored cars and no opponent ("m_pNoRivalView" shows the player's points and rating).
/// Play races the match map; the match and rematch buttons ask for an opponent (the rules,
/// the energy and coin checks and the fee are PVPMatch's). The rewards page's lucky-car
/// button leads to the shop. Once the event has ended the match and lucky-car buttons are
/// disabled.
///
/// On entry the window follows the head-to-head opening policy (an upload of the pending
/// map's run, a fetch, or nothing). Leaving the screen clears the slots of the event, the
/// download and the upload service.
class PVPEventPopWindow : public EventWindowBase,
                          public eng::BoundSelectors<PVPEventPopWindow>,
                          public eng::BoundMembers<PVPEventPopWindow>,
                          public DownloadReplayListener,
                          public UploadReplayListener
{
public:
    static constexpr const char* kSceneFile = "event_PVP.ccbi";
    static constexpr int kRankingTab = 2;

    PVPEventPopWindow();
    static PVPEventPopWindow* create();
    /// `pendingMapKey`: the head-to-head map just raced, whose run is to be uploaded ("" for
    /// none); `afterRace`: the window opens on the return from a head-to-head race. Null
    /// (logged) when the file cannot be read.
    static PVPEventPopWindow* node(int initialTab, const std::string& pendingMapKey, bool afterRace);
    static const eng::SelectorTable<PVPEventPopWindow>& sceneSelectors();
    static const eng::MemberTable<PVPEventPopWindow>& sceneMembers();

    bool init() override;

    const std::string& getPendingMapKey() const { return m_pendingMapKey; }
    bool isAfterRace() const { return m_afterRace; }
    /// The map of the next match, "" before one is chosen.
    const std::string& getMatchMapKey() const { return m_matchMapKey; }
    /// Whether the next match is against a downloaded opponent's run.
    bool hasRival() const { return m_hasRival; }

    /// The opponent's run is downloaded: the fee is paid when it reads, and it is the match.
    void onDownloadReplaySuccess(std::string mapKey) override;
    /// The upload's answer is stored: the overlay goes and the pages show it.
    void onUploadReplaySuccess() override;

    /// The button sound, then the car choice of the match map (when there is one).
    void onOverViewPlayBtnClicked(eng::Ref* sender);
    /// The button sound, then what the match rules say: the locked map, the energy window,
    /// the not-enough-coins window, or the request with the overlay.
    void onOverViewMatchBtnClicked(eng::Ref* sender);
    /// Another opponent, as the match button.
    void onOverViewRematchBtnClicked(eng::Ref* sender);
    /// The button sound, then the car shop.
    void onRewardGetLuckyCarBtnClicked(eng::Ref* sender);

    eng::RefPtr<eng::MenuItem> m_pGetLuckyCarBtn;
    eng::RefPtr<eng::MenuItem> m_pOverViewMatchBtn;
    eng::RefPtr<eng::MenuItem> m_pOverView3RematchBtn;
    eng::RefPtr<eng::Node> m_pPVPEventRootNode;
    eng::RefPtr<eng::Node> m_pCarInfoContainer;
    eng::RefPtr<eng::Node> m_pMapIconNode;
    eng::RefPtr<eng::Label> m_pMapTitleLabel;
    eng::RefPtr<eng::Label> m_pCarCountLabel;
    eng::RefPtr<eng::Label> m_pLoseScoreLabel;
    eng::RefPtr<eng::Label> m_pWinScoreLabel;
    eng::RefPtr<eng::Label> m_pOverViewMyScoreLabel;
    eng::RefPtr<eng::Label> m_pOverViewRepScoreLabel;
    eng::RefPtr<eng::Label> m_pOverViewRepRankLabel;
    eng::RefPtr<eng::Label> m_pEventRivalNameLabel;
    eng::RefPtr<eng::Label> m_pOverViewMyScoreLabel1;
    eng::RefPtr<eng::Label> m_pOverViewMyRankLabel1;
    eng::RefPtr<eng::Node> m_pRivalView;
    eng::RefPtr<eng::Node> m_pNoRivalView;
    /// Shown over the match page while no match map is chosen yet.
    eng::RefPtr<eng::Node> m_pNoMatchView;

protected:
    bool openForResults() override;
    void stopListening() override;
    void showResultExtras(const Event_DB& event, bool over) override;
    bool rankingShowsMaps() const override { return false; }

private:
    void askForMatch();
    void showMatch();
    void showCars(const std::vector<std::string>& carKeys);
    void setMatchButtonsEnabled(bool enabled);
    void openOverThis(eng::Node* window, const char* what);

    std::string m_pendingMapKey;
    bool m_afterRace = false;
    std::string m_matchMapKey;
    bool m_hasRival = false;
    bool m_waitingForMatch = false;
    bool m_eventEnded = false;
};

ENG_NODE_LOADER(PVPEventPopWindow);
