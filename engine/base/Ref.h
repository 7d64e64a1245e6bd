#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng
{

/// Intrusive reference count. Objects start with one reference owned by their creator;
/// `autorelease` hands that reference to the current release pool, which drops it at the
/// end of the frame unless someone retained the object meanwhile.
class Ref
{
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    /// Drops one reference; deletes the object when none is left.
    void release();
    /// Puts the creator's reference into the current release pool; returns this.
    Ref* autorelease();

    uint32_t getReferenceCount() const { return m_referenceCount; }

private:
    uint32_t m_referenceCount = 1;
};

/// Holds references handed over by `autorelease` until `drain`. The director drains the
/// pool once per frame, after drawing.
class ReleasePool
{
public:
    static ReleasePool* getInstance();

    void add(Ref* object);
    /// Releases every object added since the last drain. Objects autoreleased while
    /// draining land in the next round.
    void drain();
    bool contains(const Ref* object) const;
    size_t size() const { return m_objects.size(); }

private:
    static ReleasePool* m_instance;
    std::vector<Ref*> m_objects;
};

/// Allocates a T, runs its `init(args...)` and autoreleases it; returns null when init fails.
/// This is the body of every `create` factory.
template <class T, class... Args>
T* createAutoreleased(Args&&... args)
{
    T* object = new T();
    if (!object->init(static_cast<Args&&>(args)...))
    {
        delete object;
        return nullptr;
    }
    object->autorelease();
    return object;
}

} // namespace eng
