#pragma once

#include "base/RefPtr.h"
#include "node/Node.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"
#include "scenefile/ScenePiece.h"

#include <memory>

namespace eng
{
class Label;
}

/// A distance board beside the road ("board.ccbi"): the distance on its plank, or, for the
/// finish, the finish sign instead. The node's origin is the foot of its post.
class PlayMileStoneNode : public eng::Node, public eng::BoundMembers<PlayMileStoneNode>
{
public:
    static constexpr const char* kSceneFile = "board.ccbi";

    static PlayMileStoneNode* create();
    /// The board for `metres` ("%dm"); a negative distance makes the finish board. Null
    /// (logged) when the file cannot be read.
    static PlayMileStoneNode* node(int metres);

    static const eng::MemberTable<PlayMileStoneNode>& sceneMembers();

    eng::RefPtr<eng::Label> m_pMarkLabel;
    eng::RefPtr<eng::Node> m_pFinishLabel;

private:
    void showMetres(int metres);
};

ENG_NODE_LOADER(PlayMileStoneNode);

/// A coin on the road with its value on it ("coin.ccbi"); centred on its point.
class CoinSprite : public eng::Node, public eng::BoundMembers<CoinSprite>
{
public:
    static constexpr const char* kSceneFile = "coin.ccbi";

    static CoinSprite* create();
    /// The coin showing `value` ("%d"); null (logged) when the file cannot be read.
    static CoinSprite* node(int value);
    /// The coin's scene file, read once, for making it many times.
    static std::unique_ptr<eng::ScenePiece> newPiece();
    /// The same made from the file read once in `piece` (of `newPiece`).
    static CoinSprite* node(eng::ScenePiece& piece, int value);
    /// Shows `value` ("%d") on the coin.
    void showValue(int value);

    static const eng::MemberTable<CoinSprite>& sceneMembers();

    eng::RefPtr<eng::Label> m_pCountLabel;
};

ENG_NODE_LOADER(CoinSprite);
