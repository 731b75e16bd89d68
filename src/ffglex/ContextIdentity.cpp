#include "ContextIdentity.h"

#include <GL/glew.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform.h"

namespace ffglex {

namespace {

// The attribute whose instancing divisor holds the token; the mark is never
// drawn with, so any attribute serves.
constexpr GLuint kMarkAttribute = 0;

struct KnownContext {
    void* handle = nullptr;
    ContextId id = 0;
    GLuint mark = 0;  // 0: not marked (no instance, or the vertex array could not be made)
    GLuint token = 0;
    int holders = 0;
    uint64_t checkedCall = 0;
};

std::mutex gMutex;
std::vector<KnownContext> gKnown;
ContextId gLastId = 0;
uint64_t gCall = 1;
ContextHandleSource gHandleSource = nullptr;

void* CurrentHandle() { return gHandleSource != nullptr ? gHandleSource() : platform::CurrentGLContext(); }

GLuint NewToken() {
    // Distinct per mark in this process, and unlikely anywhere else.
    static uint32_t counter = 0;
    uint64_t x = static_cast<uint64_t>(platform::SteadyClockNs()) ^ (uint64_t{++counter} << 40) ^
                 reinterpret_cast<uintptr_t>(&counter);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<GLuint>(x) | 1u;
}

// True while the context behind the handle is the one we marked. Leaves the
// vertex array binding as it found it.
bool MarkStands(const KnownContext& known) {
    if (known.mark == 0) return true;
    if (glIsVertexArray(known.mark) != GL_TRUE) return false;
    GLint previous = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glBindVertexArray(known.mark);
    GLint divisor = 0;
    glGetVertexAttribiv(kMarkAttribute, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
    glBindVertexArray(static_cast<GLuint>(previous));
    return static_cast<GLuint>(divisor) == known.token;
}

void Mark(KnownContext& known) {
    GLuint array = 0;
    glGenVertexArrays(1, &array);
    if (array == 0) return;  // left unmarked: told apart by its handle
    GLint previous = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    const GLuint token = NewToken();
    glBindVertexArray(array);
    glVertexAttribDivisor(kMarkAttribute, token);
    glBindVertexArray(static_cast<GLuint>(previous));
    known.mark = array;
    known.token = token;
}

// The entry of the current context, a new one when the handle is new or its
// context has been replaced. Call with the mutex held.
KnownContext* Current() {
    void* handle = CurrentHandle();
    if (handle == nullptr) return nullptr;
    auto it = std::find_if(gKnown.begin(), gKnown.end(), [handle](const KnownContext& k) { return k.handle == handle; });
    if (it != gKnown.end()) {
        if (it->checkedCall == gCall) return &*it;
        it->checkedCall = gCall;
        if (MarkStands(*it)) return &*it;
        // Another context under an old handle: the old one's names mean
        // nothing here and are forgotten, never deleted.
        gKnown.erase(it);
    }
    KnownContext known;
    known.handle = handle;
    known.id = ++gLastId;
    known.checkedCall = gCall;
    gKnown.push_back(known);
    return &gKnown.back();
}

}  // namespace

ContextId CurrentContextId() {
    std::lock_guard<std::mutex> lock(gMutex);
    const KnownContext* known = Current();
    return known != nullptr ? known->id : 0;
}

void CheckContextOnNextUse() {
    std::lock_guard<std::mutex> lock(gMutex);
    ++gCall;
}

void HoldContextMark() {
    std::lock_guard<std::mutex> lock(gMutex);
    KnownContext* known = Current();
    if (known == nullptr) return;
    if (known->mark == 0) Mark(*known);
    ++known->holders;
}

void DropContextMark(ContextId id) {
    if (id == 0) return;
    std::lock_guard<std::mutex> lock(gMutex);
    const KnownContext* current = Current();
    auto it = std::find_if(gKnown.begin(), gKnown.end(), [id](const KnownContext& k) { return k.id == id; });
    if (it == gKnown.end() || --it->holders > 0) return;
    it->holders = 0;
    if (current == nullptr || current->id != id) return;  // goes with its context
    if (it->mark != 0 && glIsVertexArray(it->mark) == GL_TRUE) glDeleteVertexArrays(1, &it->mark);
    it->mark = 0;
    it->token = 0;
}

void SetContextHandleSource(ContextHandleSource source) {
    std::lock_guard<std::mutex> lock(gMutex);
    gHandleSource = source;
}

}  // namespace ffglex
