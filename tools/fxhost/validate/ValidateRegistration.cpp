// Group 1: the registration record and every instance-less query.
#include "ValidateHooks.h"
#include "ValidateHost.h"

#include <cmath>
#include <cstring>
#include <set>

namespace fxhost {
namespace validate {

namespace {

// A 32-bit answer must come back zero-extended: the upper half of the raw 64-bit value has to be
// zero.
bool Upper32Clear(FFMixed answer) { return (Raw(answer) >> 32) == 0; }

bool IsPointer(FFMixed answer) { return !IsFailedPointer(answer); }

// A zero-terminated printable text within `limit` bytes, or why not.
bool ReadText(const void* pointer, size_t limit, std::string* text, std::string* why) {
    // Each failure writes its reason to *why and returns false. When the text is only rejected for
    // a control character, *text has already been filled.
    if (!pointer) {
        *why = "null";
        return false;
    }
    const char* chars = static_cast<const char*>(pointer);
    const size_t length = strnlen(chars, limit);
    // strnlen returns the limit only when no zero byte lies within it. With a limit of 512, a text
    // needs its terminator at byte 511 or earlier.
    if (length == limit) {
        *why = "not terminated within " + std::to_string(limit) + " bytes";
        return false;
    }
    *text = std::string(chars, length);
    // Rejects bytes below 0x20 and DEL. Because of the unsigned cast, bytes from 0x80 up pass, so
    // UTF-8 text is accepted.
    for (const char c : *text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            *why = "control character in \"" + *text + "\"";
            return false;
        }
    return true;
}

bool IsKnownType(FFUInt32 type) {
    // Accepts every type up to FF_TYPE_YPOS, the span FF_TYPE_STANDARD to FF_TYPE_FILE,
    // FF_TYPE_TEXT and the numbers 15, 16 and 17. Anything else fails the type check.
    return type <= FF_TYPE_YPOS || (type >= FF_TYPE_STANDARD && type <= FF_TYPE_FILE) || type == FF_TYPE_TEXT ||
           type == 15 || type == 16 || type == 17;
}

bool IsTextType(FFUInt32 type) { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }

void CheckInfo(Harness& h) {
    Tally tally(h.recorder, "info record (code 0)", "API 2.x, 4-character ID, zero-padded name, type 0..2");
    const FFMixed answer = h.CallValue(FF_GET_INFO, 0);
    // If code 0 does not answer a record, no field can be read, so the remaining info checks are
    // skipped.
    if (!tally.Expect(IsPointer(answer), "answer " + Hex(Raw(answer)))) return;
    const auto* info = static_cast<const PluginInfoStruct*>(answer.PointerValue);
    tally.Expect(info->APIMajorVersion == 2, "API major " + std::to_string(info->APIMajorVersion));
    // Every byte of the ID must be printable and not a space. Where char is signed, bytes of 0x80
    // and up turn negative and fail as well.
    for (const char c : info->PluginUniqueID)
        tally.Expect(c > 0x20 && c < 0x7F, "ID byte " + std::to_string(int(c)));
    const size_t nameLength = strnlen(info->PluginName, sizeof info->PluginName);
    tally.Expect(nameLength > 0, "empty name");
    // Bytes before the first zero must be printable, and every byte after it up to the end of the
    // array must be zero. A name that fills the whole array without a zero has no padding to
    // check.
    for (size_t i = 0; i < sizeof info->PluginName; ++i) {
        const char c = info->PluginName[i];
        if (i < nameLength) tally.Expect(c >= 0x20 && c < 0x7F, "name byte " + std::to_string(int(c)));
        else tally.Expect(c == 0, "name byte " + std::to_string(i) + " after the end is " + std::to_string(int(c)));
    }
    tally.Expect(info->PluginType <= 2, "type " + std::to_string(info->PluginType));
    // Records the name only up to its first zero, so the padding never reaches the report.
    h.recorder.Figure("plugin", std::string(info->PluginName, nameLength));
}

void CheckExtendedInfo(Harness& h) {
    Tally tally(h.recorder, "extended info (code 13)", "a record with terminated description and about texts");
    const FFMixed answer = h.CallValue(FF_GET_EXTENDED_INFO, 0);
    if (!tally.Expect(IsPointer(answer), "answer " + Hex(Raw(answer)))) return;
    const auto* info = static_cast<const PluginExtendedInfoStruct*>(answer.PointerValue);
    std::string text, why;
    // Both texts may be up to 65536 bytes long. The same text and why buffers serve both reads.
    tally.Expect(ReadText(info->Description, 65536, &text, &why), "description " + why);
    tally.Expect(ReadText(info->About, 65536, &text, &why), "about " + why);
}

void CheckCapabilities(Harness& h, FFUInt32 pluginType) {
    Tally tally(h.recorder, "capabilities (code 10)", "0 or 1 flags, min inputs <= max inputs, unknown caps 0");
    // Each capability answer must fit in 32 bits; the lambda returns only the low half for the
    // checks below.
    const auto cap = [&](FFUInt32 number) {
        const FFMixed answer = h.CallValue(FF_GET_PLUGIN_CAPS, number);
        tally.Expect(Upper32Clear(answer), "capability " + std::to_string(number) + " answer " + Hex(Raw(answer)));
        return answer.UIntValue;
    };
    for (const FFUInt32 flag : {FFUInt32(FF_CAP_SET_TIME), FFUInt32(FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION)})
        tally.Expect(cap(flag) <= 1, "capability " + std::to_string(flag) + " answers " + std::to_string(cap(flag)));
    const FFUInt32 minInputs = cap(FF_CAP_MINIMUM_INPUT_FRAMES), maxInputs = cap(FF_CAP_MAXIMUM_INPUT_FRAMES);
    // The input counts must be ordered and the maximum must stay below 64. For example, min 1 and
    // max 2 pass, while min 2 and max 1 fail.
    tally.Expect(minInputs <= maxInputs && maxInputs < 64,
                 "inputs min " + std::to_string(minInputs) + " max " + std::to_string(maxInputs));
    if (pluginType == FF_EFFECT) tally.Expect(maxInputs >= 1, "an effect with no input");
    // Capability numbers outside the known set must answer 0, not FF_FAIL.
    for (const FFUInt32 unknown : {4u, 7u, 200u, 0xFFFFFFFFu})
        tally.Expect(cap(unknown) == 0, "capability " + std::to_string(unknown) + " answers " + Hex(cap(unknown)));
}

void CheckParameters(Harness& h, FFUInt32 count) {
    Tally records(h.recorder, "parameter records (codes 5, 6, 15, 31, 32, 41, 45)",
                  "terminated unique names, known types, defaults inside their ranges, 32-bit answers");
    Tally options(h.recorder, "option parameters (codes 31, 35, 36)",
                  "at least one element, each with a terminated label and a finite value, labels distinct");
    std::set<std::string> names;
    for (FFUInt32 i = 0; i < count; ++i) {
        const std::string where = "parameter " + std::to_string(i);
        std::string name, why;
        const FFMixed nameAnswer = h.CallValue(FF_GET_PARAMETER_NAME, i);
        // A parameter whose name cannot be read is skipped entirely. The message shows the reason
        // when a pointer came back, or the raw answer when none did.
        if (!records.Expect(IsPointer(nameAnswer) && ReadText(nameAnswer.PointerValue, 512, &name, &why),
                            where + " name " + (IsPointer(nameAnswer) ? why : Hex(Raw(nameAnswer)))))
            continue;
        // insert returns false in .second for a name already seen, so names must be unique across
        // every parameter, not just nonempty.
        records.Expect(!name.empty() && names.insert(name).second, where + " name \"" + name + "\" empty or repeated");
        const FFMixed typeAnswer = h.CallValue(FF_GET_PARAMETER_TYPE, i);
        const FFUInt32 type = typeAnswer.UIntValue;
        records.Expect(Upper32Clear(typeAnswer) && IsKnownType(type), where + " type " + Hex(Raw(typeAnswer)));
        const FFMixed usage = h.CallValue(FF_GET_PARAMETER_USAGE, i);
        // Usage may be any 32-bit value except FF_FAIL.
        records.Expect(Upper32Clear(usage) && usage.UIntValue != FF_FAIL, where + " usage " + Hex(Raw(usage)));
        const FFMixed visible = h.CallValue(FF_GET_PARAMETER_VISIBILITY, i);
        // The raw visibility answer must be exactly 0 or 1, which also rules out upper bits being
        // set.
        records.Expect(Raw(visible) <= 1, where + " visibility " + Hex(Raw(visible)));
        const FFMixed elementsAnswer = h.CallValue(FF_GET_NUM_PARAMETER_ELEMENTS, i);
        const FFUInt32 elements = elementsAnswer.UIntValue;
        records.Expect(Upper32Clear(elementsAnswer) && elements >= 1 && elements < 65536,
                       where + " element count " + Hex(Raw(elementsAnswer)));
        const FFMixed defaultAnswer = h.CallValue(FF_GET_PARAMETER_DEFAULT, i);
        // For text and file parameters the default is a pointer to text, so the range and
        // numeric-default checks do not apply to them.
        if (IsTextType(type)) {
            std::string text;
            records.Expect(IsPointer(defaultAnswer) && ReadText(defaultAnswer.PointerValue, 65536, &text, &why),
                           where + " default text " + why);
            continue;
        }
        // Both bounds start at -1 before code 15 fills them. The answer must be FF_SUCCESS with
        // finite bounds and min <= max.
        RangeStruct range{i, -1.0f, -1.0f};
        const FFMixed rangeAnswer = h.CallPointer(FF_GET_RANGE, &range);
        records.Expect(Raw(rangeAnswer) == FF_SUCCESS && std::isfinite(range.min) && std::isfinite(range.max) &&
                           range.min <= range.max,
                       where + " range answer " + Hex(Raw(rangeAnswer)) + " (" + FloatText(range.min) + ", " +
                           FloatText(range.max) + ")");
        const float value = BitsToFloat(defaultAnswer.UIntValue);
        // A default that is not a finite 32-bit float leaves nothing to compare against the range
        // or the elements, so the rest of this parameter is skipped.
        if (!records.Expect(Upper32Clear(defaultAnswer) && std::isfinite(value),
                            where + " default " + Hex(Raw(defaultAnswer))))
            continue;
        if (type == FF_TYPE_OPTION) {
            // An option default must be a whole element index. With 3 elements, 0, 1 and 2 pass,
            // while 1.5 or 3 fail.
            records.Expect(value >= 0.0f && value <= float(elements - 1) && value == std::floor(value),
                           where + " default option " + FloatText(value) + " of " + std::to_string(elements));
            std::set<std::string> labels;
            // Labels are read for at most 1024 elements, even when the count allows up to 65535.
            // They must be distinct within this one parameter.
            for (FFUInt32 e = 0; e < elements && e < 1024; ++e) {
                const GetParamElementStruct element{i, e};
                std::string label;
                const FFMixed labelAnswer = h.CallPointer(FF_GET_PARAM_ELEMENT_NAME, &element);
                options.Expect(IsPointer(labelAnswer) && ReadText(labelAnswer.PointerValue, 512, &label, &why) &&
                                   labels.insert(label).second,
                               where + " element " + std::to_string(e) + " label \"" + label + "\" " + why);
                const FFMixed elementValue = h.CallPointer(FF_GET_PARAM_ELEMENT_DEFAULT, &element);
                options.Expect(Upper32Clear(elementValue) && std::isfinite(BitsToFloat(elementValue.UIntValue)),
                               where + " element " + std::to_string(e) + " value " + Hex(Raw(elementValue)));
            }
        } else {
            // A numeric default must lie inside the range read above, with both ends included.
            records.Expect(value >= range.min && value <= range.max,
                           where + " default " + FloatText(value) + " outside (" + FloatText(range.min) + ", " +
                               FloatText(range.max) + ")");
        }
    }
    h.recorder.Figure("parameters", std::to_string(count));
}

void CheckMissingRecords(Harness& h, FFUInt32 count) {
    Tally tally(h.recorder, "queries for parameters that do not exist",
                "null names and labels, FF_FAIL types and defaults, range (0, 1)");
    // Uses the same four out-of-range indices as the parameter group, relative to the count that
    // code 4 reported.
    for (const FFUInt32 i : {count, count + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const std::string where = "index " + std::to_string(i);
        const FFMixed name = h.CallValue(FF_GET_PARAMETER_NAME, i);
        tally.Expect(IsFailedPointer(name), where + " name " + Hex(Raw(name)));
        for (const FFUInt32 code : {FFUInt32(FF_GET_PARAMETER_DEFAULT), FFUInt32(FF_GET_PARAMETER_TYPE),
                                    FFUInt32(FF_GET_NUM_PARAMETER_ELEMENTS), FFUInt32(FF_GET_PARAMETER_USAGE)}) {
            const FFMixed answer = h.CallValue(code, i);
            tally.Expect(Raw(answer) == FF_FAIL, where + " code " + std::to_string(code) + " " + Hex(Raw(answer)));
        }
        const GetParamElementStruct element{i, 0};
        const FFMixed label = h.CallPointer(FF_GET_PARAM_ELEMENT_NAME, &element);
        tally.Expect(IsFailedPointer(label), where + " element label " + Hex(Raw(label)));
        const FFMixed value = h.CallPointer(FF_GET_PARAM_ELEMENT_DEFAULT, &element);
        tally.Expect(Raw(value) == FF_FAIL, where + " element value " + Hex(Raw(value)));
        // Both bounds start at -5, so a pass needs the plugin itself to write the (0, 1) range
        // with success.
        RangeStruct range{i, -5.0f, -5.0f};
        const FFMixed rangeAnswer = h.CallPointer(FF_GET_RANGE, &range);
        tally.Expect(Raw(rangeAnswer) == FF_SUCCESS && range.min == 0.0f && range.max == 1.0f,
                     where + " range " + Hex(Raw(rangeAnswer)) + " (" + FloatText(range.min) + ", " +
                         FloatText(range.max) + ")");
    }
    // An element past the last of an existing record.
    for (FFUInt32 i = 0; i < count; ++i) {
        const FFUInt32 elements = h.CallValue(FF_GET_NUM_PARAMETER_ELEMENTS, i).UIntValue;
        // The element count itself is the first element number past the last, so its label must
        // come back as a failed pointer.
        const GetParamElementStruct element{i, elements};
        const FFMixed label = h.CallPointer(FF_GET_PARAM_ELEMENT_NAME, &element);
        tally.Expect(IsFailedPointer(label), "parameter " + std::to_string(i) + " element " +
                                                 std::to_string(elements) + " label " + Hex(Raw(label)));
    }
}

void CheckNullPointers(Harness& h) {
    Tally tally(h.recorder, "instance-less codes with a null record", "FF_FAIL, no crash");
    // Each of these codes takes a pointer argument, and given null each must answer a failed
    // pointer rather than dereference it.
    for (const FFUInt32 code : {FFUInt32(FF_GET_PARAM_ELEMENT_NAME), FFUInt32(FF_GET_PARAM_ELEMENT_DEFAULT),
                                FFUInt32(FF_GET_RANGE), FFUInt32(FF_GET_THUMBNAIL), FFUInt32(FF_GET_FILE_EXTENSION),
                                FFUInt32(FF_GET_ELEMENT_SEPARATOR), FFUInt32(FF_GET_PARAMETER_GROUP),
                                FFUInt32(FF_INSTANTIATE_GL)}) {
        const FFMixed answer = h.CallPointer(code, nullptr);
        tally.Expect(IsFailedPointer(answer), "code " + std::to_string(code) + " answers " + Hex(Raw(answer)));
    }
    // Width and height start at 77 with a null buffer. A pass is either success, or FF_FAIL with
    // both sizes cleared to 0.
    GetThumbnailStruct thumbnail{77, 77, nullptr};
    const FFMixed answer = h.CallPointer(FF_GET_THUMBNAIL, &thumbnail);
    tally.Expect(Raw(answer) == FF_SUCCESS || (Raw(answer) == FF_FAIL && thumbnail.width == 0 && thumbnail.height == 0),
                 "thumbnail answer " + Hex(Raw(answer)) + " size " + std::to_string(thumbnail.width) + "x" +
                     std::to_string(thumbnail.height));
}

void CheckUnknownCodes(Harness& h) {
    Tally tally(h.recorder, "codes outside the interface", "FF_FAIL");
    // Each code in this list is called with argument 0, and each must answer FF_FAIL.
    for (const FFUInt32 code : {3u, 14u, 24u, 25u, 26u, 27u, 28u, 29u, 30u, 52u, 53u, 99u, 1000u, 0xFFFFFFFFu}) {
        const FFMixed answer = h.CallValue(code, 0);
        tally.Expect(Raw(answer) == FF_FAIL, "code " + std::to_string(code) + " answers " + Hex(Raw(answer)));
    }
}

}  // namespace

void RunRegistration(Harness& h) {
    // Every query below runs without an instance: none may touch GL.
    h.stage.SetDecoy(true);
    // The census taken here is compared after the hook scope closes; any difference names objects
    // made during the queries.
    const Census before = Census::Take();
    FFUInt32 count = 0;
    long glCalls = 0;
    std::string called;
    {
        // The call count and the called names must be read before this scope ends at the closing
        // brace.
        HookScope hooks(CommonHooks(), HookMode::Count);
        // A fresh prototype inside the watched span.
        const FFMixed deinit = h.CallValue(FF_DEINITIALISE, 0);
        const FFMixed init = h.CallValue(FF_INITIALISE_V2, 0);
        const FFMixed again = h.CallValue(FF_INITIALISE_V2, 0);
        h.recorder.Check("deinitialise then initialise twice (codes 2, 34, 34)",
                         Raw(deinit) == FF_SUCCESS && Raw(init) == FF_SUCCESS && Raw(again) == FF_SUCCESS,
                         "success 0 each", Hex(Raw(deinit)) + ", " + Hex(Raw(init)) + ", " + Hex(Raw(again)));
        CheckInfo(h);
        CheckExtendedInfo(h);
        const FFMixed info = h.CallValue(FF_GET_INFO, 0);
        // Code 0 is asked again only to find the plugin type. Without a record, type 0 is used, so
        // the effect-only input check is skipped.
        const FFUInt32 type = IsPointer(info) ? static_cast<const PluginInfoStruct*>(info.PointerValue)->PluginType : 0;
        CheckCapabilities(h, type);
        const FFMixed countAnswer = h.CallValue(FF_GET_NUM_PARAMETERS, 0);
        const bool countOk = Upper32Clear(countAnswer) && countAnswer.UIntValue < 4096;
        h.recorder.Check("parameter count (code 4)", countOk, "a count below 4096, zero-extended", Hex(Raw(countAnswer)));
        // An invalid count becomes 0. The per-parameter checks then do nothing, and the
        // missing-record probes start at index 0.
        count = countOk ? countAnswer.UIntValue : 0;
        CheckParameters(h, count);
        CheckMissingRecords(h, count);
        CheckNullPointers(h);
        CheckUnknownCodes(h);
        glCalls = hooks.TotalCalls();
        called = hooks.CalledNames();
    }
    const std::string census = before.Difference(Census::Take());
    const std::string state = h.stage.CheckDecoy();
    // All three conditions must hold. The seen text joins whatever was found: the hooked names,
    // the census difference and the state change.
    h.recorder.Check("instance-less queries make no GL call", glCalls == 0 && census.empty() && state.empty(),
                     "no GL entry point called, no object made, host state untouched",
                     (called.empty() ? "" : called + "; ") + census + (state.empty() ? "" : "; " + state));
    h.CheckDebugOutput("the queries");
}

}  // namespace validate
}  // namespace fxhost
