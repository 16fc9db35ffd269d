// A hash index over the positions of a caller's records (a vector, say): the caller hashes
// a key and tells whether the record at a position holds it; the index finds that
// position along the hash's probe sequence. It keeps no keys, only positions and their
// hashes, in one open-addressing table that grows as positions are added.
#pragma once

#include <cstddef>
#include <vector>

namespace veltrop {

class PositionIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Room for count positions without growing.
    void reserve(std::size_t count) {
        if (2 * count > slots_.size())
            rehash(2 * count);
    }

    // The position whose record holds the key of that hash (holds(position) is true);
    // npos when none does.
    template <class Holds> std::size_t find(std::size_t hash, Holds holds) const {
        if (slots_.empty())
            return npos;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask; slots_[at].position != npos; at = (at + 1) & mask)
            if (slots_[at].hash == hash && holds(slots_[at].position))
                return slots_[at].position;
        return npos;
    }

    // Adds the position of a record whose key find does not find yet.
    void add(std::size_t hash, std::size_t position) {
        if (2 * (count_ + 1) > slots_.size())
            rehash(2 * (count_ + 1));
        place(hash, position);
        ++count_;
    }

    std::size_t size() const { return count_; }

private:
    struct Slot {
        std::size_t hash = 0;
        std::size_t position = npos; // npos: free
    };

    void place(std::size_t hash, std::size_t position) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = hash & mask;
        while (slots_[at].position != npos)
            at = (at + 1) & mask;
        slots_[at] = {hash, position};
    }

    // A table of at least size slots (a power of two, 16 or more) holding what this one holds.
    void rehash(std::size_t size) {
        std::size_t slots = 16;
        while (slots < size)
            slots *= 2;
        std::vector<Slot> old(slots);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.position != npos)
                place(s.hash, s.position);
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

} // namespace veltrop
