// Group 4: parameters set to values a host or an automation lane can send,
// read back, and the frames after them.
#include "ValidateHost.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace fxhost {
namespace validate {

namespace {

struct Hostile {
    const char* name;
    float value;
};

// Compares the bit patterns from FloatToBits rather than the floats, so a NaN sent and read back
// counts as the same value and -0 is told apart from +0, which == would not do.
bool SameBits(float a, float b) { return FloatToBits(a) == FloatToBits(b); }

}  // namespace

void RunParameters(Harness& h) {
    FFInstanceID instance = h.InstantiateChecked();
    // A zero instance ends the group here, before any frame is drawn or the "frames" figure is
    // recorded.
    if (!instance) return;
    // Counts every frame drawn in this group. It is passed to UploadInput and FrameProblem and is
    // reported as the "frames" figure at the end.
    int frame = 0;
    {
        Tally readBack(h.recorder, "in-range values read back (codes 8, 9)",
                       "success, and code 9 answers the bits sent, zero-extended");
        Tally hostile(h.recorder, "hostile values (NaN, Inf, -0, denormals, 1e30, out of range)",
                      "code 8 answers success or FF_FAIL; code 9 answers the value or one inside the range");
        Tally frames(h.recorder, "frames after hostile values", "success, finite premultiplied colours");
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        const float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
        for (const ParamInfo& p : h.description.params) {
            // Text and file parameters carry strings rather than floats, so none of the float
            // values below apply to them.
            if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE) continue;
            const std::string where = "parameter " + std::to_string(p.id) + " \"" + p.name + "\"";
            const bool option = p.type == FF_TYPE_OPTION;
            // For an option parameter the range is its element indices, so four element names give
            // low 0 and high 3. Other parameters use the declared min and max as they stand, even
            // if min exceeds max.
            const float high = option ? float(p.elementNames.size() - 1) : p.max;
            const float low = option ? 0.0f : p.min;
            // In range: what was sent comes back bit for bit.
            const int steps = ByLevel(h.level, 3, 12);
            // Spreads the values evenly from low to high, both ends included. For example, 3 steps
            // over 0..1 send 0, 0.5 and 1. For an option, s is clamped to high, so 3 steps with
            // high 1 send 0, 1, 1. The max(1, ...) keeps the divisor nonzero when there is a
            // single step.
            for (int s = 0; s < steps; ++s) {
                const float value = option ? float(std::min<int>(s, int(high)))
                                           : low + (high - low) * float(s) / float(std::max(1, steps - 1));
                const bool set = h.SetFloat(instance, p.id, value);
                const FFMixed got = h.CallValue(FF_GET_PARAMETER, p.id, instance);
                // The read-back must hold the exact bits sent, with the upper 32 bits of the raw
                // answer zero. A set that failed fails the check even if the read-back happens to
                // match.
                readBack.Expect(set && (Raw(got) >> 32) == 0 && got.UIntValue == FloatToBits(value),
                                where + " sent " + FloatText(value) + " (" + Hex(FloatToBits(value)) + "), code 9 " +
                                    Hex(Raw(got)) + (set ? "" : ", code 8 failed"));
            }
            // Each value is sent as it stands: none is clamped or rounded by the harness first.
            // The last three depend on the parameter's own range, so "half past the top" of an
            // option with high 3 is 3.5.
            const Hostile values[] = {{"NaN", nan},           {"+Inf", inf},           {"-Inf", -inf},
                                      {"-0", -0.0f},          {"denormal", denormal},  {"-denormal", -denormal},
                                      {"1e30", 1e30f},        {"-1e30", -1e30f},       {"below range", low - 1.0f},
                                      {"above range", high + 1.0f}, {"half past the top", high + 0.5f}};
            for (const Hostile& v : values) {
                // The code 8 record is built by hand instead of through SetFloat so that the raw
                // answer can be checked. Writing the pointer member first clears the whole value
                // before the 32-bit float bits go into UIntValue.
                SetParameterStruct set{};
                set.ParameterNumber = p.id;
                set.NewParameterValue.PointerValue = nullptr;
                set.NewParameterValue.UIntValue = FloatToBits(v.value);
                const uint64_t answer = Raw(h.CallPointer(FF_SET_PARAMETER, &set, instance));
                const FFMixed got = h.CallValue(FF_GET_PARAMETER, p.id, instance);
                const float back = BitsToFloat(got.UIntValue);
                // Three outcomes pass. The value is stored bit for bit with success. Or it is read
                // back as a finite value inside the range, with min and max taken either way
                // round. Or it is refused with FF_FAIL while the stored value stays finite.
                const bool stored = answer == FF_SUCCESS && SameBits(back, v.value);
                const bool sanitised = std::isfinite(back) && back >= std::min(low, high) && back <= std::max(low, high);
                const bool kept = answer == FF_FAIL;  // refused: any earlier value may remain
                hostile.Expect((answer == FF_SUCCESS || answer == FF_FAIL) && (Raw(got) >> 32) == 0 &&
                                   (stored || sanitised || (kept && std::isfinite(back))),
                               where + " " + v.name + ": code 8 " + Hex(answer) + ", code 9 " + Hex(Raw(got)));
                // Every hostile value is followed by one drawn frame, and FrameProblem must report
                // nothing for it.
                h.stage.UploadInput(frame);
                const std::string problem = h.FrameProblem(instance, frame++);
                frames.Expect(problem.empty(), where + " = " + v.name + ": " + problem);
            }
            // Back to the default before the next parameter.
            h.SetFloat(instance, p.id, p.defaultValue);
        }
        // Every parameter hostile at once, then random values.
        const int randomFrames = ByLevel(h.level, 5, 60);
        // In each random frame every float parameter gets one of the seven choices: five hostile
        // constants, a value in -10..10, or one inside its declared range. Below(7) must match the
        // number of entries in choices.
        for (int f = 0; f < randomFrames; ++f) {
            for (const ParamInfo& p : h.description.params) {
                if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE) continue;
                const float choices[] = {nan, inf, -inf, 1e30f, -1e30f, h.rng.Float(-10.0f, 10.0f),
                                         h.rng.Float(p.min, p.max)};
                h.SetFloat(instance, p.id, choices[h.rng.Below(7)]);
            }
            h.stage.UploadInput(frame);
            const std::string problem = h.FrameProblem(instance, frame++);
            frames.Expect(problem.empty(), "all parameters random and hostile: " + problem);
        }
    }
    {
        Tally indices(h.recorder, "parameter codes with indices that do not exist (codes 7, 8, 9, 37)",
                      "FF_FAIL or null for 7 and 8, 37; 0 or FF_FAIL for 9; nothing changes");
        const FFUInt32 count = FFUInt32(h.description.params.size());
        // Probes the first index past the end, the one after it, and the two largest 32-bit
        // values. With 3 parameters these are 3, 4, 0x7FFFFFFF and 0xFFFFFFFF.
        for (const FFUInt32 i : {count, count + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            const std::string where = "index " + std::to_string(i);
            SetParameterStruct set{};
            set.ParameterNumber = i;
            set.NewParameterValue.PointerValue = nullptr;
            set.NewParameterValue.UIntValue = FloatToBits(0.5f);
            const uint64_t setAnswer = Raw(h.CallPointer(FF_SET_PARAMETER, &set, instance));
            indices.Expect(setAnswer == FF_FAIL, where + " code 8 " + Hex(setAnswer));
            const uint64_t getAnswer = Raw(h.CallValue(FF_GET_PARAMETER, i, instance));
            // For an index that does not exist, code 9 may answer either 0 or FF_FAIL. Any other
            // raw value fails.
            indices.Expect(getAnswer == 0 || getAnswer == FF_FAIL, where + " code 9 " + Hex(getAnswer));
            const FFMixed display = h.CallValue(FF_GET_PARAMETER_DISPLAY, i, instance);
            indices.Expect(IsFailedPointer(display), where + " code 7 " + Hex(Raw(display)));
            SetParamElementValueStruct element{};
            element.ParameterNumber = i;
            element.ElementNumber = 0;
            element.NewParameterValue.PointerValue = nullptr;
            // Code 37 gets a record whose value pointer is null, so refusing a missing index must
            // not depend on reading the value.
            const uint64_t elementAnswer = Raw(h.CallPointer(FF_SET_PARAM_ELEMENT_VALUE, &element, instance));
            indices.Expect(elementAnswer == FF_FAIL, where + " code 37 " + Hex(elementAnswer));
        }
        Tally display(h.recorder, "parameter display texts (code 7)", "a zero-terminated text within 256 bytes");
        for (const ParamInfo& p : h.description.params) {
            if (p.type == FF_TYPE_TEXT || p.type == FF_TYPE_FILE) continue;
            const FFMixed text = h.CallValue(FF_GET_PARAMETER_DISPLAY, p.id, instance);
            // strnlen returns 256 only when no terminator appears in the first 256 bytes, so the
            // check needs a zero byte at offset 255 or earlier.
            display.Expect(!IsFailedPointer(text) && strnlen(static_cast<const char*>(text.PointerValue), 256) < 256,
                           "parameter " + std::to_string(p.id) + " display " + Hex(Raw(text)));
        }
        // One frame after all the bad-index and display calls shows that the instance still draws.
        const std::string problem = h.FrameProblem(instance, frame++);
        indices.Expect(problem.empty(), "frame after them: " + problem);
    }
    h.Deinstantiate(instance);
    h.recorder.Figure("frames", std::to_string(frame));
}

}  // namespace validate
}  // namespace fxhost
