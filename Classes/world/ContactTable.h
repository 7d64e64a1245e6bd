#pragma once

#include <box2d/box2d.h>

#include <array>

/// What one part of the player's car touches: one entry per fixture pair in contact,
/// filled from its begin callbacks and cleared from its end callbacks. Once per physics
/// step the owner reports every touched object (`reportTouches`).
class ContactTable
{
public:
    static constexpr int kCapacity = 128;

    struct Entry
    {
        b2Fixture* own = nullptr;
        /// Null when the entry is free.
        b2Fixture* other = nullptr;
        /// The contact normal pointing from the other object towards this one.
        b2Vec2 normal{0.0f, 0.0f};
        /// Always (0, 0).
        b2Vec2 spare{0.0f, 0.0f};
        int active = 0;
    };

    /// Records the contact in the first free entry; `ownBody` is this part's body. False
    /// (contact not recorded) when all entries are taken.
    bool beginContact(b2Contact* contact, const b2Body* ownBody);
    /// Frees the first entry holding the contact's other fixture; false (nothing changes)
    /// when none does.
    bool endContact(b2Contact* contact, const b2Body* ownBody);
    /// Calls `touchedByHero` on the object of every recorded other fixture, in entry order.
    void reportTouches() const;
    /// Forgets every contact.
    void clear();

    int getCount() const { return m_count; }
    const Entry& getEntry(int index) const { return m_entries[static_cast<size_t>(index)]; }

private:
    std::array<Entry, kCapacity> m_entries{};
    int m_count = 0;
};
