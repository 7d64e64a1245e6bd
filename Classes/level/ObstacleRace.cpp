/*
 * Ages the broken-off tree pieces once per physics step and takes an entry out of the list in the
 * same pass in which its body is removed, so the list keeps no pointer to a body it has let go.
 * Each entry holds a counted reference to its tree, which keeps the tree alive for the calls made
 * here.
 */
#include "level/ObstacleRace.h"

#include "level/TreeNode.h"
#include "world/Box2dCompat.h"
#include "world/GameNode.h"

#include <algorithm>

ObstacleRace* ObstacleRace::of(GameNode* game) { return dynamic_cast<ObstacleRace*>(game); }

void ReleasedTreeBodies::add(TreeNode* tree, b2Body* body)
{
    ReleaseTreeBodyInfo info;
    info.tree = tree;
    info.body = body;
    m_entries.push_back(std::move(info));
}

void ReleasedTreeBodies::age(float dt, GameNode& race)
{
    std::erase_if(m_entries, [dt, &race](ReleaseTreeBodyInfo& info) {
        if (!info.dead)
        {
            info.age += dt;
            if (info.age > kCollideTime)
                info.collides = false;
            if (info.age > kLifeTime)
                info.dead = true;
        }
        // The second argument falls from 255 at age 0 through 127.5 at 2 seconds to 0 at 4, which
        // matches kLifeTime; changing one means changing the other.
        info.tree->setTreeBodyLife(info.body, (1.0f - 0.25f * info.age) * 255.0f, info.dead);
        if (info.dead)
        {
            info.tree->removeLeafNode(info.body);
            // Unlinked first: the removal must not tell the tree its own body went.
            Box2dCompat::setBodyNode(info.body, nullptr);
            race.removeB2Body(info.body);
            return true;
        }
        if (!info.collides && !info.filterChanged)
        {
            info.filterChanged = true;
            Box2dCompat::setBodyNode(info.body, nullptr);
            TreeChainNode::modifyFilterGroup(info.body, TreeNode::kSinkingGroup, TreeNode::kReleasedCategory,
                                             TreeNode::kSinkingMask);
        }
        return false;
    });
}

void ReleasedTreeBodies::dropTree(const BodyNode* tree)
{
    std::erase_if(m_entries, [tree](const ReleaseTreeBodyInfo& info) { return info.tree.get() == tree; });
}
