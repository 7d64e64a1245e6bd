#pragma once

#include "base/RefPtr.h"
#include "level/BonusNode.h"

#include <cstddef>
#include <optional>
#include <vector>

class PlayMileStoneNode;

/// What a race's distance signs share, so its frames read the sign's scene file only for the
/// first boards and never the save: the boards, each used again once the race has dropped it
/// behind the car, and whether the player is below the top level, read once.
///
/// A board is made when its first sign is, not beforehand: the digits then reach the font's
/// atlas in the order they always did, so every sign is drawn exactly as before.
class CheckPointBoards
{
public:
    CheckPointBoards();
    ~CheckPointBoards();
    CheckPointBoards(const CheckPointBoards&) = delete;
    CheckPointBoards& operator=(const CheckPointBoards&) = delete;

    /// Reads the player's level from the save.
    void prepare();
    /// A kept board off any parent showing `metres`, else a new one (then kept); null
    /// (logged) when the sign's file cannot be read.
    PlayMileStoneNode* take(int metres);
    /// As read by `prepare`; read from the save now when it has not run.
    bool isPlayerBelowMaxLevel();
    size_t getBoardCount() const { return m_boards.size(); }

private:
    std::vector<eng::RefPtr<PlayMileStoneNode>> m_boards;
    std::optional<bool> m_belowMaxLevel;
};

/// A distance sign of an endless map: a tall sensor across the road that pays its value in
/// experience when the car passes it on new ground (at or beyond the player's best distance
/// on the map) and the player is below the top level. Made only by the endless generator,
/// which sets the value (and the race's boards) before binding the body.
class CheckPointNode : public BonusNode
{
public:
    /// Z-order of the milestone sign in the race layer.
    static constexpr int kSignZ = -10;

    /// The sensor set-up (the body turned upright), then the milestone sign showing the
    /// metres from the car's start, handed to the race scene's checkpoint picture list.
    bool initWithBody(b2Body* body, GameNode* game) override;
    /// Taken once; pays experience as above.
    void touchedByHero() override;
    int getBodyNodeType() const override { return kBodyNodeCheckPoint; }

    int getCheckPointValue() const { return m_nCheckPointValue; }
    void setCheckPointValue(int value) { m_nCheckPointValue = value; }
    /// Metres from the car's start, as the sign shows it.
    int getSignDistance() const { return m_nSignDistance; }
    /// The board the sign is taken from and the player's level read with them (they must
    /// outlive the node's set-up); without them the sign reads its file and, when touched,
    /// the save.
    void setBoards(CheckPointBoards* boards) { m_pBoards = boards; }

    /// Whether the player's level, from the saved total experience, is below the top one.
    static bool isPlayerBelowMaxLevel();

private:
    int m_nCheckPointValue = 1;
    int m_nSignDistance = 0;
    float m_fStartX = 0.0f;
    CheckPointBoards* m_pBoards = nullptr;
    std::optional<bool> m_belowMaxLevel;
};
