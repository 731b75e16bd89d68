/*
 * Entries live in one mutex-guarded vector and are matched by context number and a key built from
 * both shader texts. Add and Acquire hand out raw pointers that stay valid until Release drops the
 * last reference. Release deletes the program outside the lock, and only in the entry's own
 * context.
 */
#include "ProgramCache.h"

#include <algorithm>


namespace ffglex {

ProgramCache& ProgramCache::Instance() {
    // Freed when the library is unloaded: a host that loads and unloads the
    // plugin keeps nothing of it. Dropping entries makes no GL call.
    static ProgramCache cache;
    return cache;
}

std::string ProgramCache::MakeKey(const std::string& vertexText, const std::string& fragmentText) {
    std::string key;
    key.reserve(vertexText.size() + fragmentText.size() + 3);
    key += vertexText;
    // The separators keep different splits apart: vertex "ab" with fragment "c" and vertex "a"
    // with fragment "bc" give different keys.
    key += "\x01\x01";
    key += fragmentText;
    key += '\x01';
    return key;
}

ProgramCache::Entry* ProgramCache::Acquire(ContextId context, const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& entry : entries) {
        // An entry whose program GL no longer knows is passed over; with no other match the caller
        // gets null.
        if (entry->context == context && entry->key == key && glIsProgram(entry->program) == GL_TRUE) {
            ++entry->references;
            return entry.get();
        }
    }
    return nullptr;
}

ProgramCache::Entry* ProgramCache::Add(ContextId context, std::string key, GLuint program) {
    auto entry = std::make_unique<Entry>();
    entry->context = context;
    entry->key = std::move(key);
    entry->program = program;
    entry->references = 1;
    Entry* raw = entry.get();
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(std::move(entry));
    return raw;
}

void ProgramCache::Release(Entry* entry) {
    if (entry == nullptr) return;
    std::unique_ptr<Entry> removed;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Other holders remain, so the entry and its program stay.
        if (--entry->references > 0) return;
        auto it = std::find_if(entries.begin(), entries.end(), [entry](const auto& e) { return e.get() == entry; });
        if (it == entries.end()) return;
        removed = std::move(*it);
        entries.erase(it);
    }
    // Only in its own context: elsewhere the name is another program.
    if (removed->context != 0 && CurrentContextId() == removed->context &&
        glIsProgram(removed->program) == GL_TRUE)
        glDeleteProgram(removed->program);
}

size_t ProgramCache::EntryCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return entries.size();
}

}  // namespace ffglex
