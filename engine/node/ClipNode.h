#pragma once

#include "node/Node.h"

namespace eng
{

/// Shows its children only inside a rectangle of its own space (by default its content
/// rectangle). Under rotation the clip is the rectangle's bounding box in the world.
class ClipNode : public Node
{
public:
    /// Clips to (0, 0, content size).
    static ClipNode* create();
    /// Clips to `clipRect`, in this node's space.
    static ClipNode* create(const Rect& clipRect);

    bool init() override;

    void setClipRect(const Rect& clipRect);
    /// Goes back to clipping to the content rectangle.
    void useContentRect();
    /// The rectangle in force, in this node's space.
    Rect getClipRect() const;

    void setClippingEnabled(bool enabled) { m_clippingEnabled = enabled; }
    bool isClippingEnabled() const { return m_clippingEnabled; }

    void visit(Renderer& renderer, const AffineTransform& parentTransform) override;

private:
    Rect m_clipRect;
    bool m_hasClipRect = false;
    bool m_clippingEnabled = true;
};

} // namespace eng
