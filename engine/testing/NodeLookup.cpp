/*
 * Finds the nodes on screen that a script means by a name. findVisibleNodes walks the running
 * scene from its root, handing down a window number and the area that clipping has left. A
 * matching node whose centre lies in that area becomes a candidate, and the candidates are then
 * sorted into the order scripts count in. The result holds plain pointers into the live tree, so
 * look the nodes up again once a frame has run.
 */
#include "testing/NodeLookup.h"

#include "core/Director.h"
#include "node/ClipNode.h"
#include "node/Layer.h"
#include "node/MenuItem.h"
#include "node/Node.h"
#include "node/Scene.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <typeindex>

namespace eng
{
namespace
{
std::string demangledShortName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns memory from malloc, so it has to be released with std::free and not
    // delete.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    std::string name = status == 0 && text ? text.get() : type.name();
    // Keeps what follows the last "::", so "eng::Sprite" gives "Sprite".
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

bool isNamed(const Node& node, const std::string& name)
{
    if (node.getBindingName() == name || node.getName() == name || nodeClassName(node) == name)
    {
        return true;
    }
    const auto* item = dynamic_cast<const MenuItem*>(&node);
    return item && item->getSelectorName() == name;
}

struct Candidate
{
    Node* node;
    int windowOrder; ///< when its window is drawn (-1: the scene's own)
    Vec2 centre;
};

/// Walks the shown nodes in draw order, keeping each one's window and the area it can show in.
class VisibleWalk
{
public:
    explicit VisibleWalk(const std::string& name) : m_name(name) {}

    void visit(Node& node, int windowOrder, const Rect& area)
    {
        // Returning here leaves out the whole subtree, even children that are marked visible
        // themselves.
        if (!node.isVisible())
        {
            return;
        }
        Rect inner = area;
        if (const auto* clip = dynamic_cast<const ClipNode*>(&node); clip && clip->isClippingEnabled())
        {
            // Narrows the area for the children only; the node itself is tested against the wider
            // one below. Nested clips add up: x 200 to 400 inside x 100 to 300 leaves 200 to 300.
            inner = area.intersection(node.nodeToWorldTransform().applyToRect(clip->getClipRect()));
        }
        const std::vector<Node*> children = node.getChildren();
        size_t i = 0;
        // Children with negative z come before their parent and take their draw numbers first. The
        // loop after consider goes on from the same index, so this relies on the list being in z
        // order.
        for (; i < children.size() && children[i]->getZOrder() < 0; ++i)
        {
            visit(*children[i], windowOrder, inner);
        }
        const int drawn = m_drawCount++;
        if (const auto* layer = dynamic_cast<const Layer*>(&node); layer && layer->isKeypadEnabled())
        {
            windowOrder = drawn;
        }
        consider(node, windowOrder, area);
        for (; i < children.size(); ++i)
        {
            visit(*children[i], windowOrder, inner);
        }
    }

    std::vector<Candidate>& found() { return m_found; }

private:
    void consider(Node& node, int windowOrder, const Rect& area)
    {
        if (!isNamed(node, m_name))
        {
            return;
        }
        const Vec2 centre = nodeWorldCentre(node);
        if (area.containsPoint(centre))
        {
            m_found.push_back({&node, windowOrder, centre});
        }
    }

    // Held by reference: the string must outlive the walk.
    const std::string& m_name;
    std::vector<Candidate> m_found;
    int m_drawCount = 0;
};
} // namespace

std::string nodeClassName(const Node& node)
{
    if (!node.getSceneClassName().empty())
    {
        return node.getSceneClassName();
    }
    // Demangling is slow next to a frame's work; scripts ask about every node while they wait.
    static std::map<std::type_index, std::string> s_names;
    // Through a reference to a polymorphic object typeid gives the runtime class, so each derived
    // class gets its own cache entry.
    const std::type_index type(typeid(node));
    auto it = s_names.find(type);
    if (it == s_names.end())
    {
        it = s_names.emplace(type, demangledShortName(typeid(node))).first;
    }
    return it->second;
}

Vec2 nodeWorldCentre(const Node& node)
{
    const Size& size = node.getContentSize();
    return node.convertToWorldSpace(Vec2(size.width * 0.5f, size.height * 0.5f));
}

std::vector<Node*> findVisibleNodes(const std::string& name)
{
    Director* director = Director::getInstance();
    Scene* scene = director->getRunningScene();
    if (!scene)
    {
        return {};
    }
    VisibleWalk walk(name);
    // Draw numbers start at 0, so -1 puts the scene's own nodes behind those of every window.
    walk.visit(*scene, -1, Rect(director->getVisibleOrigin(), director->getVisibleSize()));
    std::vector<Candidate>& found = walk.found();
    // Whole points: a layout's float noise must not reorder nodes that stand in a row.
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b)
                     {
                         if (a.windowOrder != b.windowOrder)
                         {
                             return a.windowOrder > b.windowOrder;
                         }
                         const float ax = std::round(a.centre.x), bx = std::round(b.centre.x);
                         if (ax != bx)
                         {
                             return ax < bx;
                         }
                         // The larger y comes first: centres (99.6, 50) and (100.4, 80) share x
                         // 100 after rounding, so the second wins. Full ties stay in the order of
                         // the walk, thanks to the stable sort.
                         return std::round(a.centre.y) > std::round(b.centre.y);
                     });
    std::vector<Node*> nodes;
    nodes.reserve(found.size());
    for (const Candidate& candidate : found)
    {
        nodes.push_back(candidate.node);
    }
    return nodes;
}

} // namespace eng
