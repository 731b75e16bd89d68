// Contexts told apart when a new one gets the handle of one destroyed
// before: the program cache, the target pool and every object's context tag
// must neither use nor delete, in the new context, names made in the old
// one (there they name the host's objects). GLX cannot be made to reuse a
// handle, so the handle the identity reads is reported through its seam.
#include <algorithm>
#include <climits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ContextIdentity.h"
#include "EngineHarness.h"
#include "GLTestSupport.h"
#include "RenderTarget.h"
#include "ShaderProgram.h"
#include "SharedTargetPool.h"

namespace {

using fxhost::GLContext;

constexpr char kVS[] = R"(#version 410 core
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
constexpr char kFS[] = R"(#version 410 core
out vec4 colour;
void main() { colour = vec4(0.25, 0.5, 0.75, 1.0); }
)";

// The handle the identity sees while a context is current.
void* gReportedHandle = nullptr;
void* ReportedHandle() { return GLContext::CurrentNativeHandle() != nullptr ? gReportedHandle : nullptr; }

std::unique_ptr<GLContext> MakeContext(const GLContext* shareWith = nullptr) {
    std::string error;
    fxhost::ContextOptions options;
    options.shareWith = shareWith;
    auto context = GLContext::Create(options, &error);
    EXPECT_TRUE(context != nullptr) << error;
    return context;
}

int gDeletes = 0;
PFNGLDELETEPROGRAMPROC gRealDeleteProgram = nullptr;
PFNGLDELETEFRAMEBUFFERSPROC gRealDeleteFramebuffers = nullptr;
PFNGLDELETEVERTEXARRAYSPROC gRealDeleteVertexArrays = nullptr;
void GLAPIENTRY CountingDeleteProgram(GLuint program) {
    ++gDeletes;
    gRealDeleteProgram(program);
}
void GLAPIENTRY CountingDeleteFramebuffers(GLsizei n, const GLuint* names) {
    gDeletes += n;
    gRealDeleteFramebuffers(n, names);
}
void GLAPIENTRY CountingDeleteVertexArrays(GLsizei n, const GLuint* names) {
    gDeletes += n;
    gRealDeleteVertexArrays(n, names);
}

// The host's own objects in the new context, made until they carry every
// name the old context's objects had.
struct HostObjects {
    std::vector<GLuint> programs, textures, framebuffers, vertexArrays;

    void Cover(GLuint program, GLuint texture, GLuint framebuffer, GLuint vertexArray) {
        while (programs.empty() || programs.back() < program) programs.push_back(glCreateProgram());
        // A name becomes an object when first bound.
        CoverNames(textures, texture, [](GLsizei n, GLuint* names) { glGenTextures(n, names); },
                   [](GLuint name) { glBindTexture(GL_TEXTURE_2D, name); });
        CoverNames(framebuffers, framebuffer, [](GLsizei n, GLuint* names) { glGenFramebuffers(n, names); },
                   [](GLuint name) { glBindFramebuffer(GL_FRAMEBUFFER, name); });
        CoverNames(vertexArrays, vertexArray, [](GLsizei n, GLuint* names) { glGenVertexArrays(n, names); },
                   [](GLuint name) { glBindVertexArray(name); });
    }
    bool AllAlive() const {
        return Alive(programs, [](GLuint p) { return glIsProgram(p); }) &&
               Alive(textures, [](GLuint t) { return glIsTexture(t); }) &&
               Alive(framebuffers, [](GLuint f) { return glIsFramebuffer(f); }) &&
               Alive(vertexArrays, [](GLuint v) { return glIsVertexArray(v); });
    }

private:
    template <typename Gen, typename Bind>
    static void CoverNames(std::vector<GLuint>& names, GLuint upTo, Gen gen, Bind bind) {
        while (names.empty() || names.back() < upTo) {
            GLuint name = 0;
            gen(1, &name);
            bind(name);
            names.push_back(name);
        }
        bind(0);
    }
    template <typename Is>
    static bool Alive(const std::vector<GLuint>& names, Is is) {
        return std::all_of(names.begin(), names.end(), [&](GLuint name) { return is(name) == GL_TRUE; });
    }
};

struct Successor {
    const char* what;
    bool sharesWithTheOld;  // made in the old context's share group, through a context that outlives it
};

void PrintTo(const Successor& successor, std::ostream* os) { *os << successor.what; }

class ContextIdentityReuse : public ::testing::TestWithParam<Successor> {
protected:
    void SetUp() override { fxtest::SharedContext(); }
    void TearDown() override {
        ffglex::SetContextHandleSource(nullptr);
        fxtest::SharedContext().MakeCurrent();
        ffglex::CheckContextOnNextUse();
    }
};

TEST_P(ContextIdentityReuse, NothingOfTheOldContextIsUsedOrDeletedUnderItsHandle) {
    const Successor& successor = GetParam();
    ffglex::SetContextHandleSource(&ReportedHandle);

    // The old context, as an instance leaves it: marked, a cached program,
    // a pooled target and a target of its own.
    std::unique_ptr<GLContext> old = MakeContext();
    std::unique_ptr<GLContext> sibling = successor.sharesWithTheOld ? MakeContext(old.get()) : nullptr;
    ASSERT_TRUE(old && old->MakeCurrent());
    gReportedHandle = old->NativeHandle();
    ffglex::CheckContextOnNextUse();
    ffglex::HoldContextMark();
    const ffglex::ContextId oldId = ffglex::CurrentContextId();
    ASSERT_NE(oldId, 0u);

    ffglex::ShaderProgram program;
    ASSERT_TRUE(program.Compile(kVS, kFS));
    SharedTargetPool::Entry* pooled = nullptr;
    ASSERT_TRUE(SharedTargetPool::Instance().Acquire(pooled, 64, 32));
    ffglex::RenderTarget target;
    ASSERT_TRUE(target.Initialise(32, 16, GL_RGBA8));
    GLint markName = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &markName);  // the mark leaves no binding behind
    EXPECT_EQ(markName, 0);
    const GLuint oldProgram = program.GetProgramId();
    const GLuint oldTexture = std::max(target.GetTextureId(), pooled->target.GetTextureId());
    const GLuint oldFramebuffer = std::max(target.GetFramebufferId(), pooled->target.GetFramebufferId());
    const size_t poolEntries = SharedTargetPool::Instance().EntryCount();

    // The old context goes without a clean-up (an output window closed);
    // the new one is reported under its handle.
    GLContext::ClearCurrent();
    old.reset();
    std::unique_ptr<GLContext> successorContext = MakeContext(sibling.get());
    ASSERT_TRUE(successorContext && successorContext->MakeCurrent());
    HostObjects host;
    host.Cover(oldProgram, oldTexture, oldFramebuffer, 8);
    ASSERT_TRUE(host.AllAlive());
    ffglex::CheckContextOnNextUse();

    EXPECT_NE(ffglex::CurrentContextId(), oldId);

    // Used: nothing. The same texts link a program of this context, and the
    // pool makes a target of its own.
    {
        const fxtest::BuildCount builds;
        ffglex::ShaderProgram again;
        ASSERT_TRUE(again.Compile(kVS, kFS));
        EXPECT_EQ(builds.Links(), 1) << "the old context's cached program was handed out";
        SharedTargetPool::Entry* fresh = nullptr;
        ASSERT_TRUE(SharedTargetPool::Instance().Acquire(fresh, 64, 32));
        EXPECT_NE(fresh, pooled);
        EXPECT_EQ(SharedTargetPool::Instance().EntryCount(), poolEntries + 1);
        again.Release();
        SharedTargetPool::Instance().Release(fresh);
    }

    // Deleted: nothing. Releasing the old objects here only forgets them.
    gRealDeleteProgram = __glewDeleteProgram;
    gRealDeleteFramebuffers = __glewDeleteFramebuffers;
    gRealDeleteVertexArrays = __glewDeleteVertexArrays;
    {
        fxtest::EntryPointSwap<PFNGLDELETEPROGRAMPROC> p(__glewDeleteProgram, &CountingDeleteProgram);
        fxtest::EntryPointSwap<PFNGLDELETEFRAMEBUFFERSPROC> f(__glewDeleteFramebuffers, &CountingDeleteFramebuffers);
        fxtest::EntryPointSwap<PFNGLDELETEVERTEXARRAYSPROC> v(__glewDeleteVertexArrays, &CountingDeleteVertexArrays);
        gDeletes = 0;
        program.Release();
        SharedTargetPool::Instance().Release(pooled);
        target.Release();
        ffglex::DropContextMark(oldId);
        EXPECT_EQ(gDeletes, 0);
    }
    EXPECT_TRUE(host.AllAlive()) << "an object of the host was deleted";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(SharedTargetPool::Instance().EntryCount(), poolEntries - 1);

    GLContext::ClearCurrent();
    successorContext.reset();
    sibling.reset();
}

INSTANTIATE_TEST_SUITE_P(Successors, ContextIdentityReuse,
                         ::testing::Values(Successor{"AFreshContext", false},
                                           Successor{"AContextOfTheOldShareGroup", true}),
                         [](const ::testing::TestParamInfo<Successor>& param) { return param.param.what; });

class ContextIdentitySame : public fxtest::GLTest {};

// The context itself keeps its number from call to call, the check leaves
// the host's vertex array bound, and the last holder deletes the mark.
TEST_F(ContextIdentitySame, KeepsItsNumberAndTheHostsBindingAndTheMarkGoesWithTheLastHolder) {
    const fxtest::GLCensus before = fxtest::GLCensus::Take();
    GLuint hostArray = 0;
    glGenVertexArrays(1, &hostArray);
    glBindVertexArray(hostArray);

    ffglex::CheckContextOnNextUse();
    ffglex::HoldContextMark();
    ffglex::HoldContextMark();
    const ffglex::ContextId id = ffglex::CurrentContextId();
    for (int call = 0; call < 3; ++call) {
        ffglex::CheckContextOnNextUse();
        EXPECT_EQ(ffglex::CurrentContextId(), id);
        GLint bound = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        EXPECT_EQ(bound, static_cast<GLint>(hostArray));
    }
    ffglex::DropContextMark(id);
    ffglex::CheckContextOnNextUse();
    EXPECT_EQ(ffglex::CurrentContextId(), id) << "one holder is left";
    ffglex::DropContextMark(id);
    ffglex::DropContextMark(id);  // once too often: no harm
    ffglex::CheckContextOnNextUse();
    EXPECT_EQ(ffglex::CurrentContextId(), id);

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &hostArray);
    EXPECT_EQ(fxtest::GLCensus::Take(), before) << fxtest::GLCensus::Take().Describe();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The vertex array that holds a token in its attribute-0 divisor (the
// context's mark), as a host that deletes every array it knows finds it; 0
// when none.
GLuint FindMark() {
    GLuint found = 0;
    for (GLuint name = 1; name <= 4096 && found == 0; ++name) {
        if (glIsVertexArray(name) != GL_TRUE) continue;
        glBindVertexArray(name);
        GLint divisor = 0;
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
        if (divisor != 0) found = name;
    }
    glBindVertexArray(0);
    return found;
}

struct MarkLoss {
    const char* what;
    // The mark's name is the host's array afterwards. A host deletes a stale
    // name of its own that the plugin has received since for its mark, and
    // its next glGenVertexArrays answers that name again (drivers that hand
    // out the lowest free name do). Mesa does not reuse vertex-array names,
    // so the case leaves the state that makes: the name names an array with
    // a fresh array's state, which the host holds.
    bool hostTakesTheName;
};

void PrintTo(const MarkLoss& loss, std::ostream* os) { *os << loss.what; }

class ContextMarkLoss : public fxtest::GLTest, public ::testing::WithParamInterface<MarkLoss> {};

// A host deletes vertex-array names it does not own, our mark among them:
// the context is still ours (its witness stands), every frame renders, a
// new mark is made and the old name, the host's now, is neither changed
// nor deleted.
TEST_P(ContextMarkLoss, EveryFrameRendersAndTheHostsArrayIsLeftAlone) {
    const fxtest::GLCensus before = fxtest::GLCensus::Take();
    GLuint hostArray = 0;
    {
        fxtest::PlainEffect effect;
        fxtest::EngineHarness harness(effect, 64, 36);
        ASSERT_TRUE(harness.Ready());
        const double t = harness.Frames(2, 0.0);
        ffglex::CheckContextOnNextUse();
        const ffglex::ContextId id = ffglex::CurrentContextId();
        const GLuint mark = FindMark();
        ASSERT_NE(mark, 0u);
        if (GetParam().hostTakesTheName) {
            hostArray = mark;
            glBindVertexArray(hostArray);
            glVertexAttribDivisor(0, 0);
            glBindVertexArray(0);
        } else {
            glDeleteVertexArrays(1, &mark);
        }
        for (int frame = 0; frame < 10; ++frame)
            EXPECT_EQ(harness.Frame(t + frame / 60.0), FF_SUCCESS) << "frame " << frame << " after the loss";
        ffglex::CheckContextOnNextUse();
        EXPECT_EQ(ffglex::CurrentContextId(), id);
    }
    if (hostArray != 0) {
        ASSERT_EQ(glIsVertexArray(hostArray), GL_TRUE) << "the host's array was deleted";
        glBindVertexArray(hostArray);
        GLint divisor = -1;
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
        glBindVertexArray(0);
        EXPECT_EQ(divisor, 0) << "state was set on the host's array";
        glDeleteVertexArrays(1, &hostArray);
    }
    EXPECT_EQ(fxtest::GLCensus::Take(), before) << fxtest::GLCensus::Take().Describe();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Losses, ContextMarkLoss,
                         ::testing::Values(MarkLoss{"TheMarkDeleted", false},
                                           MarkLoss{"TheMarkDeletedAndItsNameHandedToTheHost", true}),
                         [](const ::testing::TestParamInfo<MarkLoss>& param) { return param.param.what; });

// A driver may clamp an unsigned state value that does not fit the signed
// integer it is queried into. A token from raw bits above INT_MAX still
// reads back as itself: the context keeps its number and its one mark.
PFNGLGETVERTEXATTRIBIVPROC gRealGetVertexAttribiv = nullptr;
void GLAPIENTRY ClampingGetVertexAttribiv(GLuint index, GLenum name, GLint* value) {
    GLuint raw = 0;
    gRealGetVertexAttribiv(index, name, reinterpret_cast<GLint*>(&raw));
    *value = raw > static_cast<GLuint>(INT_MAX) ? INT_MAX : static_cast<GLint>(raw);
}

class ContextTokenTest : public fxtest::GLTest {
protected:
    void TearDown() override { ffglex::SetContextTokenSource(nullptr); }
};

TEST_F(ContextTokenTest, ATokenFromBitsAboveIntMaxSurvivesAClampingQuery) {
    ffglex::SetContextTokenSource([]() -> uint32_t { return 0xF00000F1u; });
    gRealGetVertexAttribiv = __glewGetVertexAttribiv;
    fxtest::EntryPointSwap<PFNGLGETVERTEXATTRIBIVPROC> clamp(__glewGetVertexAttribiv, &ClampingGetVertexAttribiv);
    fxtest::PlainEffect effect;
    fxtest::EngineHarness harness(effect, 64, 36);
    ASSERT_TRUE(harness.Ready());
    const double t = harness.Frames(1, 0.0);
    ffglex::CheckContextOnNextUse();
    const ffglex::ContextId id = ffglex::CurrentContextId();
    const fxtest::GLCensus afterFirstFrame = fxtest::GLCensus::Take();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(harness.Frame(t + frame / 60.0), FF_SUCCESS) << "frame " << frame;
    ffglex::CheckContextOnNextUse();
    EXPECT_EQ(ffglex::CurrentContextId(), id);
    EXPECT_EQ(fxtest::GLCensus::Take(), afterFirstFrame) << "marked anew: " << fxtest::GLCensus::Take().Describe();
}

}  // namespace
