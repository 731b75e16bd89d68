// Process-wide sharing of linked programs: one GL program per context and
// pair of shader texts, reference-counted by the ShaderProgram objects.
#pragma once

#include <GL/glew.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ContextIdentity.h"

namespace ffglex {

class ProgramCache {
public:
    struct Entry {
        ContextId context = 0;
        std::string key;
        GLuint program = 0;
        int references = 0;
    };

    // Created on first use, thread-safely; never destroyed.
    static ProgramCache& Instance();

    static std::string MakeKey(const std::string& vertexText, const std::string& fragmentText);

    // The first live entry for this context and key, with one more
    // reference taken; null when none. Entries whose program GL no longer
    // knows are skipped and left in place.
    Entry* Acquire(ContextId context, const std::string& key);
    // Registers a freshly built program with one reference.
    Entry* Add(ContextId context, std::string key, GLuint program);
    // Drops one reference; the last one removes the entry and deletes its
    // program, when the entry's context is current (else the program dies
    // with its context).
    void Release(Entry* entry);

    size_t EntryCount();

private:
    ProgramCache() = default;
    std::mutex mutex;
    std::vector<std::unique_ptr<Entry>> entries;
};

}  // namespace ffglex
