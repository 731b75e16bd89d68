// An effect with one input texture, drawn through the main program.
#pragma once

#include "Plugin.h"

namespace ffglqs {

class Effect : public Plugin {
public:
    Effect();
    ~Effect() override;

    FFUInt32 OnRender(ProcessOpenGLStruct* process) override;

    // The first input texture, or null when the record carries none or one
    // with no hardware size (the picture's share of it divides by that).
    static const FFGLTextureStruct* GetInputTexture(const ProcessOpenGLStruct* process);
};

}  // namespace ffglqs
