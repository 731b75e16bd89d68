/*
 * Builds a vertex array and buffer holding the six vertices of kQuadVertices and draws them as two
 * triangles, once or instanced. Initialise records the current context; Release deletes the GL
 * objects only while that context is current, and otherwise just forgets their names. IsReady
 * gates both draw calls.
 */
#include "ScreenQuad.h"

#include <cstdint>

#include "ScopedBindings.h"

namespace ffglex {

namespace {
// u, v, x, y, z per vertex.
constexpr float kQuadVertices[6][5] = {
    {0.0f, 1.0f, -1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f, 0.0f},   {0.0f, 0.0f, -1.0f, -1.0f, 0.0f},
    {0.0f, 0.0f, -1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f, -1.0f, 0.0f},
};
constexpr GLsizei kStride = 5 * sizeof(float);
static_assert(sizeof(kQuadVertices) == 120, "six vertices of 20 bytes");
}  // namespace

bool ScreenQuad::Initialise() {
    context.Capture();
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    if (vertexArray == 0 || vertexBuffer == 0) {
        // Release clears whichever name was created, so a half-made quad leaves IsReady false.
        Release();
        return false;
    }
    glBindVertexArray(vertexArray);
    ScopedVBOBinding bufferBinding(vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuadVertices), kQuadVertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Position is x, y, z starting at byte 8, after u and v; the 20-byte stride steps to the next
    // vertex, and a vec4 input reads w as 1.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(uintptr_t{8}));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
    // The attribute pointers have already recorded the buffer, so the vertex array keeps it after
    // this binding ends.
    bufferBinding.EndScope();
    glBindVertexArray(0);
    return true;
}

void ScreenQuad::Draw() const {
    if (!IsReady()) return;
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

void ScreenQuad::DrawInstanced(GLsizei instances) const {
    if (!IsReady()) return;
    glBindVertexArray(vertexArray);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, instances);
    glBindVertexArray(0);
}

void ScreenQuad::Release() {
    if ((vertexBuffer != 0 || vertexArray != 0) && context.IsCurrent()) {
        if (vertexBuffer != 0) glDeleteBuffers(1, &vertexBuffer);
        if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
    }
    vertexBuffer = 0;
    vertexArray = 0;
    context.Clear();
}

}  // namespace ffglex
