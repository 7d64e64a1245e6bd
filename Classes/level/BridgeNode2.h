#pragma once

#include "level/BridgeNode.h"

/// A bridge with driven rollers ("bridge2"): the plank bridge (always the "default" plank
/// set) with a roller on every plank, turned by a motor at the plank's centre. Its "value"
/// names the roller set.
class BridgeNode2 : public BridgeNode
{
public:
    static constexpr int kRollerZ = -2;
    static constexpr const char* kRollerPicture = "bridge2.png";
    /// A roller radius (metres) outside this range is mended to the default set's.
    static constexpr float kMinRollerRadius = 0.05f;
    static constexpr float kMaxRollerRadius = 0.5f;

    ~BridgeNode2() override;
    void update(float dt) override;
    /// The plank bridge, then the rollers and their motors; all built switched off.
    bool initWithBody(b2Body* body, GameNode* game) override;
    /// "value": the roller set only.
    void setParameters(const BodyNodeParameters& parameters) override;
    void startDisappear(bool removed) override;
    int getBodyNodeType() const override { return kBodyNodeBridge2; }
    /// Planks and rollers on or off.
    void setActive(bool active) override;
    bool getActiveFlag() const override { return m_bActive2; }
    eng::Vec2 getActiveNeedPosition() const override { return m_activePosition; }
    void removeBodyNode() override;
    void beginContact(b2Contact* contact) override { (void)contact; }

    const std::string& getRollerParamName() const { return m_rollerParamName; }
    const std::vector<b2Body*>& getRollers() const { return m_rollers; }
    const Bridge2Param& getRollerParam() const { return m_rollerParam; }

protected:
    void destroyParts() override;

private:
    static Bridge2Param mendedRollerParam(Bridge2Param param);

    std::string m_rollerParamName = GameNodeParamLoader::kDefaultName;
    Bridge2Param m_rollerParam;
    std::vector<b2Body*> m_rollers;
    std::vector<Followed> m_followedRollers;
    bool m_bActive2 = true;
};
