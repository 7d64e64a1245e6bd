#pragma once

#include <string>
#include <string_view>
#include <vector>

class BodyNode;

/// Makes level objects from the type names of the level file. Names are compared exactly
/// (case matters); an unknown name, and "herocar" (the race scene builds cars itself), give
/// null. Stones, checkpoints and bonus markers are made by their owners, not here.
class BodyNodeFactory
{
public:
    /// Makes one new, auto-released, not yet initialised object.
    using Maker = BodyNode* (*)();

    struct Entry
    {
        std::string_view typeName;
        Maker make;
    };

    /// A new auto-released object of the named type (not yet initialised), or null.
    static BodyNode* createObjFromString(const std::string& typeName);

    /// Every registered type name with its maker. The table lives with the level's object
    /// units (level/LevelObjectTypes.cpp), so this framework names none of them.
    static const std::vector<Entry>& entries();
    /// Level type names the race handles without the factory: "herocar" (the race builds
    /// the cars) and "stone" (a circle whose centre the terrain gets; no object of its own).
    static const std::vector<std::string_view>& markerNames();
    /// Every type name a level file may give: the registered ones, then the markers.
    static std::vector<std::string> levelTypeNames();
};

/// A new T built from `args`, auto-released; `initWithBody` comes later.
template <class T, class... Args>
T* makeBodyNode(Args&&... args)
{
    T* node = new T(static_cast<Args&&>(args)...);
    node->autorelease();
    return node;
}
