#pragma once

#include "base/RefPtr.h"
#include "scene/CarBoothBase.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneBindings.h"

#include <string>

namespace eng
{
class Label;
}

/// The shop's booth of one catalogue car ("shoptable1.ccbi" for a car whose booth style is
/// set, else "shoptable2.ccbi"): what every car booth shows, at the car's catalogue minima,
/// plus its price in its currency and, while the player's level is below the car's shop
/// level, a lock with that level and the car drawn dark. The booths of the cars the shop
/// offers are made once at start-up and kept in the node cache by car key.
///
/// "shoptable3.ccbi" is the car-less board an empty list shows (every car bought): it is
/// only localised.
class ShopBoothNode : public CarBoothBase
{
public:
    static constexpr const char* kSceneFile = "shoptable1.ccbi";
    static constexpr const char* kPlainSceneFile = "shoptable2.ccbi";
    static constexpr const char* kEmptySceneFile = "shoptable3.ccbi";

    static ShopBoothNode* create();
    /// The booth of the catalogue car `config`; null (logged) when its file cannot be read.
    static ShopBoothNode* node(const CarInfo_Config& config);
    /// The board of an empty list (`kEmptySceneFile`), localised; null (logged) when its
    /// file cannot be read.
    static eng::Node* emptyBoard();

    bool init() override;

    /// Locks the booth (lock shown, car dark) when `playerLevel` is below the car's shop
    /// level, else unlocks it; then starts the car's idle animation.
    void showCarByUserLevel(int playerLevel);

    const std::string& getCarKey() const { return m_carKey; }
    bool isLocked() const { return m_locked; }

    bool onAssignCCBMemberVariable(eng::Ref* target, const std::string& memberName, eng::Node* node) override;
    std::vector<std::string> getExpectedMemberNames() const override;
    static const eng::MemberTable<ShopBoothNode>& sceneMembers();

    eng::RefPtr<eng::Label> m_pCarPriceLabel;
    eng::RefPtr<eng::Node> m_pImageCoin;
    eng::RefPtr<eng::Node> m_pImageGem;
    eng::RefPtr<eng::Node> m_pCarLockNode;
    eng::RefPtr<eng::Label> m_pUnlockLevelLabel;

protected:
    void fillExtras(const CarInfo_Config& config) override;

private:
    std::string m_carKey;
    int m_shopLevel = 0;
    bool m_locked = false;
};

ENG_NODE_LOADER(ShopBoothNode);
