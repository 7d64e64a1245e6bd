#pragma once

#include "scenefile/SceneValue.h"

#include <functional>
#include <string>
#include <vector>

namespace eng
{

class Node;
class NodeLoader;
class Ref;
class SceneAnimationManager;

/// What a selector of a scene file calls. Menu items pass themselves as sender; timeline
/// callbacks pass the root node of their file.
using SceneCallback = std::function<void(Ref* sender)>;

/// The three hooks a class made from a scene file can implement, in this order:
/// SelectorResolver, MemberAssigner, NodeLoadedListener. The reader asks the binding's
/// target (the file's root node, or the owner passed to the reader) through dynamic_cast,
/// so a class only derives the hooks it needs. Most screens get the first two from the
/// tables in "scenefile/SceneBindings.h" instead of writing them.

/// Maps selector names of the file to the target's member functions.
class SelectorResolver
{
public:
    virtual ~SelectorResolver() = default;
    /// The handler of a menu item's selector; empty when `target` has none of that name.
    virtual SceneCallback onResolveCCBMenuItemSelector(Ref* target, const std::string& selectorName) = 0;
    /// The handler of a timeline callback keyframe; empty when unknown. By default the
    /// same names as the menu items.
    virtual SceneCallback onResolveCCBCallFuncSelector(Ref* target, const std::string& selectorName)
    {
        return onResolveCCBMenuItemSelector(target, selectorName);
    }
};

/// Receives the named nodes and the custom properties of the file.
class MemberAssigner
{
public:
    virtual ~MemberAssigner() = default;
    /// A node of the file bound under `memberName` to `target`; true when it was taken.
    /// `node` is null when the file names a member on a node that could not be made.
    virtual bool onAssignCCBMemberVariable(Ref* target, const std::string& memberName, Node* node) = 0;
    /// A custom property the file sets on `target` (a node of a custom class, usually the
    /// root); true when it was taken.
    virtual bool onAssignCCBCustomProperty(Ref* target, const std::string& propertyName, const SceneValue& value)
    {
        (void)target, (void)propertyName, (void)value;
        return false;
    }
    /// The member names this assigner expects of a file. The reader logs each one the file
    /// does not bind (the member then stays null). Empty: nothing is checked.
    virtual std::vector<std::string> getExpectedMemberNames() const { return {}; }
};

/// Told once the node's part of the file is complete: every node below it made, every
/// member, selector, custom property and callback bound, the animation manager built.
/// Nodes are told children first, so the file's root hears last (the whole file is loaded).
class NodeLoadedListener
{
public:
    virtual ~NodeLoadedListener() = default;
    virtual void onNodeLoaded(Node* node, NodeLoader* nodeLoader) = 0;
};

/// A file's root that wants to run the file's timelines later ("click", "fly"). The reader
/// hands it its file's animation manager before `onNodeLoaded`. Keeping it in a
/// RefPtr member is safe: the manager holds no reference to its root.
class AnimationManagerHolder
{
public:
    virtual ~AnimationManagerHolder() = default;
    virtual void setAnimationManager(SceneAnimationManager* manager) = 0;
};

} // namespace eng
