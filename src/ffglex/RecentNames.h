// Answers for names that callers ask with the same few texts every frame
// (string literals, parameter names). A hit on the text's address, length
// and a hash of the whole name needs no map walk and no string comparison;
// a buffer reused for another name does not match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ffglex {

template <typename T, size_t Capacity>
class RecentNames {
public:
    // The answer remembered for this name text, or null.
    const T* Find(std::string_view name) const {
        const uint64_t hash = Hash(name);
        for (const Entry& entry : entries)
            if (entry.text == name.data() && entry.size == name.size() && entry.hash == hash) return &entry.value;
        return nullptr;
    }
    // Remembers while there is room; the room is taken once, so later calls never allocate.
    void Remember(std::string_view name, const T& value) {
        if (entries.capacity() == 0) entries.reserve(Capacity);
        if (entries.size() < Capacity) entries.push_back({name.data(), name.size(), Hash(name), value});
    }
    void Clear() { entries.clear(); }

private:
    // FNV-1a over the whole name.
    static uint64_t Hash(std::string_view name) {
        uint64_t hash = 14695981039346656037ull;
        for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return hash;
    }

    struct Entry {
        const char* text;
        size_t size;
        uint64_t hash;
        T value;
    };
    std::vector<Entry> entries;
};

}  // namespace ffglex
