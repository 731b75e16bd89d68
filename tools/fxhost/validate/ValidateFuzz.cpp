// Group 10: every code with every kind of argument, then random calls, on
// the prototype and on live instances. The process must survive.
#include "ValidateHost.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace fxhost {
namespace validate {

namespace {

constexpr FFUInt32 kHighestCode = 60;

// Arguments a host could send: plain values, null, and records whose
// pointer fields are null (the interface answers FF_FAIL for those).
enum class Argument { Zero, SmallValue, LargeValue, AllOnes, Null, ZeroRecord, SmallRecord, Count };

struct Record {
    alignas(8) std::array<uint8_t, 64> bytes{};
};

FFMixed MakeArgument(Argument kind, Rng& rng, Record* record) {
    FFMixed input;
    input.PointerValue = nullptr;
    switch (kind) {
    case Argument::Zero: break;
    case Argument::SmallValue: input.UIntValue = FFUInt32(rng.Below(rng.Below(2) ? 40 : 0x10000)); break;
    case Argument::LargeValue: input.UIntValue = FFUInt32(rng.Next()) | 0x80000000u; break;
    case Argument::AllOnes: input.UIntValue = 0xFFFFFFFFu; break;
    case Argument::Null: break;
    case Argument::ZeroRecord:
        record->bytes.fill(0);
        input.PointerValue = record->bytes.data();
        break;
    case Argument::SmallRecord:
        // Small numbers in every 32-bit field, zero in the upper halves so no
        // pointer field is anything but null.
        record->bytes.fill(0);
        for (size_t i = 0; i < record->bytes.size(); i += 8) {
            const FFUInt32 value = FFUInt32(rng.Below(3) == 0 ? rng.Next() : uint64_t(rng.Below(300)));
            std::memcpy(&record->bytes[i], &value, sizeof value);
        }
        input.PointerValue = record->bytes.data();
        break;
    case Argument::Count: break;
    }
    return input;
}

// Records whose fields hold pointers: only the zeroed form is safe to send.
bool HoldsPointers(FFUInt32 code) {
    return code == FF_PROCESS_OPENGL || code == FF_SET_HOSTINFO || code == FF_GET_THUMBNAIL ||
           code == FF_GET_PARAMETER_EVENTS || code == FF_GET_PARAMETER_GROUP || code == FF_GET_PARAMETER_DISPLAY_NAME ||
           code == FF_SET_PARAMETER;  // text parameters take a pointer at offset 8
}

// Codes whose input is a pointer to a record.
bool TakesRecord(FFUInt32 code) {
    switch (code) {
    case FF_SET_PARAMETER: case FF_PROCESS_OPENGL: case FF_INSTANTIATE_GL: case FF_SET_TIME: case FF_RESIZE:
    case FF_GET_PARAM_ELEMENT_NAME: case FF_GET_PARAM_ELEMENT_DEFAULT: case FF_SET_PARAM_ELEMENT_VALUE:
    case FF_SET_BEATINFO: case FF_SET_HOSTINFO: case FF_GET_RANGE: case FF_GET_THUMBNAIL: case FF_GET_FILE_EXTENSION:
    case FF_GET_PARAMETER_EVENTS: case FF_GET_ELEMENT_SEPARATOR: case FF_GET_PARAMETER_GROUP:
    case FF_GET_PARAMETER_DISPLAY_NAME: return true;
    default: return false;
    }
}

// A record code gets null, a small invalid pointer (below 64 KiB, never
// mapped) or a real record; a large number would be a wild pointer, which no
// plugin can refuse. Code 18 with random numbers would make huge instances.
bool Allowed(FFUInt32 code, Argument kind) {
    if (TakesRecord(code) && (kind == Argument::LargeValue || kind == Argument::AllOnes)) return false;
    if (code == FF_INSTANTIATE_GL && kind == Argument::SmallRecord) return false;
    if (HoldsPointers(code) && kind == Argument::SmallRecord) return false;
    return true;
}

}  // namespace

void RunFuzz(Harness& h) {
    std::vector<FFInstanceID> live;
    for (int i = 0; i < 2; ++i)
        if (FFInstanceID instance = h.Instantiate()) live.push_back(instance);
    h.recorder.Check("instantiate (code 18)", live.size() == 2, "two instances", std::to_string(live.size()));
    Record record;
    long calls = 0;
    const auto call = [&](FFUInt32 code, Argument kind, FFInstanceID instance) {
        const FFMixed input = MakeArgument(kind, h.rng, &record);
        h.recorder.Progress("code " + std::to_string(code) + ", argument kind " + std::to_string(int(kind)) +
                            (instance ? ", on an instance" : ", no instance"));
        h.stage.SetDecoy(true);
        const FFMixed answer = h.library->Call(code, input, instance);
        ++calls;
        if (code == FF_INSTANTIATE_GL && !IsFailedPointer(answer)) live.push_back(answer.PointerValue);
        if (code == FF_DEINSTANTIATE_GL && instance && answer.UIntValue == FF_SUCCESS)
            live.erase(std::remove(live.begin(), live.end(), instance), live.end());
        return answer;
    };

    // Every code with every argument kind, without an instance and on one.
    for (FFUInt32 code = 0; code <= kHighestCode; ++code)
        for (int k = 0; k < int(Argument::Count); ++k) {
            const Argument kind = Argument(k);
            if (!Allowed(code, kind)) continue;
            call(code, kind, nullptr);
            if (code == FF_DEINSTANTIATE_GL || live.empty()) continue;
            call(code, kind, live[size_t(h.rng.Below(int(live.size())))]);
        }
    h.recorder.Check("every code 0.." + std::to_string(kHighestCode) + " with every kind of argument", true,
                     "no crash", "survived " + std::to_string(calls) + " calls");

    // Random calls, de-instantiation included, new instances made as needed.
    const int iterations = ByLevel(h.level, 300, 20000);
    for (int i = 0; i < iterations; ++i) {
        FFUInt32 code = FFUInt32(h.rng.Below(int(kHighestCode) + 1));
        if (h.rng.Below(50) == 0) code = FFUInt32(h.rng.Next());
        Argument kind = Argument(h.rng.Below(int(Argument::Count)));
        if (!Allowed(code, kind)) kind = Argument::ZeroRecord;
        FFInstanceID instance = nullptr;
        if (!live.empty() && h.rng.Below(4) != 0) instance = live[size_t(h.rng.Below(int(live.size())))];
        if (code == FF_DEINSTANTIATE_GL && live.size() < 2) continue;
        if (code == FF_INSTANTIATE_GL && live.size() > 6) continue;
        call(code, kind, instance);
    }
    // What remains still works.
    std::string problem;
    for (FFInstanceID instance : live) {
        h.stage.SetDecoy(true);
        for (const ParamInfo& p : h.description.params)
            if (p.type != FF_TYPE_TEXT && p.type != FF_TYPE_FILE) h.SetFloat(instance, p.id, p.defaultValue);
        const std::string seen = h.FrameProblem(instance, 1);
        if (problem.empty() && !seen.empty()) problem = seen;
    }
    h.recorder.Check("random calls on the prototype and on instances", true, "no crash",
                     "survived " + std::to_string(iterations) + " calls");
    h.recorder.Check("instances render after the fuzzing, defaults restored", problem.empty(),
                     "success with finite premultiplied colours", problem);
    for (FFInstanceID instance : live) h.Deinstantiate(instance);
    h.debug.TakeErrors();
    h.recorder.Figure("calls", std::to_string(calls + iterations));
}

}  // namespace validate
}  // namespace fxhost
