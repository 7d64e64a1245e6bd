#pragma once

namespace eng
{

/// A process-wide service: one instance, made on first use and kept until the process ends
/// or `destroyInstance`.
/// A service derives from `Service<Itself>` (and befriends it when its constructor is
/// private) and is reached as `T::getInstance()`, or `T::m_instance` where "not made yet"
/// must stay possible.
template <class T>
class Service
{
public:
    /// The instance, or null before the first `getInstance`.
    inline static T* m_instance = nullptr;

    static T* getInstance()
    {
        if (!m_instance)
        {
            m_instance = new T();
        }
        return m_instance;
    }

    /// Deletes the instance; the next `getInstance` makes a new one.
    static void destroyInstance()
    {
        delete m_instance;
        m_instance = nullptr;
    }

protected:
    Service() = default;
};

} // namespace eng
