// The state passes: the effect's state program, with memory across frames,
// run stateIterations times per frame into a ping-pong pair that the main
// program reads as stateTex.
#pragma once

#include <string>

#include "CapabilityFrame.h"
#include "PingPong.h"
#include "ShaderProgram.h"

class PrePass;

class StatePasses {
public:
    static constexpr GLuint kUnit = 8;

    // `label` names the program in a failed build's report.
    bool BuildProgram(const std::string& vertexText, const std::string& fragmentText,
                      ffglex::ShaderProgram::Label label);
    // Sizes the pair, steps the clock (resetting the memory after a pause
    // over 1 s, backwards time or a re-creation) and draws `iterations` times.
    void Run(const CapabilityFrame& frame, float scale, int iterations, const PrePass* pre);
    // stateTexel and stateDt for the main program; nothing when the pair is absent.
    void SetUniforms(ffglex::ShaderProgram& program) const;
    // Clean-up: the pair and program go, the last update time resets; the
    // pair's index stays.
    void Release();

    bool Exists() const { return width > 0; }
    GLuint Width() const { return width; }
    GLuint Height() const { return height; }
    float Dt() const { return dt; }
    int Flips() const { return flips; }  // pair flips since construction
    GLuint Texture() const { return pair.Current().GetTextureId(); }
    GLuint ProgramId() const { return program.GetProgramId(); }

private:
    bool EnsurePair(GLuint w, GLuint h);
    void ClearPair();

    ffglex::ShaderProgram program;
    PingPongPair pair;
    GLuint width = 0, height = 0;  // zero: the pair is absent
    double lastTime = -1.0;
    float dt = 1.0f / 60.0f;
    int flips = 0;
};
