/*
 * Draws a node and its children between a matching pushClip and popClip, or as a plain node when
 * it is hidden or clipping is off.
 */
#include "node/ClipNode.h"

#include "render/Renderer.h"

namespace eng
{

ClipNode* ClipNode::create()
{
    return createAutoreleased<ClipNode>();
}

ClipNode* ClipNode::create(const Rect& clipRect)
{
    ClipNode* node = create();
    if (node)
    {
        node->setClipRect(clipRect);
    }
    return node;
}

bool ClipNode::init()
{
    return Node::init();
}

void ClipNode::setClipRect(const Rect& clipRect)
{
    m_clipRect = clipRect;
    m_hasClipRect = true;
}

void ClipNode::useContentRect()
{
    m_hasClipRect = false;
}

Rect ClipNode::getClipRect() const
{
    // The content size is read at each call, so the default clip follows later size changes.
    return m_hasClipRect ? m_clipRect : Rect(Vec2(), m_contentSize);
}

void ClipNode::visit(Renderer& renderer, const AffineTransform& parentTransform)
{
    if (!m_visible || !m_clippingEnabled)
    {
        Node::visit(renderer, parentTransform);
        return;
    }
    const AffineTransform world = nodeToParentTransform().concat(parentTransform);
    renderer.pushClip(world.applyToRect(getClipRect()));
    // Gets the parent's transform, not `world`, which already contains this node's own.
    Node::visit(renderer, parentTransform);
    renderer.popClip();
}

} // namespace eng
