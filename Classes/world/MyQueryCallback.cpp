/*
 * Filters the query's candidate fixtures: true continues the search, false ends it.
 */
#include "world/MyQueryCallback.h"

bool MyQueryCallback::ReportFixture(b2Fixture* fixture)
{
    if (fixture->GetBody()->GetType() != b2_dynamicBody)
        return true;
    if (!fixture->TestPoint(m_point))
        return true;
    m_fixture = fixture;
    return false;
}
