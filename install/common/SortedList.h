// A list kept in ascending order of a virtual comparison, optionally refusing
// elements equal to one already present. Adding and looking up take a number
// of comparisons that grows with the logarithm of the size.
//
// Callers may also append at the end without sorting (push_back), for lists
// that carry an order of their own (file or record order). Once such an
// append breaks the ascending order, Add and Contains walk the list from the
// front as a plain sorted insertion does, so the result is the same as ever.
#pragma once

#include <cstddef>
#include <list>
#include <set>

template <typename T>
class SortedList {
    typedef std::list<T> Elements;
    typedef typename Elements::iterator Position;

    // Orders positions by the list's own (virtual) comparison of their
    // elements. Equal elements stay in list order: each is put into the index
    // with a hint beside its list neighbour.
    struct Less {
        typedef void is_transparent;
        const SortedList* owner;
        bool operator()(const Position& a, const Position& b) const { return owner->Compare(*a, *b) < 0; }
        bool operator()(const Position& a, const T& b) const { return owner->Compare(*a, b) < 0; }
        bool operator()(const T& a, const Position& b) const { return owner->Compare(a, *b) < 0; }
    };
    typedef std::multiset<Position, Less> Index;

public:
    typedef T value_type;
    typedef typename Elements::const_iterator const_iterator;
    typedef const_iterator iterator;
    typedef typename Elements::size_type size_type;

    // Bit 0: unique. Other bits belong to subclasses.
    enum { Unique = 0x01 };

    SortedList() : m_index(Less{this}) {}
    explicit SortedList(int listFlags) : flags(listFlags), m_index(Less{this}) {}
    // The index is rebuilt on first use: a derived class's comparison is not
    // in place while the base is being copied.
    SortedList(const SortedList& other)
        : flags(other.flags), m_elements(other.m_elements), m_ordered(other.m_ordered), m_index(Less{this}) {}
    SortedList& operator=(const SortedList& other) {
        if (this != &other) {
            flags = other.flags;
            m_index.clear();
            m_indexed = false;
            m_elements = other.m_elements;
            m_ordered = other.m_ordered;
        }
        return *this;
    }
    virtual ~SortedList() = default;

    // Inserts element before the first one that does not compare less.
    // Equal elements, where allowed, therefore stand newest first. False when
    // refused as a duplicate.
    bool Add(const T& element) {
        if (!m_ordered) return AddByWalk(element);
        EnsureIndex();
        auto first = LowerBound(element);
        Position before = first == m_index.end() ? m_elements.end() : *first;
        if (before != m_elements.end() && (flags & Unique) && Compare(element, *before) == 0) return false;
        Position added = m_elements.insert(before, element);
        m_index.emplace_hint(first, added);
        return true;
    }

    bool Contains(const T& element) const {
        if (!m_ordered) {
            for (const T& e : m_elements) {
                int c = Compare(element, e);
                if (c == 0) return true;
                if (c < 0) return false;
            }
            return false;
        }
        EnsureIndex();
        auto first = LowerBound(element);
        return first != m_index.end() && Compare(element, **first) == 0;
    }

    // Appends at the end, whatever the order.
    void push_back(const T& element) {
        if (m_ordered && !m_elements.empty() && Compare(element, m_elements.back()) < 0) {
            m_ordered = false;
            m_index.clear();
            m_indexed = false;
        }
        Position added = m_elements.insert(m_elements.end(), element);
        if (m_ordered && m_indexed) m_index.emplace_hint(m_index.end(), added);
    }

    virtual int Compare(const T& a, const T& b) const {
        if (a < b) return -1;
        if (b < a) return 1;
        return 0;
    }

    // The elements in order; they are read only, as a change could break it.
    const_iterator begin() const { return m_elements.begin(); }
    const_iterator end() const { return m_elements.end(); }
    const T& front() const { return m_elements.front(); }
    const T& back() const { return m_elements.back(); }
    size_type size() const { return m_elements.size(); }
    bool empty() const { return m_elements.empty(); }
    void clear() {
        m_index.clear();
        m_indexed = false;
        m_elements.clear();
        m_ordered = true;
    }
    const_iterator erase(const_iterator position) {
        // The index is dropped rather than searched: erasing is rare, and the
        // next Add or Contains rebuilds it in one pass.
        m_index.clear();
        m_indexed = false;
        return m_elements.erase(position);
    }

    int flags = 0;

private:
    bool AddByWalk(const T& element) {
        for (auto it = m_elements.begin(); it != m_elements.end(); ++it) {
            int c = Compare(element, *it);
            if (c > 0) continue;
            if (c == 0 && (flags & Unique)) return false;
            m_elements.insert(it, element);
            return true;
        }
        m_elements.push_back(element);
        return true;
    }

    void EnsureIndex() const {
        if (m_indexed) return;
        m_index.clear();
        auto& elements = const_cast<Elements&>(m_elements);
        for (Position it = elements.begin(); it != elements.end(); ++it) m_index.emplace_hint(m_index.end(), it);
        m_indexed = true;
    }

    // The first indexed position whose element does not compare less.
    typename Index::const_iterator LowerBound(const T& element) const { return m_index.lower_bound(element); }

    Elements m_elements;
    bool m_ordered = true;  // ascending by Compare, so the index can be used
    mutable bool m_indexed = false;
    mutable Index m_index;
};
