#pragma once

#include "base/RefPtr.h"
#include "node/Node.h"
#include "scenefile/NodeLoader.h"
#include "scenefile/SceneAnimationManager.h"
#include "scenefile/SceneHooks.h"

#include <map>
#include <string>

/// The picture of one car, the root of a car scene file ("car/<key>.ccbi" for the menus,
/// "car/<key>_1.ccbi" for the race and the ghost). Every part that follows a physics body
/// is bound to the root under the name of that body ("carBody", "wheel1", ...), so the race
/// can move each part with its body. The menus play the file's idle timeline and dim the
/// cars the player cannot have yet.
class CarCCBNode : public eng::Node, public eng::MemberAssigner, public eng::AnimationManagerHolder
{
public:
    using PartMap = std::map<std::string, eng::RefPtr<eng::Node>>;

    static CarCCBNode* create();
    /// Reads a car scene file; null (logged) when it cannot be read or its root is not a
    /// CarCCBNode.
    static CarCCBNode* node(const std::string& sceneFile);

    /// Runs the file's auto-play timeline from its start; nothing when it marks none.
    void playAutoAnimation();
    /// The dark look of a car the player cannot have: every node below turns black; false
    /// gives back the normal look (white, the pictures as drawn).
    void setLock(bool locked);

    /// The parts by body name.
    const PartMap& getParts() const { return m_parts; }
    /// The part bound under `name`, or null.
    eng::Node* getPart(const std::string& name) const;
    eng::SceneAnimationManager* getAnimationManager() const { return m_animationManager.get(); }

    /// Keeps (name, node) when bound to this node; a name bound twice keeps its first part.
    bool onAssignCCBMemberVariable(eng::Ref* target, const std::string& memberName, eng::Node* node) override;
    /// Car files carry no properties the code reads; taken and ignored.
    bool onAssignCCBCustomProperty(eng::Ref* target, const std::string& propertyName,
                                   const eng::SceneValue& value) override;
    void setAnimationManager(eng::SceneAnimationManager* manager) override;

private:
    PartMap m_parts;
    eng::RefPtr<eng::SceneAnimationManager> m_animationManager;
};

ENG_NODE_LOADER(CarCCBNode);
