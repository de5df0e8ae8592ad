// A list kept in ascending order of a virtual comparison, optionally refusing
// elements equal to one already present.
#pragma once

#include <list>

template <typename T>
class SortedList : public std::list<T> {
public:
    // Bit 0: unique. Other bits belong to subclasses.
    enum { Unique = 0x01 };

    SortedList() = default;
    explicit SortedList(int listFlags) : flags(listFlags) {}
    SortedList(const SortedList&) = default;
    SortedList& operator=(const SortedList&) = default;
    virtual ~SortedList() = default;

    // Inserts element before the first one that does not compare less.
    // Equal elements, where allowed, therefore stand newest first. False when
    // refused as a duplicate.
    bool Add(const T& element) {
        for (auto it = this->begin(); it != this->end(); ++it) {
            int c = Compare(element, *it);
            if (c > 0) continue;
            if (c == 0 && (flags & Unique)) return false;
            this->insert(it, element);
            return true;
        }
        this->push_back(element);
        return true;
    }

    // The scan stops at the first element that compares greater.
    bool Contains(const T& element) const {
        for (const T& e : *this) {
            int c = Compare(element, e);
            if (c == 0) return true;
            if (c < 0) return false;
        }
        return false;
    }

    virtual int Compare(const T& a, const T& b) const {
        if (a < b) return -1;
        if (b < a) return 1;
        return 0;
    }

    int flags = 0;
};
