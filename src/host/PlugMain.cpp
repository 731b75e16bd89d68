// The exported dispatcher: validates what the host hands in and answers
// each function code from the registration, the prototype or an instance.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "CFFGLPlugin.h"
#include "FFGLInterface.h"
#include "GLEntryPoints.h"
#include "PluginRegistration.h"
#include "platform.h"

namespace {

// The prototype answers every per-plugin query (parameter records, caps, short name) and supplies
// the defaults for new instances. It is created on first need by InitialisePlugin and deleted only
// by DeinitialisePlugin.
CFFGLPlugin* gPrototype = nullptr;
LogCallbackFn gLogCallback = nullptr;

// Every status code, count and enumerated answer goes through here. Writing the pointer member
// first clears the whole union before the 32-bit value lands in it.
FFMixed Answer(FFUInt32 value) {
    FFMixed m;
    m.PointerValue = nullptr;  // zero-extends the 32-bit answer
    m.UIntValue = value;
    return m;
}

// Used for answers the host reads as addresses: names, default texts, info records and new
// instances. Each of these points into memory that outlives the call.
FFMixed AnswerPointer(const void* pointer) {
    FFMixed m;
    m.PointerValue = const_cast<void*>(pointer);
    return m;
}

// Floats travel as their raw 32-bit pattern inside the integer slot, so 1.0f is answered as
// 0x3F800000. memcpy copies the bits without reinterpreting through a pointer cast.
FFMixed AnswerFloat(float value) {
    FFUInt32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return Answer(bits);
}

// The inverse of AnswerFloat, for values the host sends as bits. For example, 0x3F000000 gives
// back 0.5f.
float FloatFromBits(FFUInt32 bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// File parameters are handled as text everywhere here. They are defaulted, set and read as
// strings, never as floats.
bool IsTextType(FFUInt32 type) { return type == FF_TYPE_TEXT || type == FF_TYPE_FILE; }

// The object is accepted only when the factory reports success and actually produced one. A
// half-made object returned together with FF_FAIL is deleted here, so the caller owns nothing on
// failure and *out stays null.
FFUInt32 CreateWithFactory(const PluginRegistration& registration, CFFGLPlugin** out) {
    *out = nullptr;
    if (registration.factory == nullptr) return FF_FAIL;
    CFFGLPlugin* created = nullptr;
    FFUInt32 result = registration.factory(&created);
    if (result == FF_FAIL || created == nullptr) {
        delete created;
        return FF_FAIL;
    }
    *out = created;
    return FF_SUCCESS;
}

// The registration's initialise hook runs on every call, and its own failure code is passed back
// unchanged. The prototype, though, is created only once, so a repeated call with the prototype
// present just re-runs the hook.
FFUInt32 InitialisePlugin() {
    PluginRegistration* registration = GetPluginRegistration();
    if (registration == nullptr) return FF_FAIL;
    if (registration->initialise != nullptr) {
        FFUInt32 result = registration->initialise();
        if (result != FF_SUCCESS) return result;
    }
    if (gPrototype != nullptr) return FF_SUCCESS;
    return CreateWithFactory(*registration, &gPrototype);
}

// The prototype, created on demand; null if it cannot be.
CFFGLPlugin* Prototype() {
    // Initialising on demand lets query codes work even if the host never sent FF_INITIALISE_V2. A
    // failed attempt leaves gPrototype null, so the next query tries again.
    if (gPrototype == nullptr && InitialisePlugin() != FF_SUCCESS) return nullptr;
    return gPrototype;
}

// The prototype is deleted before the deinitialise hook runs. A later query through Prototype()
// simply creates a fresh one.
FFMixed DeinitialisePlugin() {
    PluginRegistration* registration = GetPluginRegistration();
    if (registration == nullptr) return Answer(FF_FAIL);
    delete gPrototype;
    gPrototype = nullptr;
    if (registration->deinitialise != nullptr) registration->deinitialise();
    return Answer(FF_SUCCESS);
}

// A new instance gets every parameter set to the prototype's default, then GL entry points are
// loaded and InitGL runs with the host's viewport. The answer is the instance pointer itself,
// which the host passes back as instanceID on later calls.
FFMixed InstantiateGL(const FFGLViewportStruct* viewport) {
    PluginRegistration* registration = GetPluginRegistration();
    if (registration == nullptr || viewport == nullptr) return Answer(FF_FAIL);
    CFFGLPlugin* prototype = Prototype();
    if (prototype == nullptr) return Answer(FF_FAIL);

    CFFGLPlugin* created = nullptr;
    // Instances come from the same factory as the prototype, so both share one parameter layout by
    // construction.
    if (CreateWithFactory(*registration, &created) != FF_SUCCESS) return Answer(FF_FAIL);
    // Whatever happens from here on (a failure answer or an exception such
    // as bad_alloc), the instance is cleaned up and deleted.
    std::unique_ptr<CFFGLPlugin> instance(created);
    bool glStarted = false;
    try {
        // Parameter ids run 0 to n-1 as counted by the prototype, so a plugin with 3 parameters
        // gets ids 0, 1 and 2 defaulted. A single refusal abandons the whole instantiation.
        for (FFUInt32 id = 0; id < prototype->GetNumParams(); ++id) {
            const ParamRecord* record = prototype->FindParamRecord(id);
            FFUInt32 result = IsTextType(record->type) ? instance->SetTextParameter(id, record->defaultText.c_str())
                                                       : instance->SetFloatParameter(id, record->defaultFloat);
            if (result == FF_FAIL) return Answer(FF_FAIL);
        }
        // This check comes after the defaults, so parameter setup never needs GL. The context is
        // also checked directly, because EnsureGLEntryPoints returns true at once after any
        // earlier success, even with no context current now.
        if (!EnsureGLEntryPoints() || platform::CurrentGLContext() == nullptr) return Answer(FF_FAIL);
        // Set before InitGL, so the catch below calls DeInitGL only once InitGL may have created
        // something.
        glStarted = true;
        // DeInitGL runs after a failed InitGL so that partly created GL resources are released
        // before unique_ptr deletes the object.
        if (instance->InitGL(viewport) != FF_SUCCESS) {
            instance->DeInitGL();
            return Answer(FF_FAIL);
        }
    } catch (...) {
        if (glStarted) {
            // DeInitGL may throw too. Swallowing that keeps the FF_FAIL answer and still lets
            // unique_ptr delete the instance on the way out.
            try {
                instance->DeInitGL();
            } catch (...) {
            }
        }
        return Answer(FF_FAIL);
    }
    // Ownership passes to the host here. Only FF_DEINSTANTIATE_GL deletes the object again.
    return AnswerPointer(instance.release());
}

// Codes 50 and 51: copies the text without a terminator.
FFMixed CopyText(const std::string& text, GetStringStruct* request) {
    // At most maxToWrite bytes are copied: a 10-character group with maxToWrite 4 writes just its
    // first 4. Both callers reject a null buffer or a zero size before calling this.
    size_t count = text.size() < request->maxToWrite ? text.size() : request->maxToWrite;
    if (count > 0) std::memcpy(request->buffer, text.data(), count);
    return Answer(FF_SUCCESS);
}

// The first switch answers the codes that need no instance, from the registration, the prototype
// or an optional instance. Every other code falls through to the second switch, which refuses when
// instanceID is null.
FFMixed Dispatch(FFUInt32 code, FFMixed input, CFFGLPlugin* instance) {
    switch (code) {
    case FF_GET_INFO: {
        PluginRegistration* registration = GetPluginRegistration();
        // This address is inside the registration's static storage, so it stays valid while the
        // library is loaded.
        return registration != nullptr ? AnswerPointer(&registration->records.info) : Answer(FF_FAIL);
    }
    case FF_GET_EXTENDED_INFO: {
        PluginRegistration* registration = GetPluginRegistration();
        return registration != nullptr ? AnswerPointer(&registration->records.extended) : Answer(FF_FAIL);
    }
    case FF_INITIALISE_V2:
        return Answer(InitialisePlugin());
    case FF_DEINITIALISE:
        return DeinitialisePlugin();
    case FF_INSTANTIATE_GL:
        // The viewport arrives as a pointer in the input union; InstantiateGL refuses a null one.
        return InstantiateGL(static_cast<const FFGLViewportStruct*>(input.PointerValue));

    case FF_GET_NUM_PARAMETERS: {
        CFFGLPlugin* prototype = Prototype();
        return prototype != nullptr ? Answer(prototype->GetNumParams()) : Answer(FF_FAIL);
    }
    case FF_GET_PARAMETER_NAME: {
        CFFGLPlugin* prototype = Prototype();
        const ParamRecord* record = prototype != nullptr ? prototype->FindParamRecord(input.UIntValue) : nullptr;
        // An unknown parameter answers a null pointer here instead of FF_FAIL.
        return AnswerPointer(record != nullptr ? record->name.c_str() : nullptr);
    }
    case FF_GET_PARAMETER_DEFAULT: {
        CFFGLPlugin* prototype = Prototype();
        const ParamRecord* record = prototype != nullptr ? prototype->FindParamRecord(input.UIntValue) : nullptr;
        if (record == nullptr) return Answer(FF_FAIL);
        // Text and file defaults are answered as pointers into the prototype's record, which stay
        // valid while the prototype lives. Every other type is answered as float bits.
        return IsTextType(record->type) ? AnswerPointer(record->defaultText.c_str()) : AnswerFloat(record->defaultFloat);
    }
    case FF_GET_PARAMETER_TYPE: {
        CFFGLPlugin* prototype = Prototype();
        const ParamRecord* record = prototype != nullptr ? prototype->FindParamRecord(input.UIntValue) : nullptr;
        return record != nullptr ? Answer(record->type) : Answer(FF_FAIL);
    }
    case FF_GET_PARAMETER_USAGE: {
        CFFGLPlugin* prototype = Prototype();
        const ParamRecord* record = prototype != nullptr ? prototype->FindParamRecord(input.UIntValue) : nullptr;
        return record != nullptr ? Answer(record->usage) : Answer(FF_FAIL);
    }
    case FF_GET_PLUGIN_CAPS: {
        CFFGLPlugin* prototype = Prototype();
        if (prototype == nullptr) return Answer(FF_FAIL);
        // Unknown caps answer 0. Negative input counts are clamped, so a GetMaxInputs() of -1
        // answers 0 rather than wrapping to a huge unsigned value.
        switch (input.UIntValue) {
        case FF_CAP_SET_TIME:
            return Answer(prototype->IsSetTimeSupported() ? 1u : 0u);
        case FF_CAP_MINIMUM_INPUT_FRAMES:
            return Answer(static_cast<FFUInt32>(prototype->GetMinInputs() < 0 ? 0 : prototype->GetMinInputs()));
        case FF_CAP_MAXIMUM_INPUT_FRAMES:
            return Answer(static_cast<FFUInt32>(prototype->GetMaxInputs() < 0 ? 0 : prototype->GetMaxInputs()));
        case FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION:
            return Answer(prototype->IsTopLeftTextureOrientationSupported() ? 1u : 0u);
        default:
            return Answer(0);
        }
    }
    case FF_GET_PLUGIN_SHORT_NAME: {
        CFFGLPlugin* prototype = Prototype();
        return AnswerPointer(prototype != nullptr ? prototype->GetShortName() : nullptr);
    }
    case FF_GET_RANGE: {
        auto* range = static_cast<RangeStruct*>(input.PointerValue);
        if (range == nullptr) return Answer(FF_FAIL);
        CFFGLPlugin* prototype = Prototype();
        if (prototype == nullptr) return Answer(FF_FAIL);
        const ParamRecord* record = prototype->FindParamRecord(range->parameterNumber);
        // An unknown parameter still succeeds and reports the range 0 to 1.
        range->min = record != nullptr ? record->range.min : 0.0f;
        range->max = record != nullptr ? record->range.max : 1.0f;
        return Answer(FF_SUCCESS);
    }
    case FF_GET_THUMBNAIL: {
        auto* thumbnail = static_cast<GetThumbnailStruct*>(input.PointerValue);
        // No thumbnail is ever offered. The sizes are zeroed when a struct is given, and the
        // answer is FF_FAIL either way.
        if (thumbnail != nullptr) {
            thumbnail->width = 0;
            thumbnail->height = 0;
        }
        return Answer(FF_FAIL);
    }
    case FF_GET_NUM_FILE_EXTENSIONS: {
        CFFGLPlugin* prototype = Prototype();
        if (prototype == nullptr) return Answer(FF_FAIL);
        const ParamRecord* record = prototype->FindParamRecord(input.UIntValue);
        // An unknown parameter counts as having 0 extensions rather than failing.
        return Answer(record != nullptr ? static_cast<FFUInt32>(record->fileExtensions.size()) : 0u);
    }
    case FF_GET_FILE_EXTENSION: {
        auto* request = static_cast<GetParamElementStruct*>(input.PointerValue);
        if (request == nullptr) return Answer(FF_FAIL);
        CFFGLPlugin* prototype = Prototype();
        const ParamRecord* record = prototype != nullptr ? prototype->FindParamRecord(request->ParameterNumber) : nullptr;
        // An out-of-range element answers null; for example, element 2 of a parameter with 2
        // extensions.
        if (record == nullptr || request->ElementNumber >= record->fileExtensions.size()) return AnswerPointer(nullptr);
        return AnswerPointer(record->fileExtensions[request->ElementNumber].c_str());
    }
    case FF_GET_NUM_ELEMENT_SEPARATORS: {
        CFFGLPlugin* prototype = Prototype();
        const ParamRecord* record = prototype != nullptr ? prototype->FindParamRecord(input.UIntValue) : nullptr;
        return Answer(record != nullptr ? static_cast<FFUInt32>(record->elementSeparators.size()) : 0u);
    }
    case FF_GET_ELEMENT_SEPARATOR: {
        auto* request = static_cast<GetParamElementStruct*>(input.PointerValue);
        if (request == nullptr) return Answer(FF_FAIL);
        CFFGLPlugin* prototype = Prototype();
        if (prototype == nullptr) return Answer(FF_FAIL);
        const ParamRecord* record = prototype->FindParamRecord(request->ParameterNumber);
        // An out-of-range separator answers FF_FAIL. A valid one is answered as a plain 32-bit
        // number, not as float bits.
        if (record == nullptr || request->ElementNumber >= record->elementSeparators.size()) return Answer(FF_FAIL);
        return Answer(record->elementSeparators[request->ElementNumber]);
    }
    case FF_GET_PARAMETER_GROUP: {
        auto* request = static_cast<GetStringStruct*>(input.PointerValue);
        // These are CopyText's preconditions: a non-null buffer with room for at least one byte.
        if (request == nullptr || request->buffer == nullptr || request->maxToWrite == 0) return Answer(FF_FAIL);
        CFFGLPlugin* prototype = Prototype();
        if (prototype == nullptr) return Answer(FF_FAIL);
        const ParamRecord* record = prototype->FindParamRecord(request->parameterNumber);
        // An unknown parameter copies an empty string, which writes nothing but still succeeds.
        return CopyText(record != nullptr ? record->group : std::string(), request);
    }

    // Answered by the instance when given, else by the prototype.
    case FF_GET_NUM_PARAMETER_ELEMENTS:
    case FF_GET_PARAMETER_VISIBILITY: {
        // An instance's records can differ from the prototype's, for example after
        // FF_SET_PARAM_ELEMENT_VALUE. So the instance is read whenever the host names one.
        CFFGLPlugin* owner = instance != nullptr ? instance : Prototype();
        const ParamRecord* record = owner != nullptr ? owner->FindParamRecord(input.UIntValue) : nullptr;
        if (record == nullptr) return Answer(FF_FAIL);
        return code == FF_GET_PARAMETER_VISIBILITY ? Answer(record->visible ? 1u : 0u)
                                                   : Answer(static_cast<FFUInt32>(record->elements.size()));
    }
    case FF_GET_PARAM_ELEMENT_NAME:
    case FF_GET_PARAM_ELEMENT_DEFAULT: {
        auto* request = static_cast<GetParamElementStruct*>(input.PointerValue);
        if (request == nullptr) return Answer(FF_FAIL);
        CFFGLPlugin* owner = instance != nullptr ? instance : Prototype();
        const ParamRecord* record = owner != nullptr ? owner->FindParamRecord(request->ParameterNumber) : nullptr;
        const bool exists = record != nullptr && request->ElementNumber < record->elements.size();
        if (code == FF_GET_PARAM_ELEMENT_NAME)
            return AnswerPointer(exists ? record->elements[request->ElementNumber].name.c_str() : nullptr);
        // Element defaults come back as float bits; a missing element is FF_FAIL rather than 0.
        return exists ? AnswerFloat(record->elements[request->ElementNumber].value) : Answer(FF_FAIL);
    }
    default:
        break;
    }

    // Everything below needs an instance.
    if (instance == nullptr) return Answer(FF_FAIL);

    switch (code) {
    case FF_GET_PARAMETER_DISPLAY: {
        const char* text = instance->GetParameterDisplay(input.UIntValue);
        return text != nullptr ? AnswerPointer(text) : Answer(FF_FAIL);
    }
    case FF_SET_PARAMETER: {
        auto* request = static_cast<const SetParameterStruct*>(input.PointerValue);
        if (request == nullptr) return Answer(FF_FAIL);
        CFFGLPlugin* prototype = Prototype();
        if (prototype == nullptr) return Answer(FF_FAIL);
        // The parameter type is taken from the prototype's record. An unknown parameter falls
        // through to SetFloatParameter, which decides whether to accept it.
        const ParamRecord* record = prototype->FindParamRecord(request->ParameterNumber);
        if (record != nullptr && IsTextType(record->type))
            return Answer(instance->SetTextParameter(request->ParameterNumber,
                                                     static_cast<const char*>(request->NewParameterValue.PointerValue)));
        // The float arrives as bits in the low 32 bits of the union; for example, 0x3F000000
        // decodes to 0.5f.
        const float value = FloatFromBits(request->NewParameterValue.UIntValue);
        // A NaN or infinity in a ranged parameter would poison every later
        // frame: keep the old value. An option takes it as "no option": option 0.
        const bool option = record != nullptr && record->type == FF_TYPE_OPTION;
        if (!option && !std::isfinite(value)) return Answer(FF_FAIL);
        return Answer(instance->SetFloatParameter(request->ParameterNumber, value));
    }
    case FF_GET_PARAMETER: {
        CFFGLPlugin* prototype = Prototype();
        if (prototype == nullptr) return Answer(FF_FAIL);
        // As with setting, the prototype's record decides whether this parameter is read as text
        // or as a float.
        const ParamRecord* record = prototype->FindParamRecord(input.UIntValue);
        if (record != nullptr && IsTextType(record->type)) {
            const char* text = instance->GetTextParameter(input.UIntValue);
            return text != nullptr ? AnswerPointer(text) : Answer(FF_FAIL);
        }
        // Float reads have no failure answer: whatever GetFloatParameter returns is sent back as
        // bits.
        return AnswerFloat(instance->GetFloatParameter(input.UIntValue));
    }
    case FF_GET_INPUT_STATUS:
        return Answer(instance->GetInputStatus(input.UIntValue));
    case FF_PROCESS_OPENGL: {
        auto* process = static_cast<ProcessOpenGLStruct*>(input.PointerValue);
        if (process == nullptr) return Answer(FF_FAIL);
        // Only the first input texture is inspected, and only when the host declares at least one.
        // A null first entry is allowed through.
        if (process->numInputTextures > 0) {
            if (process->inputTextures == nullptr) return Answer(FF_FAIL);
            const FFGLTextureStruct* texture = process->inputTextures[0];
            // The picture's share of the texture divides by these.
            if (texture != nullptr && (texture->HardwareWidth == 0 || texture->HardwareHeight == 0))
                return Answer(FF_FAIL);
        }
        // If the host never sent FF_CONNECT, the instance is connected on its first frame. The
        // flag makes this happen once, and FF_DEINSTANTIATE_GL disconnects it again.
        if (!instance->IsConnected()) {
            instance->Connect();
            instance->SetConnected(true);
        }
        return Answer(instance->ProcessOpenGL(process));
    }
    // The order here is disconnect, release GL, then delete. After this the host's instanceID no
    // longer names an object and must not be sent again.
    case FF_DEINSTANTIATE_GL:
        if (instance->IsConnected()) {
            instance->Disconnect();
            instance->SetConnected(false);
        }
        instance->DeInitGL();
        delete instance;
        return Answer(FF_SUCCESS);
    case FF_SET_TIME: {
        auto* seconds = static_cast<const double*>(input.PointerValue);
        // The time arrives as a pointer to a double. A NaN or infinite time is refused before the
        // instance sees it.
        if (seconds == nullptr || !std::isfinite(*seconds)) return Answer(FF_FAIL);
        return Answer(instance->SetTime(*seconds));
    }
    case FF_CONNECT: {
        // The connected flag changes only when the plugin's own Connect succeeds. After a failure,
        // the next FF_PROCESS_OPENGL attempts the connection again.
        FFUInt32 result = instance->Connect();
        if (result != FF_SUCCESS) return Answer(result);
        instance->SetConnected(true);
        return Answer(FF_SUCCESS);
    }
    case FF_DISCONNECT: {
        FFUInt32 result = instance->Disconnect();
        if (result != FF_SUCCESS) return Answer(result);
        instance->SetConnected(false);
        return Answer(FF_SUCCESS);
    }
    case FF_RESIZE: {
        auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
        if (viewport == nullptr) return Answer(FF_FAIL);
        return Answer(instance->Resize(viewport));
    }
    case FF_SET_PARAM_ELEMENT_VALUE: {
        auto* request = static_cast<const SetParamElementValueStruct*>(input.PointerValue);
        if (request == nullptr) return Answer(FF_FAIL);
        // This writes into the instance's own record only. The prototype's element defaults stay
        // untouched for later instances and for queries made without an instance.
        ParamRecord* record = instance->FindParamRecord(request->ParameterNumber);
        if (record == nullptr || request->ElementNumber >= record->elements.size()) return Answer(FF_FAIL);
        record->elements[request->ElementNumber].value = FloatFromBits(request->NewParameterValue.UIntValue);
        return Answer(FF_SUCCESS);
    }
    case FF_SET_BEATINFO: {
        auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
        // Both the tempo and the bar phase must be finite, or nothing is passed on.
        if (beat == nullptr || !std::isfinite(beat->bpm) || !std::isfinite(beat->barPhase)) return Answer(FF_FAIL);
        instance->SetBeatInfo(beat->bpm, beat->barPhase);
        return Answer(FF_SUCCESS);
    }
    case FF_SET_HOSTINFO: {
        auto* info = static_cast<const SetHostinfoStruct*>(input.PointerValue);
        if (info == nullptr) return Answer(FF_FAIL);
        instance->SetHostInfo(info->name, info->version);
        return Answer(FF_SUCCESS);
    }
    case FF_SET_SAMPLERATE:
        // The rate arrives as an unsigned value and is handed on as an int.
        instance->SetSampleRate(static_cast<int>(input.UIntValue));
        return Answer(FF_SUCCESS);
    case FF_GET_PARAMETER_EVENTS: {
        auto* request = static_cast<GetParamEventsStruct*>(input.PointerValue);
        if (request == nullptr) return Answer(FF_FAIL);
        // Events are refreshed first. numEvents goes in alongside the events array and is replaced
        // by whatever CollectParamEvents returns.
        instance->RefreshParamEvents();
        request->numEvents = instance->CollectParamEvents(request->events, request->numEvents);
        return Answer(FF_SUCCESS);
    }
    case FF_ENABLE_PLUGIN_CAP: {
        CFFGLPlugin* prototype = Prototype();
        // Top-left orientation is turned on in the instance only when the prototype supports it.
        // The answer is FF_FAIL either way.
        if (input.UIntValue == FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION && prototype != nullptr &&
            prototype->IsTopLeftTextureOrientationSupported())
            instance->EnableTopLeftTextureOrientation();
        return Answer(FF_FAIL);
    }
    case FF_GET_PARAMETER_DISPLAY_NAME: {
        auto* request = static_cast<GetStringStruct*>(input.PointerValue);
        if (request == nullptr || request->buffer == nullptr || request->maxToWrite == 0) return Answer(FF_FAIL);
        const ParamRecord* record = instance->FindParamRecord(request->parameterNumber);
        // The display name is read from the instance's record, unlike the group, which comes from
        // the prototype.
        return CopyText(record != nullptr ? record->displayName : std::string(), request);
    }
    default:
        return Answer(FF_FAIL);
    }
}

}  // namespace

FX_EXPORT FFMixed plugMain(FFUInt32 functionCode, FFMixed input, FFInstanceID instanceID) {
    // No exception may cross into the host.
    try {
        // The host's instanceID is the pointer FF_INSTANTIATE_GL answered, cast back as it is;
        // null means no instance.
        return Dispatch(functionCode, input, static_cast<CFFGLPlugin*>(instanceID));
    } catch (...) {
        return Answer(FF_FAIL);
    }
}

// Replaces any earlier callback with the new one; null clears it.
FX_EXPORT void SetLogCallback(LogCallbackFn callback) { gLogCallback = callback; }
