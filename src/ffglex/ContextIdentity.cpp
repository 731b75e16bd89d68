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
// The witness: a transform feedback object of ours with a range of a
// buffer of ours bound at this offset and size. Transform feedback objects,
// like vertex arrays, belong to one context, so a context of the old share
// group cannot show it (framebuffers would not do: some drivers share them
// within a share group).
constexpr GLint kWitnessOffset = 4, kWitnessSize = 8, kWitnessBufferSize = 16;

struct KnownContext {
    void* handle = nullptr;
    ContextId id = 0;
    GLuint mark = 0;  // 0: not marked (no instance, or the vertex array could not be made)
    GLuint token = 0;
    GLuint witness = 0, witnessBuffer = 0;  // 0: none
    int holders = 0;
    uint64_t checkedCall = 0;
};

std::mutex gMutex;
std::vector<KnownContext> gKnown;
ContextId gLastId = 0;
uint64_t gCall = 1;
ContextHandleSource gHandleSource = nullptr;
ContextTokenSource gTokenSource = nullptr;

void* CurrentHandle() { return gHandleSource != nullptr ? gHandleSource() : platform::CurrentGLContext(); }

uint32_t RandomToken() {
    // Distinct per mark in this process, and unlikely anywhere else.
    static uint32_t counter = 0;
    uint64_t x = static_cast<uint64_t>(platform::SteadyClockNs()) ^ (uint64_t{++counter} << 40) ^
                 reinterpret_cast<uintptr_t>(&counter);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<uint32_t>(x);
}

// The token is read back through a signed integer query, which a driver
// may clamp at INT_MAX: it is kept within 31 bits, and never 0 (the state
// of a vertex array no one marked).
GLuint NewToken() {
    const uint32_t raw = gTokenSource != nullptr ? gTokenSource() : RandomToken();
    return static_cast<GLuint>((raw & 0x7fffffffu) | 1u);
}

// True while the vertex array we marked holds our token. Leaves the vertex
// array binding as it found it.
bool TokenStands(const KnownContext& known) {
    if (known.mark == 0 || glIsVertexArray(known.mark) != GL_TRUE) return false;
    GLint previous = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glBindVertexArray(known.mark);
    GLint divisor = 0;
    glGetVertexAttribiv(kMarkAttribute, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
    glBindVertexArray(static_cast<GLuint>(previous));
    return static_cast<GLuint>(divisor) == known.token;
}

// True while our witness exists here with our buffer's range bound. Binds
// nothing that is not an object already (a bind would make one) and leaves
// the binding as it found it.
bool WitnessStands(const KnownContext& known) {
    if (known.witness == 0 || glIsTransformFeedback(known.witness) != GL_TRUE ||
        glIsBuffer(known.witnessBuffer) != GL_TRUE)
        return false;
    GLint previous = 0, buffer = 0, offset = -1, size = -1;
    glGetIntegerv(GL_TRANSFORM_FEEDBACK_BINDING, &previous);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, known.witness);
    glGetIntegeri_v(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 0, &buffer);
    glGetIntegeri_v(GL_TRANSFORM_FEEDBACK_BUFFER_START, 0, &offset);
    glGetIntegeri_v(GL_TRANSFORM_FEEDBACK_BUFFER_SIZE, 0, &size);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, static_cast<GLuint>(previous));
    return static_cast<GLuint>(buffer) == known.witnessBuffer && offset == kWitnessOffset && size == kWitnessSize;
}

// A new vertex array with a new token. The previous mark's name, if any, is
// forgotten: it may be the host's by now.
void MarkAgain(KnownContext& known) {
    known.mark = 0;
    known.token = 0;
    GLuint array = 0;
    glGenVertexArrays(1, &array);
    if (array == 0) return;  // told apart by the witness, or by the handle
    GLint previous = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    const GLuint token = NewToken();
    glBindVertexArray(array);
    glVertexAttribDivisor(kMarkAttribute, token);
    glBindVertexArray(static_cast<GLuint>(previous));
    known.mark = array;
    known.token = token;
}

void MakeWitness(KnownContext& known) {
    GLuint witness = 0, buffer = 0;
    glGenTransformFeedbacks(1, &witness);
    glGenBuffers(1, &buffer);
    if (witness == 0 || buffer == 0) {
        if (witness != 0) glDeleteTransformFeedbacks(1, &witness);
        if (buffer != 0) glDeleteBuffers(1, &buffer);
        return;
    }
    GLint previous = 0, previousBuffer = 0;
    glGetIntegerv(GL_TRANSFORM_FEEDBACK_BINDING, &previous);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, witness);
    glGetIntegerv(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, &previousBuffer);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, kWitnessBufferSize, nullptr, GL_STATIC_DRAW);
    glBindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer, kWitnessOffset, kWitnessSize);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLuint>(previousBuffer));
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, static_cast<GLuint>(previous));
    known.witness = witness;
    known.witnessBuffer = buffer;
    if (!WitnessStands(known)) {  // the range could not be bound
        glDeleteTransformFeedbacks(1, &witness);
        glDeleteBuffers(1, &buffer);
        known.witness = known.witnessBuffer = 0;
    }
}

// Deletes the mark and the witness where they are still ours; names that
// are not are forgotten.
void Unmark(KnownContext& known) {
    if (TokenStands(known)) glDeleteVertexArrays(1, &known.mark);
    if (WitnessStands(known)) {
        glDeleteTransformFeedbacks(1, &known.witness);
        glDeleteBuffers(1, &known.witnessBuffer);
    }
    known.mark = known.token = 0;
    known.witness = known.witnessBuffer = 0;
}

// The entry of the current context, a new one when the handle is new or its
// context has been replaced. Call with the mutex held.
KnownContext* Current() {
    void* handle = CurrentHandle();
    if (handle == nullptr) return nullptr;
    auto it =
        std::find_if(gKnown.begin(), gKnown.end(), [handle](const KnownContext& k) { return k.handle == handle; });
    if (it != gKnown.end()) {
        if (it->checkedCall == gCall) return &*it;
        it->checkedCall = gCall;
        // Unmarked contexts are told apart by their handle alone.
        if (TokenStands(*it) || (it->mark == 0 && it->witness == 0)) return &*it;
        // A host may delete a vertex array it does not own, and even hand
        // its name out again: while our witness stands this is our context,
        // marked anew.
        if (WitnessStands(*it)) {
            MarkAgain(*it);
            return &*it;
        }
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
    if (known->mark == 0) MarkAgain(*known);
    if (known->witness == 0) MakeWitness(*known);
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
    Unmark(*it);
}

void SetContextHandleSource(ContextHandleSource source) {
    std::lock_guard<std::mutex> lock(gMutex);
    gHandleSource = source;
}

void SetContextTokenSource(ContextTokenSource source) {
    std::lock_guard<std::mutex> lock(gMutex);
    gTokenSource = source;
}

}  // namespace ffglex
