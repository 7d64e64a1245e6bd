#pragma once

#include "level/GameNodeParamLoader.h"
#include "level/TreeChainNode.h"

/// A hanging rock (level type "ice"): heavy segments hanging from a root above the line's
/// higher end, each held to the one above by a locked hinge. The car knocks into them; a
/// hinge over its threshold breaks and what hangs below it drops through everything. A
/// finger may drag the segments. It is active from the start.
class IcicleNode : public TreeChainNode
{
public:
    ~IcicleNode() override;

    /// The segments and hinges from the line's higher end down, their pictures, and the
    /// rock on the race's watch list. False (logged, nothing built) without a body, a tree
    /// race or a line of some length.
    bool initWithBody(b2Body* body, GameNode* game) override;
    int getBodyNodeType() const override { return kBodyNodeIcicle; }

    /// The parameter set, with negative thresholds mended (logged).
    static IcicleParam mendParam(IcicleParam param);
    /// The number of segments below the first for a line of `length` metres.
    static int lowerSegmentCount(float length);
    /// The picture of a segment of `level` in a rock of `count` segments.
    static const char* pictureFor(int level, int count);

private:
    void releaseFromLevel(int level) override;

    IcicleParam m_param;
};
