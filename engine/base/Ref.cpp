/*
 * Counts references inside the object and defers releases through one shared pool: `autorelease`
 * only queues the pointer, and the count drops at the next drain. Neither takes a lock, so an
 * object and the pool belong to one thread at a time.
 */
#include "base/Ref.h"

#include <algorithm>
#include <cassert>

namespace eng
{

Ref::~Ref() = default;

void Ref::retain()
{
    assert(m_referenceCount > 0);
    ++m_referenceCount;
}

void Ref::release()
{
    assert(m_referenceCount > 0);
    if (--m_referenceCount == 0)
    {
        delete this;
    }
}

Ref* Ref::autorelease()
{
    ReleasePool::getInstance()->add(this);
    return this;
}

ReleasePool* ReleasePool::m_instance = nullptr;

ReleasePool* ReleasePool::getInstance()
{
    if (!m_instance)
    {
        m_instance = new ReleasePool();
    }
    return m_instance;
}

void ReleasePool::add(Ref* object)
{
    m_objects.push_back(object);
}

void ReleasePool::drain()
{
    std::vector<Ref*> objects;
    // Swapping first lets a destructor autorelease more objects without changing the vector being
    // walked.
    objects.swap(m_objects);
    for (Ref* object : objects)
    {
        object->release();
    }
}

bool ReleasePool::contains(const Ref* object) const
{
    return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

} // namespace eng
