/*
 * Loads a car picture from a scene file and keeps its parts findable by name. `node` registers the
 * loader for the root class and reads the file; bindings to the root then fill the part map
 * through `onAssignCCBMemberVariable`, and the animation manager is kept for the idle timeline.
 * Later calls such as `getPart`, `playAutoAnimation` and `setLock` work on that loaded tree.
 */
#include "vehicle/CarCCBNode.h"

#include "base/Log.h"
#include "data/GameUtil.h"
#include "scenefile/SceneReader.h"

CarCCBNode* CarCCBNode::create()
{
    return eng::createAutoreleased<CarCCBNode>();
}

CarCCBNode* CarCCBNode::node(const std::string& sceneFile)
{
    eng::NodeLoaderLibrary* library = eng::NodeLoaderLibrary::newDefaultNodeLoaderLibrary();
    library->registerNodeLoader("CarCCBNode", CarCCBNodeLoader::loader());
    eng::SceneReader* reader = eng::SceneReader::create(library);
    eng::Node* root = reader->readNodeGraphFromFile(sceneFile);
    auto* car = dynamic_cast<CarCCBNode*>(root);
    if (!car)
    {
        // A null root has no class to report, so it goes straight to the null return without a log
        // line here.
        if (root)
        {
            eng::log("CarCCBNode: the root of %s is not of class CarCCBNode", sceneFile.c_str());
        }
        return nullptr;
    }
    // The reader hands the manager over while loading; keep the reader's in any case.
    if (!car->m_animationManager)
    {
        car->m_animationManager = reader->getAnimationManager();
    }
    return car;
}

void CarCCBNode::playAutoAnimation()
{
    if (m_animationManager && !m_animationManager->getAutoPlayTimelineName().empty())
    {
        m_animationManager->runAutoPlayTimeline();
    }
}

void CarCCBNode::setLock(bool locked)
{
    GameUtil::setColor(this, locked ? eng::Color3B::black() : eng::Color3B::white());
}

eng::Node* CarCCBNode::getPart(const std::string& name) const
{
    const auto found = m_parts.find(name);
    return found == m_parts.end() ? nullptr : found->second.get();
}

bool CarCCBNode::onAssignCCBMemberVariable(eng::Ref* target, const std::string& memberName, eng::Node* node)
{
    if (target == this && node)
    {
        m_parts.emplace(memberName, node);
    }
    // The answer is true even for a binding to another target or a null node, which is accepted
    // without being stored.
    return true;
}

bool CarCCBNode::onAssignCCBCustomProperty(eng::Ref* target, const std::string& propertyName,
                                           const eng::SceneValue& value)
{
    (void)target, (void)propertyName, (void)value;
    return true;
}

void CarCCBNode::setAnimationManager(eng::SceneAnimationManager* manager)
{
    m_animationManager = manager;
}
