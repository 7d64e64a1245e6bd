#pragma once

#include "level/GameNodeParamLoader.h"
#include "level/TreeChainNode.h"

/// A breakable tree standing on the ground (level type "tree"): a heavy base welded to a
/// root below the ground's line and tapering segments welded one on the other up to the
/// line's higher end. Only the base meets the car; the car's push makes the welds carry
/// force, and a weld over its threshold breaks: what stands above it falls, passing through
/// the car, lands and sinks away (the race ages it, ReleasedTreeBodies). The tree starts
/// inactive; the race switches it on as the car approaches.
class TreeNode : public TreeChainNode
{
public:
    /// Falling pieces: still on the ground, passing through the car...
    static constexpr uint16 kReleasedCategory = 16;
    static constexpr uint16 kReleasedMask = 1;
    static constexpr int16 kReleasedGroup = -3;
    /// ...then meeting only other fallen pieces.
    static constexpr uint16 kSinkingMask = 16;
    static constexpr int16 kSinkingGroup = -1;

    ~TreeNode() override;

    /// The base, the upper segments and their welds along the level body's line (the lower
    /// end is the root), their pictures, then inactive and on the race's watch list. False
    /// (logged, nothing built) without a body, a tree race or a line of some length.
    bool initWithBody(b2Body* body, GameNode* game) override;
    int getBodyNodeType() const override { return kBodyNodeTree; }
    /// Switches every segment (not the root) on or off.
    void setActive(bool active) override;
    bool getActiveFlag() const override { return m_bActive; }

    /// The picture of `body` fades to `opacity`; `remove` takes it away on the next update.
    /// Logged for a body without a picture.
    void setTreeBodyLife(b2Body* body, float opacity, bool remove);
    /// Forgets the segment of `body` and takes its picture away.
    void removeLeafNode(b2Body* body);

    /// The parameter set, with what cannot be simulated mended (logged).
    static TreeParam mendParam(TreeParam param);
    /// The number of upper segments above the base for a line of `length` metres.
    static int upperSegmentCount(float length);
    /// The picture of a segment of `level` in a tree of `count` segments.
    static const char* pictureFor(int level, int count);

private:
    void releaseFromLevel(int level) override;

    TreeParam m_param;
    bool m_bActive = true;
};
