// A GLSL text constant with the place it is written: the file, and the line
// of that file its first line is on. Assembly puts a #line line before each
// text of a program, so that a compiler's message names the line of the
// file the text is written in. Written as
//   const GLSLText kMyEffectFS = {__FILE__, __LINE__, R"(
//   ...
//   )"};
// with __LINE__ on the line where the text starts.
#pragma once

struct GLSLText {
    const char* file;
    int line;
    const char* text;
    constexpr operator const char*() const { return text; }
};
