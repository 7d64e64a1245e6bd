#pragma once

#include "base/RefPtr.h"
#include "node/Node.h"
#include "scenefile/NodeLoader.h"
#include "scene/RaceEarnings.h"
#include "scenefile/SceneBindings.h"

#include <string>
#include <vector>

namespace eng
{
class Label;
class MenuItem;
class Scene;
} // namespace eng

// The pieces shown over a race when it ends, or when the player leaves or restarts it from
// the pause screen: the endless (distance) result, the challenge and event result, the
// head-to-head result, the level-up piece and the new-record banner. The race outcome and
// the pause screen fill a result record, make the piece with `node(record)`, then hand it
// the race (`setGameOverState`, `setResultRace`) and, for the endless and challenge pieces,
// the level-up data. Rewards are already in the save when a piece is made; a piece only
// spends the energy of a restart.

/// The distance result of a race (any map type ends with it).
struct EndlessResult : RaceEarnings
{
    int reason = 0; ///< title: 0 out of fuel, 1 and 3 game over, 2 flap dropped; -1 the finish
    int distance = 0; ///< metres driven
    int reserved = 0; ///< not shown
};

/// A challenge race: stars reached and the race time.
struct ChallengeResult
{
    std::string mapKey;
    int stars = 0; ///< 0 to 3
    int coins = 0;
    int gems = 0;
    int exp = 0;
    float time = 0.0f; ///< s
};

/// An event race: the score instead of stars.
struct ChallengeEventResult : RaceEarnings
{
    int score = 0;
    bool newRecord = false;
    float time = 0.0f; ///< s
};

/// A head-to-head race: the points won (positive) or lost (zero or negative).
struct PVPEventResult : RaceEarnings
{
    int state = 0;
    int score = 0;
    /// No rival's run was raced and nothing was at stake (a locked map's first race): the
    /// race is neither won nor lost.
    bool practice = false;
    int luckyScore = 0; ///< shown only when there are any
    float time = 0.0f; ///< s
    int reserved = 0;
};

/// What the endless and challenge pieces hand on to the level-up piece.
struct LevelUpInfo
{
    bool levelUp = false; ///< the race raised the player level
    int newLevel = 0;     ///< the player level after the race
    bool mapUnlocked = false;
    bool carUnlocked = false;
};

/// What the result pieces need of the race scene. The race scene (GameNode) implements it;
/// the pieces call it from their continue buttons, while the race is still the running
/// scene.
class ResultRace
{
public:
    virtual ~ResultRace() = default;
    /// A new race scene on `mapKey` with the saved cars `carIds` (RaceGameNode::scene), started
    /// for `paidEnergy`.
    virtual eng::Scene* newRaceScene(const std::string& mapKey, const std::vector<int>& carIds,
                                     int paidEnergy) = 0;
};

/// Where a continue button leads.
struct ResultDestination
{
    enum class Kind
    {
        Restart,     ///< a new race on the same map and cars if the energy pays for it, else the map choice
                     ///< (false)
        FreeRestart, ///< a new race on the same map and cars, no energy taken
        MapChoice,   ///< the map choice with `mapChoiceFlag`
        StartMenu,   ///< the start menu with (menuFlag, menuTab, menuMapKey, menuFlag2)
    };

    Kind kind = Kind::MapChoice;
    bool mapChoiceFlag = false;
    bool menuFlag = false;
    int menuTab = 0;
    std::string menuMapKey;
    bool menuFlag2 = false;

    static ResultDestination restart() { return of(Kind::Restart); }
    static ResultDestination freeRestart() { return of(Kind::FreeRestart); }
    static ResultDestination mapChoice(bool flag)
    {
        ResultDestination destination = of(Kind::MapChoice);
        destination.mapChoiceFlag = flag;
        return destination;
    }
    static ResultDestination startMenu(bool flag, int tab, const std::string& mapKey, bool flag2)
    {
        ResultDestination destination = of(Kind::StartMenu);
        destination.menuFlag = flag;
        destination.menuTab = tab;
        destination.menuMapKey = mapKey;
        destination.menuFlag2 = flag2;
        return destination;
    }
    static ResultDestination of(Kind kind)
    {
        ResultDestination destination;
        destination.kind = kind;
        return destination;
    }
    bool operator==(const ResultDestination&) const = default;
};

/// The part every result piece shares: the race it came from and where its continue button
/// leads.
class ResultNode : public eng::Node
{
public:
    /// Game-over states: none (the race ended by itself) and restart; any other value is a
    /// leave from the pause screen.
    static constexpr int kNoGameOverState = -1;
    static constexpr int kRestartState = 2;
    /// Z-order of the level-up piece in the result piece's parent.
    static constexpr int kLevelUpZOrder = 100;

    /// The race the piece came from: its game-over state, map and saved car ids.
    void setGameOverState(int state, const std::string& mapKey, const std::vector<int>& carIds);
    /// The race scene a restart asks for a new race (not retained: the race scene is the
    /// piece's parent or its scene).
    void setResultRace(ResultRace* race) { m_pResultRace = race; }
    int getGameOverState() const { return m_gameOverState; }
    const std::string& getMapKey() const { return m_mapKey; }
    const std::vector<int>& getCarIds() const { return m_carIds; }
    ResultRace* getResultRace() const { return m_pResultRace; }

    /// Level-up data (endless and challenge pieces): a set level-up makes their continue
    /// button show the level-up piece first.
    void setLevelUpInfo(const LevelUpInfo& info) { m_levelUp = info; }
    const LevelUpInfo& getLevelUpInfo() const { return m_levelUp; }

    /// Where the continue button leads from this piece's state (level-up aside).
    virtual ResultDestination continueDestination() const = 0;
    /// Goes there: replaces the running scene. A restart takes the map's energy cost when
    /// the energy covers it (else the map choice); without a race scene to ask, a restart
    /// goes to the map choice too (logged).
    void follow(const ResultDestination& destination);

    /// "%02d:%04.1f": whole minutes, then the seconds left (75.3 s gives "01:15.3").
    static std::string raceTimeText(float seconds);
    /// Places a piece at the centre of the visible area.
    static void placeAtVisibleCentre(eng::Node* piece);
    /// Reads an effect scene file into `container` at its origin; false (logged) when it
    /// cannot be read or there is no container.
    static bool loadEffect(const std::string& sceneFile, eng::Node* container);

protected:
    void setMapKey(const std::string& mapKey) { m_mapKey = mapKey; }
    /// Continue with the level-up rule: when the race raised the level, the level-up piece
    /// replaces this one (taking over the race); otherwise the button sound and `follow`.
    void continueWithLevelUp();
    /// The button sound, then `follow(continueDestination())`.
    void continueToDestination();

private:
    int m_gameOverState = kNoGameOverState;
    std::string m_mapKey;
    std::vector<int> m_carIds;
    ResultRace* m_pResultRace = nullptr;
    LevelUpInfo m_levelUp;
};

/// The distance result, "result2.ccbi".
class EndlessResultNode : public ResultNode,
                          public eng::BoundSelectors<EndlessResultNode>,
                          public eng::BoundMembers<EndlessResultNode>
{
public:
    static constexpr const char* kSceneFile = "result2.ccbi";
    /// The map choice opens on its endless side beyond this distance (m).
    static constexpr int kFarDistance = 1000;

    static EndlessResultNode* create();
    /// The piece read from its file and filled from `result`; null when the file cannot be
    /// read.
    static EndlessResultNode* node(const EndlessResult& result);
    static const eng::SelectorTable<EndlessResultNode>& sceneSelectors();
    static const eng::MemberTable<EndlessResultNode>& sceneMembers();

    /// Fills the labels from the record and the map's saved best distance, then localises.
    void initByResult(const EndlessResult& result);
    const EndlessResult& getResult() const { return m_result; }
    /// The title of a reason ("GAME OVER!" for reasons beyond the table, "FINISH" for -1).
    static const char* titleForReason(int reason);

    void onContinueBtnClicked(eng::Ref* sender);
    ResultDestination continueDestination() const override;

    // Bound from the layout.
    eng::RefPtr<eng::Label> m_pDistanceLabel;
    eng::RefPtr<eng::Label> m_pBestdistanceLabel;
    eng::RefPtr<eng::Label> m_pPluscoinsLabel;
    eng::RefPtr<eng::Label> m_pPlusexpLabel;
    eng::RefPtr<eng::Label> m_pPlusgemLabel;
    eng::RefPtr<eng::Label> m_pTitle;

private:
    EndlessResult m_result;
};
ENG_NODE_LOADER(EndlessResultNode);

/// The challenge result (stars) and the event result (score), "result_win_lose.ccbi".
/// Its win timeline calls "onWinCallback1" to "onWinCallback4", which burst the win effect
/// and one trophy effect per star reached.
class ChallengeResultNode : public ResultNode,
                            public eng::BoundSelectors<ChallengeResultNode>,
                            public eng::BoundMembers<ChallengeResultNode>,
                            public eng::NodeLoadedListener
{
public:
    static constexpr const char* kSceneFile = "result_win_lose.ccbi";
    static constexpr const char* kWinEffectFile = "effect/win_effect.ccbi";
    static constexpr const char* kTrophyEffectFile = "effect/trophy_effect.ccbi";

    static ChallengeResultNode* create();
    static ChallengeResultNode* node(const ChallengeResult& result);
    static ChallengeResultNode* node(const ChallengeEventResult& result);
    static const eng::SelectorTable<ChallengeResultNode>& sceneSelectors();
    static const eng::MemberTable<ChallengeResultNode>& sceneMembers();

    /// Hides the save-item button (no rule shows it).
    void onNodeLoaded(eng::Node* node, eng::NodeLoader* loader) override;

    void initByResult(const ChallengeResult& result);
    void initByResult(const ChallengeEventResult& result);
    bool isEventResult() const { return m_isEvent; }
    int getStars() const { return m_stars; }
    int getScore() const { return m_score; }

    void onContinueBtnClicked(eng::Ref* sender);
    ResultDestination continueDestination() const override;

    /// Win timeline: the win effect (a star or a positive event score), then the trophy
    /// effects of stars 1, 2 and 3.
    void onWinCallback1();
    void onWinCallback2();
    void onWinCallback3();
    void onWinCallback4();

    // Bound from the layout.
    eng::RefPtr<eng::Node> m_pWinNode1;
    eng::RefPtr<eng::Node> m_pWinNode2;
    eng::RefPtr<eng::Node> m_pLoseNode1;
    eng::RefPtr<eng::Node> m_pLoseNode2;
    eng::RefPtr<eng::Node> m_pRatingContainer;
    eng::RefPtr<eng::Label> m_pTimeLabel;
    eng::RefPtr<eng::Label> m_pPluscoinsLabel;
    eng::RefPtr<eng::Label> m_pPlusexpLabel;
    eng::RefPtr<eng::Label> m_pPlusgemLabel;
    eng::RefPtr<eng::Node> m_pBornPosNode1;
    eng::RefPtr<eng::Node> m_pBornPosNode2;
    eng::RefPtr<eng::Node> m_pBornPosNode3;
    eng::RefPtr<eng::Node> m_pBornPosNode4;
    eng::RefPtr<eng::Node> m_pEventInfoNode;
    eng::RefPtr<eng::Node> m_pNewRecordNode;
    eng::RefPtr<eng::Label> m_pScoreLabel;
    eng::RefPtr<eng::Node> m_pTrophyBGNode;
    eng::RefPtr<eng::Node> m_pSaveItemButton;

private:
    /// Removes the win or the lose nodes and shows the others.
    void showWin(bool win);
    void fillEarnings(float time, int coins, int exp, int gems);
    /// The trophy effect of star `star` (1 to 3) at its position, when it was reached.
    void burstTrophy(int star, eng::Node* position);

    bool m_isEvent = false;
    int m_stars = 0;
    int m_score = 0;
    int m_coins = 0;
    int m_gems = 0;
    int m_exp = 0;
    float m_time = 0.0f;
};
ENG_NODE_LOADER(ChallengeResultNode);

/// The head-to-head result, "result_PVP_win_lose.ccbi".
class PVPEventResultNode : public ResultNode,
                           public eng::BoundSelectors<PVPEventResultNode>,
                           public eng::BoundMembers<PVPEventResultNode>
{
public:
    static constexpr const char* kSceneFile = "result_PVP_win_lose.ccbi";
    /// The page the head-to-head window opens on after a race: its overview, with the points
    /// and the next match.
    static constexpr int kHeadToHeadTab = 0;

    static PVPEventResultNode* create();
    static PVPEventResultNode* node(const PVPEventResult& result);
    static const eng::SelectorTable<PVPEventResultNode>& sceneSelectors();
    static const eng::MemberTable<PVPEventResultNode>& sceneMembers();

    void initByResult(const PVPEventResult& result);
    const PVPEventResult& getResult() const { return m_result; }

    void onContinueBtnClicked(eng::Ref* sender);
    ResultDestination continueDestination() const override;

    // Bound from the layout.
    eng::RefPtr<eng::Node> m_pWinNode1;
    eng::RefPtr<eng::Node> m_pWinNode2;
    eng::RefPtr<eng::Node> m_pLoseNode1;
    eng::RefPtr<eng::Node> m_pLoseNode2;
    /// The banner of a practice race, in place of the win or lose nodes.
    eng::RefPtr<eng::Node> m_pPracticeNode;
    /// The lucky score's caption and value, hidden when there is none; the points' caption
    /// and value then take the middle of the board.
    eng::RefPtr<eng::Node> m_pLuckyScoreNode;
    eng::RefPtr<eng::Node> m_pPointsNode;
    eng::RefPtr<eng::Label> m_pLuckyScoreLabel;
    eng::RefPtr<eng::Label> m_pAddScoreLabel;
    eng::RefPtr<eng::Label> m_pTimeLabel;
    eng::RefPtr<eng::Label> m_pPluscoinsLabel;
    eng::RefPtr<eng::Label> m_pPlusexpLabel;
    eng::RefPtr<eng::Label> m_pPlusgemLabel;

private:
    PVPEventResult m_result;
};
ENG_NODE_LOADER(PVPEventResultNode);

/// The level-up piece, "level_up.ccbi"; its timeline calls "onCallback1" for the burst.
class LevelUpNode : public ResultNode,
                    public eng::BoundSelectors<LevelUpNode>,
                    public eng::BoundMembers<LevelUpNode>
{
public:
    static constexpr const char* kSceneFile = "level_up.ccbi";
    static constexpr const char* kEffectFile = "effect/level_up_effect1.ccbi";

    static LevelUpNode* create();
    /// The piece showing the new level and what it unlocked, localised.
    static LevelUpNode* node(int newLevel, bool mapUnlocked, bool carUnlocked);
    static const eng::SelectorTable<LevelUpNode>& sceneSelectors();
    static const eng::MemberTable<LevelUpNode>& sceneMembers();

    int getNewLevel() const { return m_newLevel; }

    void onContinueBtnClicked(eng::Ref* sender);
    /// A restart starts the race at once (its energy was paid before); else the map choice.
    ResultDestination continueDestination() const override;
    void onCallback1();

    // Bound from the layout.
    eng::RefPtr<eng::Label> m_pLevelLabel;
    eng::RefPtr<eng::Node> m_pMapUnlockedNode;
    eng::RefPtr<eng::Node> m_pCarUnlockedNode;
    eng::RefPtr<eng::Node> m_pEffectContainer;

private:
    void fill(int newLevel, bool mapUnlocked, bool carUnlocked);

    int m_newLevel = 0;
};
ENG_NODE_LOADER(LevelUpNode);

/// The "new record" banner the race shows once its best distance is passed,
/// "new_record.ccbi" (it plays its own timeline and binds nothing).
class NewRecordNode : public eng::Node
{
public:
    static constexpr const char* kSceneFile = "new_record.ccbi";

    static NewRecordNode* create();
    static NewRecordNode* node();
};
ENG_NODE_LOADER(NewRecordNode);
