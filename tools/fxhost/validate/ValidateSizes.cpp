// Group 6: a different viewport and input size on every frame, down to 1x1
// and up to the largest texture the driver allows.
#include "ValidateHost.h"

#include <GL/glew.h>

#include <algorithm>

namespace fxhost {
namespace validate {

namespace {

// One frame's request: the viewport size and the input texture size, which may differ so the
// effect must scale its input.
struct Size {
    FFUInt32 width, height, inputWidth, inputHeight;
};

}  // namespace

void RunSizes(Harness& h) {
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    // The host target carries margins, so the widest viewport is a little
    // under the largest texture.
    const FFUInt32 widest = FFUInt32(maxTexture) - HostStage::kMarginLeft - HostStage::kMarginRight;
    // The fixed cases start and end at 160x90 and cover single pixels, odd sizes, tall and wide
    // strips, input smaller and larger than the viewport, and the widest strip the driver allows.
    std::vector<Size> sizes = {
        {160, 90, 160, 90}, {1, 1, 1, 1},       {2, 2, 2, 2},         {3, 5, 3, 5},       {161, 91, 161, 91},
        {16, 4000, 16, 4000}, {4000, 16, 4000, 16}, {20, 2000, 20, 2000}, {2000, 20, 2000, 20}, {97, 55, 320, 180},
        {320, 180, 97, 55}, {1, 300, 1, 300},   {300, 1, 300, 1},     {widest, 16, widest, 16}, {160, 90, 160, 90}};
    // Random sizes are appended after the fixed ones; how many comes from ByLevel with the harness
    // level.
    const int extra = ByLevel(h.level, 6, 80);
    for (int i = 0; i < extra; ++i) {
        // Adding 1 keeps every side at least one pixel; when Below(4) is 0 the bound is 1200
        // instead of 330.
        const FFUInt32 w = FFUInt32(1 + h.rng.Below(h.rng.Below(4) == 0 ? 1200 : 330));
        const FFUInt32 ht = FFUInt32(1 + h.rng.Below(h.rng.Below(4) == 0 ? 1200 : 250));
        // In about half the random cases the input matches the viewport.
        const bool sameInput = h.rng.Below(2) == 0;
        sizes.push_back({w, ht, sameInput ? w : FFUInt32(1 + h.rng.Below(400)), sameInput ? ht : FFUInt32(1 + h.rng.Below(300))});
    }
    FFInstanceID instance = h.InstantiateChecked();
    if (!instance) return;
    int frame = 0;
    {
        // The tallies live in this block, so they are finished before the instance is
        // deinstantiated below.
        Tally answers(h.recorder, "every size answers success with finite premultiplied colours",
                      "code 17 success, every viewport pixel valid");
        Tally inside(h.recorder, "drawing stays inside the viewport", "the host's pixels around the viewport untouched");
        Tally resize(h.recorder, "resize (code 23) on every size", "success");
        for (const Size& s : sizes) {
            const std::string where = std::to_string(s.width) + "x" + std::to_string(s.height) + " (input " +
                                      std::to_string(s.inputWidth) + "x" + std::to_string(s.inputHeight) + ")";
            std::string error;
            // A size the stage cannot arrange counts as a failed answer, and that entry is skipped
            // without using a frame number.
            if (!h.stage.Arrange(s.width, s.height, s.inputWidth, s.inputHeight, true, &error)) {
                answers.Fail(where + ": host stage " + error);
                continue;
            }
            const FFGLViewportStruct viewport = h.stage.Viewport();
            // Resize is sent with the stage's viewport before the input is uploaded and the frame
            // drawn.
            const uint64_t resized = Raw(h.CallPointer(FF_RESIZE, &viewport, instance));
            resize.Expect(resized == FF_SUCCESS, where + " answered " + Hex(resized));
            h.stage.UploadInput(frame);
            const std::string problem = h.FrameProblem(instance, frame++);
            answers.Expect(problem.empty(), where + ": " + problem);
            // CheckMargins reports any host pixel outside the viewport that the frame changed.
            const std::string margins = h.stage.CheckMargins();
            inside.Expect(margins.empty(), where + ": " + margins);
        }
    }
    h.Deinstantiate(instance);
    // Restores the 160x90 arrangement for whatever runs next.
    h.Arrange(160, 90);
    h.CheckDebugOutput("the size changes");
    h.recorder.Figure("sizes", std::to_string(sizes.size()));
    h.recorder.Figure("largest", std::to_string(widest) + "x16");
}

}  // namespace validate
}  // namespace fxhost
