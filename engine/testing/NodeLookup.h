#pragma once

#include "base/Geometry.h"

#include <string>
#include <vector>

namespace eng
{

class Node;

/// The node's class for people: the custom class its scene entry names, else its C++ class
/// without namespaces ("Sprite", "StartMenuLayer").
std::string nodeClassName(const Node& node);

/// The centre of the node's rectangle in world (design) coordinates; its position when it
/// has no size.
Vec2 nodeWorldCentre(const Node& node);

/// The nodes of the running scene a script may mean by `name`: those whose bound member
/// name, class (`nodeClassName`), node name or, for a menu item, selector name is `name`,
/// and that are visible: the node and every ancestor shown, its centre on the screen and
/// inside every clipping ancestor's rectangle.
///
/// Order, topmost window first: each node belongs to its window, the nearest ancestor (or
/// itself) that is a layer answering the back key (keypad enabled), as screens and windows
/// do; nodes under none belong to the scene. Windows drawn later (on top) come first; within
/// a window, nodes go left to right by centre, then top to bottom.
std::vector<Node*> findVisibleNodes(const std::string& name);

} // namespace eng
