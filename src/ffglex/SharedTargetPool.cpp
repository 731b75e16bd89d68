/*
 * Keeps RGBA8 render targets keyed by context and size, counted by the holders pointing at them.
 * Acquire reuses a matching entry or makes a new one; Release drops a reference and frees the
 * target with the last.
 */
#include "SharedTargetPool.h"

#include <algorithm>

#include "ContextIdentity.h"

SharedTargetPool& SharedTargetPool::Instance() {
    // Freed when the library is unloaded; dropping entries makes no GL call.
    static SharedTargetPool pool;
    return pool;
}

bool SharedTargetPool::Acquire(Entry*& holder, GLuint width, GLuint height) {
    const ffglex::ContextId context = ffglex::CurrentContextId();
    auto matches = [&](const Entry& e) {
        return e.context == context && e.width == width && e.height == height && e.format == GL_RGBA8 &&
               e.target.GetFramebufferId() != 0;
    };
    // A holder already on a matching entry keeps it without a new reference, so calling Acquire
    // every frame does not grow the count.
    if (holder != nullptr && matches(*holder)) return true;
    Release(holder);
    for (auto& entry : entries) {
        if (matches(*entry)) {
            ++entry->refCount;
            holder = entry.get();
            return true;
        }
    }
    auto entry = std::make_unique<Entry>();
    entry->context = context;
    entry->width = width;
    entry->height = height;
    entry->refCount = 1;
    if (!entry->target.Initialise(width, height, GL_RGBA8)) {
        entry->target.Release();
        // Failure leaves holder null, since Release cleared it, and the unfinished entry is freed
        // when its unique_ptr goes out of scope.
        return false;
    }
    holder = entry.get();
    entries.push_back(std::move(entry));
    return true;
}

void SharedTargetPool::Release(Entry*& holder) {
    Entry* entry = holder;
    holder = nullptr;
    if (entry == nullptr || --entry->refCount > 0) return;
    auto it = std::find_if(entries.begin(), entries.end(), [entry](const auto& e) { return e.get() == entry; });
    if (it == entries.end()) return;
    (*it)->target.Release();
    entries.erase(it);
}
