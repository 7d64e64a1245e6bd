#pragma once

#include "base/Log.h"
#include "base/RefPtr.h"
#include "node/Node.h"
#include "scenefile/SceneHooks.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace eng
{

/// Declarative member and selector binding for classes made from scene files.
///
/// A screen lists its members and selectors once, in its .cpp:
///
///     ENG_SCENE_MEMBERS(StartMenuLayer,
///         {"m_pCoinLabel", &StartMenuLayer::m_pCoinLabel},      // eng::RefPtr<eng::Label>
///         {"m_pShopBuildingNode", &StartMenuLayer::m_pShopBuildingNode})
///     ENG_SCENE_SELECTORS(StartMenuLayer,
///         {"onSettingBtnClicked", &StartMenuLayer::onSettingBtnClicked})  // void (eng::Ref* sender)
///
/// and derives the hooks from the tables, in the hook order, with the two table functions
/// declared public:
///
///     class StartMenuLayer : public BasicLayer,
///                            public eng::BoundSelectors<StartMenuLayer>,
///                            public eng::BoundMembers<StartMenuLayer>,
///                            public eng::NodeLoadedListener
///     {
///     public:
///         static const eng::SelectorTable<StartMenuLayer>& sceneSelectors();
///         static const eng::MemberTable<StartMenuLayer>& sceneMembers();
///     ...
///
/// Members are eng::RefPtr<T> (T a node type): a bound node is held with a reference,
/// a node bound again replaces (and releases) the one held before, and the RefPtr releases
/// it with the object. Members of a base class can be listed as `&Derived::m_pMember`.

/// One declared member: its name in the file and where it goes.
template <class Owner>
class MemberSlot
{
public:
    template <class Base, class T>
        requires std::is_base_of_v<Base, Owner> && std::is_base_of_v<Node, T>
    MemberSlot(const char* name, RefPtr<T> Base::* member)
        : m_name(name), m_assign([member, name](Owner& owner, Node* node) {
              if (!node)
              {
                  log("Assertion failed: member %s receives no node; it stays null", name);
                  return;
              }
              T* typed = dynamic_cast<T*>(node);
              if (!typed)
              {
                  log("Assertion failed: member %s: node \"%s\" is not of the member's type; it stays unbound",
                      name, node->getName().c_str());
                  return;
              }
              (owner.*member).reset(typed);
          }), m_isBound([member](const Owner& owner) { return static_cast<bool>(owner.*member); })
    {
    }

    const char* getName() const { return m_name; }
    void assign(Owner& owner, Node* node) const { m_assign(owner, node); }
    bool isBound(const Owner& owner) const { return m_isBound(owner); }

private:
    const char* m_name;
    std::function<void(Owner&, Node*)> m_assign;
    std::function<bool(const Owner&)> m_isBound;
};

/// The declared members of a class, in declaration order.
template <class Owner>
class MemberTable
{
public:
    MemberTable(std::initializer_list<MemberSlot<Owner>> slots) : m_slots(slots) {}

    /// Binds `node` to the first member declared under `name`, when `target` is `owner`.
    /// True when a member of that name exists (also when the node was null or of the wrong
    /// type: that is logged and the member left as it was).
    bool assign(Owner* owner, Ref* target, const std::string& name, Node* node) const
    {
        if (target != static_cast<Ref*>(owner))
        {
            return false;
        }
        for (const MemberSlot<Owner>& slot : m_slots)
        {
            if (name == slot.getName())
            {
                slot.assign(*owner, node);
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const MemberSlot<Owner>& slot : m_slots)
        {
            result.emplace_back(slot.getName());
        }
        return result;
    }

    const std::vector<MemberSlot<Owner>>& slots() const { return m_slots; }

private:
    std::vector<MemberSlot<Owner>> m_slots;
};

/// One declared selector: a member function taking the sender, or taking nothing.
template <class Owner>
class SelectorSlot
{
public:
    template <class Base>
        requires std::is_base_of_v<Base, Owner>
    SelectorSlot(const char* name, void (Base::*function)(Ref*))
        : m_name(name), m_bind([function](Owner* owner) -> SceneCallback {
              return [owner, function](Ref* sender) { (owner->*function)(sender); };
          })
    {
    }
    template <class Base>
        requires std::is_base_of_v<Base, Owner>
    SelectorSlot(const char* name, void (Base::*function)())
        : m_name(name), m_bind([function](Owner* owner) -> SceneCallback {
              return [owner, function](Ref*) { (owner->*function)(); };
          })
    {
    }

    const char* getName() const { return m_name; }
    SceneCallback bind(Owner* owner) const { return m_bind(owner); }

private:
    const char* m_name;
    std::function<SceneCallback(Owner*)> m_bind;
};

/// The declared selectors of a class (menu items and timeline callbacks alike).
template <class Owner>
class SelectorTable
{
public:
    SelectorTable(std::initializer_list<SelectorSlot<Owner>> slots) : m_slots(slots) {}

    /// The first selector declared under `name`, bound to `owner`; empty when `target`
    /// is not `owner` or no selector has that name.
    SceneCallback resolve(Owner* owner, Ref* target, const std::string& name) const
    {
        if (target != static_cast<Ref*>(owner))
        {
            return {};
        }
        for (const SelectorSlot<Owner>& slot : m_slots)
        {
            if (name == slot.getName())
            {
                return slot.bind(owner);
            }
        }
        return {};
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const SelectorSlot<Owner>& slot : m_slots)
        {
            result.emplace_back(slot.getName());
        }
        return result;
    }

private:
    std::vector<SelectorSlot<Owner>> m_slots;
};

/// The selector hook answered from `Owner::sceneSelectors()`.
template <class Owner>
class BoundSelectors : public SelectorResolver
{
public:
    SceneCallback onResolveCCBMenuItemSelector(Ref* target, const std::string& selectorName) override
    {
        return Owner::sceneSelectors().resolve(static_cast<Owner*>(this), target, selectorName);
    }
};

/// The member hook answered from `Owner::sceneMembers()`. Custom properties are not taken;
/// override `onAssignCCBCustomProperty` to take them.
template <class Owner>
class BoundMembers : public MemberAssigner
{
public:
    bool onAssignCCBMemberVariable(Ref* target, const std::string& memberName, Node* node) override
    {
        return Owner::sceneMembers().assign(static_cast<Owner*>(this), target, memberName, node);
    }
    std::vector<std::string> getExpectedMemberNames() const override { return Owner::sceneMembers().names(); }
};

} // namespace eng

/// Defines `Class::sceneMembers()`: the member table of `Class` from `{"name", &Class::m_p…}` pairs.
#define ENG_SCENE_MEMBERS(Class, ...)                                                                       \
    const eng::MemberTable<Class>& Class::sceneMembers()                                                    \
    {                                                                                                       \
        static const eng::MemberTable<Class> table{__VA_ARGS__};                                            \
        return table;                                                                                       \
    }

/// Defines `Class::sceneSelectors()`: the selector table of `Class` from `{"name", &Class::on…}` pairs.
#define ENG_SCENE_SELECTORS(Class, ...)                                                                     \
    const eng::SelectorTable<Class>& Class::sceneSelectors()                                                \
    {                                                                                                       \
        static const eng::SelectorTable<Class> table{__VA_ARGS__};                                          \
        return table;                                                                                       \
    }
