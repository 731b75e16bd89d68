// Instantiation through the dispatcher, in this process so allocations and
// GL calls can be counted and made to fail: a failing call changes nothing,
// and an instantiation that fails at any point, by a failure answer or by
// an exception, leaves no instance, no GL object and no cache entry behind.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

#include <regex>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "DebrisCompositeShaders.h"
#include "DebrisSimShader.h"
#include "FieldShaders.h"
#include "GLTestSupport.h"
#include "PassShaders.h"
#include "ProgramCache.h"
#include "SharedTargetPool.h"
#include "FXInspector.h"
#include "VISO_Emberlag.h"
#include "platform.h"

FX_EXPORT FFMixed plugMain(FFUInt32 functionCode, FFMixed input, FFInstanceID instanceID);

namespace {

FFMixed Call(FFUInt32 code, const void* pointer, FFInstanceID instance = nullptr) {
    FFMixed input;
    input.PointerValue = const_cast<void*>(pointer);
    return plugMain(code, input, instance);
}
bool Failed(FFMixed answer) { return answer.UIntValue == FF_FAIL; }

class Instantiation : public fxtest::GLTest {
protected:
    void SetUp() override {
        // Mesa's on-disk shader cache keeps bookkeeping on the heap for the
        // programs it sees; off, the heap shows what our code leaves. Read
        // when the process's first context is made (each test runs in a
        // process of its own under CTest).
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        fxtest::GLTest::SetUp();
    }
    void TearDown() override {
        fxtest::FailAllocation(0);
        Call(FF_DEINITIALISE, nullptr);
    }
};

TEST_F(Instantiation, AFailingCallWithANullPointerCreatesNothing) {
    // An instance the host holds, and no prototype.
    const FFGLViewportStruct viewport{0, 0, 64, 36};
    const FFMixed instance = Call(FF_INSTANTIATE_GL, &viewport);
    ASSERT_FALSE(Failed(instance));
    const struct {
        FFUInt32 code;
        FFInstanceID instance;
    } calls[] = {{FF_GET_RANGE, nullptr}, {FF_GET_FILE_EXTENSION, nullptr}, {FF_GET_ELEMENT_SEPARATOR, nullptr},
                 {FF_SET_PARAMETER, instance.PointerValue}};
    for (const auto& c : calls) {
        Call(FF_DEINITIALISE, nullptr);
        fxtest::CountAllocations(true);
        const FFMixed answer = Call(c.code, nullptr, c.instance);
        fxtest::CountAllocations(false);
        EXPECT_TRUE(Failed(answer)) << "code " << c.code;
        EXPECT_EQ(fxtest::AllocationsCounted(), 0) << "code " << c.code << " made a prototype";
    }
    Call(FF_DEINSTANTIATE_GL, nullptr, instance.PointerValue);
}

// Everything instantiation may leave: GL objects, cache and pool entries, heap.
struct Leftovers {
    fxtest::GLCensus census = fxtest::GLCensus::Take();
    size_t programs = ffglex::ProgramCache::Instance().EntryCount();
    size_t targets = SharedTargetPool::Instance().EntryCount();
    bool operator==(const Leftovers& o) const {
        return census == o.census && programs == o.programs && targets == o.targets;
    }
};

TEST_F(Instantiation, AnEnginePassProgramThatFailsLeavesNothing) {
    const FFGLViewportStruct viewport{0, 0, 64, 36};
    // The first instantiation loads the entry points, which would undo a swap.
    FFMixed warm = Call(FF_INSTANTIATE_GL, &viewport);
    ASSERT_FALSE(Failed(warm));
    Call(FF_DEINSTANTIATE_GL, nullptr, warm.PointerValue);
    static PFNGLCREATESHADERPROC real = nullptr;
    static PFNGLSHADERSOURCEPROC realSource = nullptr;
    static int calls = 0, failAt = 0;
    static std::vector<std::string> sources;  // of each shader made, in order
    real = __glewCreateShader;
    realSource = __glewShaderSource;
    fxtest::EntryPointSwap<PFNGLCREATESHADERPROC> swap(__glewCreateShader, [](GLenum type) -> GLuint {
        return ++calls == failAt ? 0 : real(type);
    });
    fxtest::EntryPointSwap<PFNGLSHADERSOURCEPROC> record(
        __glewShaderSource, [](GLuint shader, GLsizei count, const GLchar* const* texts, const GLint* lengths) {
            sources.emplace_back(count > 0 ? texts[0] : "");
            realSource(shader, count, texts, lengths);
        });
    // Count the shaders one instantiation builds, then fail each in turn.
    calls = 0;
    failAt = 0;
    sources.clear();
    FFMixed first = Call(FF_INSTANTIATE_GL, &viewport);
    ASSERT_FALSE(Failed(first));
    const int shaders = calls;
    ASSERT_EQ(sources.size(), size_t(shaders));
    ASSERT_GE(shaders, 14);  // the main program and six pass programs
    Call(FF_DEINSTANTIATE_GL, nullptr, first.PointerValue);
    // Programs of features that may be missing: the copy up from a reduced
    // size, the reveal, the debris layer, the specialised forms of the main
    // program (without them the main program draws: their texts hold
    // parameters as constants), and the lit looks' tile forms and tile
    // programs (without them a frame is drawn whole).
    std::vector<std::string> optional = {kBlitFS, kHistFS, kDebrisSimFS, DebrisBaseFS(false), DebrisBaseFS(true), kDebrisBoundsFS,
                                         kDebrisBinFS, kDebrisAtlasFS, kDebrisCompositeFS};
    for (int shape = 0; shape < kDebrisShapeCount; ++shape) optional.push_back(DebrisBinnedCompositeFS(shape));
    const std::regex constant("const float [A-Za-z_0-9]+ = float\\( ");
    const char* const optionalMarks[] = {"#define FX_TILE_FORM 1\n", "#define FX_TILE_FORM 2\n", "uniform float allLit;",
                                         "colour = vec4( 0.0 );", "texelFetch( src, ivec2( gl_FragCoord.xy ), 0 )"};
    VISO_Emberlag emberlag;
    const size_t forms = FXInspector(emberlag).SpecialisedFormCount();
    size_t formsSeen = 0;
    for (const std::string& source : sources)
        formsSeen += std::regex_search(source, constant) && source.find(optionalMarks[0]) == std::string::npos &&
                             source.find(optionalMarks[1]) == std::string::npos
                         ? 1
                         : 0;
    EXPECT_EQ(formsSeen, forms) << "a specialised form's text is told by its constants";
    const auto feature = [&](int shader) {  // 1-based; a program's vertex shader comes just before its fragment one
        const int fragment = shader % 2 == 1 ? shader + 1 : shader;
        const std::string& text = sources[size_t(fragment - 1)];
        return std::find(optional.begin(), optional.end(), text) != optional.end() ||
               std::regex_search(text, constant) ||
               std::any_of(std::begin(optionalMarks), std::end(optionalMarks),
                           [&text](const char* mark) { return text.find(mark) != std::string::npos; });
    };
    const Leftovers before;
    for (failAt = 1; failAt <= shaders; ++failAt) {
        calls = 0;
        const FFMixed result = Call(FF_INSTANTIATE_GL, &viewport);
        EXPECT_EQ(Failed(result), !feature(failAt)) << "shader " << failAt;
        if (!Failed(result)) Call(FF_DEINSTANTIATE_GL, nullptr, result.PointerValue);
        EXPECT_TRUE(Leftovers() == before) << "shader " << failAt << ": " << fxtest::GLCensus::Take().Describe();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(Instantiation, AnExceptionAtAnyPointLeavesNothing) {
    const FFGLViewportStruct viewport{0, 0, 64, 36};
    // The prototype and the entry points exist before the count.
    FFMixed warm = Call(FF_INSTANTIATE_GL, &viewport);
    ASSERT_FALSE(Failed(warm));
    Call(FF_DEINSTANTIATE_GL, nullptr, warm.PointerValue);
    fxtest::CountAllocations(true);
    FFMixed counted = Call(FF_INSTANTIATE_GL, &viewport);
    fxtest::CountAllocations(false);
    ASSERT_FALSE(Failed(counted));
    Call(FF_DEINSTANTIATE_GL, nullptr, counted.PointerValue);
    const int allocations = fxtest::OwnAllocationsCounted();
    ASSERT_GT(allocations, 50);

    const Leftovers before;
    // Twice over the same failure points: the first pass also warms the
    // driver's own caches, the second shows what stays behind per failure.
    auto failEach = [&](int* failures) {
        for (int n = 1; n <= allocations; n += n < 64 ? 1 : allocations / 64) {
            fxtest::FailAllocation(n);
            const FFMixed answer = Call(FF_INSTANTIATE_GL, &viewport);
            fxtest::FailAllocation(0);
            if (!Failed(answer)) {  // the allocation fell on a path that copes
                Call(FF_DEINSTANTIATE_GL, nullptr, answer.PointerValue);
                continue;
            }
            ++*failures;
            ASSERT_TRUE(Leftovers() == before) << "allocation " << n << ": " << fxtest::GLCensus::Take().Describe();
        }
    };
    int failures = 0;
    failEach(&failures);
    // The driver's own caches still grow now and then; a leak of ours would
    // grow every pass. The smaller of two more passes is compared.
    double grownKiB = 1e9;
    for (int pass = 0; pass < 2; ++pass) {
        const size_t heapBefore = mallinfo2().uordblks;
        int again = 0;
        failEach(&again);
        EXPECT_EQ(again, failures);
        grownKiB = std::min(grownKiB, (double(mallinfo2().uordblks) - double(heapBefore)) / 1024.0);
    }
    std::printf("%d failed instantiations per pass; heap %+.1f KiB over the quieter later pass\n", failures, grownKiB);
    EXPECT_GT(failures, 40);
    // One leaked instance alone holds more than 50 KiB.
    EXPECT_LT(grownKiB, 48.0);
}

}  // namespace
