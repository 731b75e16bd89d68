# GLEW for the Windows build: compiled here from Debian's glew source package
# into a static library, so the plugin needs no glew32.dll beside it.
#
# FX_GLEW_SOURCE_DIR may name an unpacked glew source folder; otherwise
# scripts/fetch-glew-source fetches one into the build tree at configure time.

set(FX_GLEW_SOURCE_DIR "" CACHE PATH "Unpacked glew source folder (holding src/glew.c)")

set(_fx_glew_dir "${FX_GLEW_SOURCE_DIR}")
if(NOT _fx_glew_dir)
  # Quick when the sources are already there.
  execute_process(
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-glew-source ${CMAKE_BINARY_DIR}/_deps/glew
    OUTPUT_VARIABLE _fx_glew_dir
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _fx_glew_result)
  if(NOT _fx_glew_result EQUAL 0)
    message(FATAL_ERROR "Fetching the glew source failed (${_fx_glew_result}); run "
                        "scripts/fetch-glew-source yourself or set FX_GLEW_SOURCE_DIR.")
  endif()
endif()

if(NOT EXISTS "${_fx_glew_dir}/src/glew.c" OR NOT EXISTS "${_fx_glew_dir}/include/GL/glew.h")
  message(FATAL_ERROR "No glew sources in '${_fx_glew_dir}'")
endif()
message(STATUS "GLEW sources: ${_fx_glew_dir}")

add_library(glew_static STATIC ${_fx_glew_dir}/src/glew.c)
# GLEW_STATIC keeps dllimport/dllexport out of glew.h for us and for glew.c;
# GLEW_NO_GLU because nothing here uses GLU.
target_compile_definitions(glew_static PUBLIC GLEW_STATIC GLEW_NO_GLU)
target_include_directories(glew_static SYSTEM PUBLIC ${_fx_glew_dir}/include)
target_link_libraries(glew_static PUBLIC opengl32)
set_target_properties(glew_static PROPERTIES POSITION_INDEPENDENT_CODE OFF)

add_library(fx_gl INTERFACE)
target_link_libraries(fx_gl INTERFACE glew_static)
