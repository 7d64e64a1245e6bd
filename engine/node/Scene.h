#pragma once

#include "node/Node.h"

namespace eng
{

/// The root of what the director shows; it covers the whole design area.
class Scene : public Node
{
public:
    static Scene* create();
    bool init() override;
};

} // namespace eng
