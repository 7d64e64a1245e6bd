#pragma once

#include "base/Ref.h"
#include "base/RefPtr.h"

#include <map>
#include <string>
#include <vector>

namespace eng
{

class Node;
class SceneReader;

/// Makes the node of one scene-file entry for a class name. The reader then applies the
/// entry's properties by the entry's type (a "sprite" entry gets its picture when the made
/// node is an eng::Sprite or derives from one), binds it and adds its children.
class NodeLoader : public Ref
{
public:
    /// A new node (autoreleased) for an entry under `parent` (null for a file's root).
    virtual Node* createNode(Node* parent, SceneReader* reader) = 0;
};

/// The loader of a class with a static `create()`.
template <class T>
class NodeLoaderFor : public NodeLoader
{
public:
    Node* createNode(Node* parent, SceneReader* reader) override
    {
        (void)parent, (void)reader;
        return T::create();
    }
};

/// Loaders by class name. A new default library knows the engine's node types under their
/// scene-file type names ("node", "layer", "colorLayer", "sprite", "label", "menu",
/// "menuItemImage", "progressBar", "particles", "editBox"); game classes are added by name.
/// An entry whose class has no loader is made by the loader of its type (and logged).
class NodeLoaderLibrary : public Ref
{
public:
    /// An empty library (autoreleased).
    static NodeLoaderLibrary* library();
    /// A library with the engine's types registered (autoreleased).
    static NodeLoaderLibrary* newDefaultNodeLoaderLibrary();

    /// Registers (or replaces) the loader of `className`; the library keeps a reference.
    void registerNodeLoader(const std::string& className, NodeLoader* loader);
    void unregisterNodeLoader(const std::string& className);
    /// The loader of `className`, or null.
    NodeLoader* getNodeLoader(const std::string& className) const;
    void registerDefaultNodeLoaders();
    std::vector<std::string> getClassNames() const;

private:
    std::map<std::string, RefPtr<NodeLoader>> m_loaders;
};

} // namespace eng

/// Declares `Class##Loader`, the loader of `Class`: `Class##Loader::loader()` makes one
/// (autoreleased) and its node-creation hook returns `Class::create()`. Write it after the
/// class, followed by a semicolon:  ENG_NODE_LOADER(StartMenuLayer);
#define ENG_NODE_LOADER(Class)                                                                              \
    class Class##Loader : public eng::NodeLoaderFor<Class>                                                  \
    {                                                                                                       \
    public:                                                                                                 \
        static Class##Loader* loader()                                                                      \
        {                                                                                                   \
            Class##Loader* made = new Class##Loader();                                                      \
            made->autorelease();                                                                            \
            return made;                                                                                    \
        }                                                                                                   \
    }
