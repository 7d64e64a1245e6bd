/*
 * Keeps a table from class names to loader objects that create scene nodes. The engine's own types
 * come from a static list of factory functions, each wrapped in a loader and registered by the
 * same route as game classes. Creating a node is then a lookup by name followed by a call to the
 * loader's createNode. The table holds a reference to its loaders, so callers may release theirs
 * after registering.
 */
#include "scenefile/NodeLoader.h"

#include "node/EditBox.h"
#include "node/Label.h"
#include "node/Layer.h"
#include "node/LayerColor.h"
#include "node/Menu.h"
#include "node/MenuItem.h"
#include "node/Node.h"
#include "node/ParticleEmitter.h"
#include "node/ProgressTimer.h"
#include "node/Sprite.h"

#include <functional>
#include <utility>

namespace eng
{

namespace
{

/// The loader of an engine type: a factory function.
class EngineTypeLoader : public NodeLoader
{
public:
    explicit EngineTypeLoader(std::function<Node*()> factory) : m_factory(std::move(factory)) {}
    Node* createNode(Node* parent, SceneReader* reader) override
    {
        (void)parent, (void)reader;
        return m_factory();
    }

private:
    std::function<Node*()> m_factory;
};

// Pairs a scene-file type name with its factory. The name is a bare pointer, which is fine for
// string literals because they last as long as the program.
struct DefaultLoader
{
    const char* typeName;
    std::function<Node*()> factory;
};

const std::vector<DefaultLoader>& defaultLoaders()
{
    // Built on the first call and shared by all libraries after that. Types that need arguments
    // get starting values here: an opaque white colour layer, an empty label of size 12, an edit
    // box of 200 by 40.
    static const std::vector<DefaultLoader> loaders = {
        {"node", [] { return Node::create(); }},
        {"layer", [] { return Layer::create(); }},
        {"colorLayer", [] { return LayerColor::create(Color4B{255, 255, 255, 255}); }},
        {"sprite", [] { return Sprite::create(); }},
        {"label", [] { return Label::create("", "", 12.0f); }},
        {"menu", [] { return Menu::create(); }},
        {"menuItemImage", [] { return createAutoreleased<MenuItemImage>(); }},
        {"progressBar", [] { return createAutoreleased<ProgressTimer>(); }},
        {"particles", [] { return createAutoreleased<ParticleEmitter>(); }},
        {"editBox", [] { return EditBox::create(Size(200.0f, 40.0f)); }},
    };
    return loaders;
}

} // namespace

NodeLoaderLibrary* NodeLoaderLibrary::library()
{
    NodeLoaderLibrary* made = new NodeLoaderLibrary();
    made->autorelease();
    return made;
}

NodeLoaderLibrary* NodeLoaderLibrary::newDefaultNodeLoaderLibrary()
{
    // Starts from an empty library, so the defaults cannot overwrite anything. Called on a library
    // already in use, registerDefaultNodeLoaders replaces loaders under the same names, such as a
    // game's own "sprite".
    NodeLoaderLibrary* made = library();
    made->registerDefaultNodeLoaders();
    return made;
}

void NodeLoaderLibrary::registerDefaultNodeLoaders()
{
    for (const DefaultLoader& entry : defaultLoaders())
    {
        NodeLoader* loader = new EngineTypeLoader(entry.factory);
        registerNodeLoader(entry.typeName, loader);
        // Drops the reference that came with new. The table took its own while registering, so it
        // is now the sole owner and the loader goes away when it is replaced or unregistered.
        loader->release();
    }
}

void NodeLoaderLibrary::registerNodeLoader(const std::string& className, NodeLoader* loader)
{
    // Null means removal, so the table never stores an empty entry and a null from getNodeLoader
    // can only mean that the name is unknown.
    if (!loader)
    {
        unregisterNodeLoader(className);
        return;
    }
    m_loaders[className] = loader;
}

void NodeLoaderLibrary::unregisterNodeLoader(const std::string& className)
{
    // Erasing a name that was never registered does nothing.
    m_loaders.erase(className);
}

NodeLoader* NodeLoaderLibrary::getNodeLoader(const std::string& className) const
{
    const auto it = m_loaders.find(className);
    // The pointer is borrowed: no reference is added for the caller, who must retain the loader to
    // use it after it may have been replaced or unregistered.
    return it == m_loaders.end() ? nullptr : it->second.get();
}

std::vector<std::string> NodeLoaderLibrary::getClassNames() const
{
    std::vector<std::string> names;
    // The map is ordered, so the names come out sorted by character code, for example
    // "colorLayer", "editBox", "label", whatever the order of registration.
    for (const auto& entry : m_loaders)
    {
        names.push_back(entry.first);
    }
    return names;
}

} // namespace eng
