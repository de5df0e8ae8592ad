// A list kept in ascending order of a virtual comparison, optionally refusing
// elements equal to one already present. Adding and looking up take a number
// of comparisons that grows with the logarithm of the size.
#pragma once

#include <cstddef>
#include <set>

template <typename T>
class SortedList {
    // Orders the elements by the list's own (virtual) comparison. While a
    // list is copied it holds every element equal, so that they are appended
    // in the order given, without asking a comparison that the derived class
    // may not have in place yet.
    struct Less {
        const SortedList* owner;
        bool operator()(const T& a, const T& b) const { return !owner->m_copying && owner->Compare(a, b) < 0; }
    };
    typedef std::multiset<T, Less> Elements;

public:
    typedef T value_type;
    typedef typename Elements::const_iterator const_iterator;
    typedef const_iterator iterator;
    typedef typename Elements::size_type size_type;

    // Bit 0: unique. Other bits belong to subclasses.
    enum { Unique = 0x01 };

    SortedList() : m_elements(Less{this}) {}
    explicit SortedList(int listFlags) : flags(listFlags), m_elements(Less{this}) {}
    SortedList(const SortedList& other) : flags(other.flags), m_elements(Less{this}) { AppendFrom(other); }
    SortedList& operator=(const SortedList& other) {
        if (this != &other) {
            flags = other.flags;
            m_elements.clear();
            AppendFrom(other);
        }
        return *this;
    }
    virtual ~SortedList() = default;

    // Inserts element before the first one that does not compare less.
    // Equal elements, where allowed, therefore stand newest first. False when
    // refused as a duplicate.
    bool Add(const T& element) {
        auto first = m_elements.lower_bound(element);
        if (first != m_elements.end() && (flags & Unique) && Compare(element, *first) == 0) return false;
        m_elements.emplace_hint(first, element);
        return true;
    }

    bool Contains(const T& element) const {
        auto first = m_elements.lower_bound(element);
        return first != m_elements.end() && Compare(element, *first) == 0;
    }

    virtual int Compare(const T& a, const T& b) const {
        if (a < b) return -1;
        if (b < a) return 1;
        return 0;
    }

    // The elements in order; they are read only, as a change could break it.
    const_iterator begin() const { return m_elements.begin(); }
    const_iterator end() const { return m_elements.end(); }
    const T& front() const { return *m_elements.begin(); }
    const T& back() const { return *m_elements.rbegin(); }
    size_type size() const { return m_elements.size(); }
    bool empty() const { return m_elements.empty(); }
    void clear() { m_elements.clear(); }
    const_iterator erase(const_iterator position) { return m_elements.erase(position); }

    int flags = 0;

private:
    void AppendFrom(const SortedList& other) {
        m_copying = true;
        for (const T& element : other.m_elements) m_elements.emplace_hint(m_elements.end(), element);
        m_copying = false;
    }

    bool m_copying = false;
    Elements m_elements;
};
