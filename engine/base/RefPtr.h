#pragma once

#include <utility>

namespace eng
{

/// A member that holds one reference to a Ref-counted object.
template <class T>
class RefPtr
{
public:
    RefPtr() = default;
    RefPtr(T* object) : m_object(object) { retainObject(); }
    RefPtr(const RefPtr& other) : m_object(other.m_object) { retainObject(); }
    RefPtr(RefPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ~RefPtr() { releaseObject(); }

    RefPtr& operator=(T* object)
    {
        reset(object);
        return *this;
    }
    RefPtr& operator=(const RefPtr& other)
    {
        reset(other.m_object);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        if (this != &other)
        {
            releaseObject();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }

    /// Holds `object` instead; the old one is released after the new one is retained, so
    /// resetting to the same object is safe.
    void reset(T* object = nullptr)
    {
        if (object)
        {
            object->retain();
        }
        releaseObject();
        m_object = object;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    operator T*() const { return m_object; }

private:
    void retainObject()
    {
        if (m_object)
        {
            m_object->retain();
        }
    }
    void releaseObject()
    {
        if (m_object)
        {
            m_object->release();
        }
    }

    T* m_object = nullptr;
};

} // namespace eng
