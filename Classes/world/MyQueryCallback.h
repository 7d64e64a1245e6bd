#pragma once

#include <box2d/box2d.h>

/// Point pick for an AABB query: keeps the first fixture of a dynamic body whose shape
/// contains the point, and stops the query there. Fixtures of static and kinematic bodies
/// are skipped.
class MyQueryCallback : public b2QueryCallback
{
public:
    /// `point` in metres.
    explicit MyQueryCallback(const b2Vec2& point) : m_point(point) {}

    bool ReportFixture(b2Fixture* fixture) override;

    /// The fixture found, or null.
    b2Fixture* getFixture() const { return m_fixture; }

private:
    b2Vec2 m_point;
    b2Fixture* m_fixture = nullptr;
};
