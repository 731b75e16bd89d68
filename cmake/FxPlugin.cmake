# add_fx_plugin: turns an effect's files into a plugin library built on the
# engine (the fx_engine objects), checks its parameters and programs while
# building, and gives it its tests.
#
#   add_fx_plugin(TARGET
#                 SOURCES file...          the effect's files (its class, its GLSL)
#                 PRODUCT "Name"           the version resource's product name
#                 DESCRIPTION "Text"       the version resource's description
#                 [TESTS file...]          the effect's tests: one test program,
#                                          TARGET_tests, that drives the loaded
#                                          plugin (tests/plugin's support)
#                 [EFFECT_OBJECTS name])   the effect's object library, for tests
#                                          and tools (default TARGET_effect)
#
# The plugin is libTARGET.so on Linux and TARGET.dll on Windows. It holds every
# engine object, the dispatcher among them (an object library, never an archive
# that would drop what nothing references), exports only plugMain and
# SetLogCallback, and on Windows carries the version resource and needs no DLL
# beyond the system's. The effect's registration names the plugin; its
# version is the project's (FX_VERSION_MAJOR, FX_VERSION_MINOR).
#
# Before the plugin is made, TARGET_fxcheck (a native program of the effect's
# objects, tools/fxcheck) checks the effect's parameter names, warns of
# capabilities its text uses without switching them on, and compiles every
# program its text becomes with glslangValidator as GLSL 410 core: an error
# fails the build at the line of the author's file. The Windows cross build
# runs the tool of the native build named by FX_NATIVE_BUILD (scripts/cross-build
# passes it), brought up to date first; without one it says the check is skipped.
set(FX_PLUGIN_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/FxPlugin.rc.in)
set(FX_PLUGIN_EXPORTS_MAP ${PROJECT_SOURCE_DIR}/src/exports.map)
set(FX_CHECK_MAIN ${PROJECT_SOURCE_DIR}/tools/fxcheck/main.cpp)

find_program(FX_GLSLANG_VALIDATOR glslangValidator)
if(NOT FX_GLSLANG_VALIDATOR)
  message(FATAL_ERROR "glslangValidator not found: it checks every effect's programs while building "
                      "(Debian's glslang-tools; scripts/bootstrap installs it)")
endif()

if(NOT WIN32)
  # Every effect's check tool, for the cross build to bring up to date at once.
  add_custom_target(fx_check_tools)
else()
  set(FX_NATIVE_BUILD "" CACHE PATH "The native build whose program checks the Windows build runs")
  if(FX_NATIVE_BUILD AND EXISTS ${FX_NATIVE_BUILD}/CMakeCache.txt)
    # One build of the native tools before any check runs: the checks must not
    # build in the native tree side by side.
    add_custom_target(fx_native_check_tools
      COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MAKELEVEL --unset=MFLAGS ${CMAKE_COMMAND} --build ${FX_NATIVE_BUILD}
              --target fx_check_tools
      COMMENT "Bringing the effects' program checks in ${FX_NATIVE_BUILD} up to date"
      VERBATIM)
  else()
    message(STATUS "No native build (FX_NATIVE_BUILD): the effects' program checks are skipped")
  endif()
endif()

# The check of `target`'s parameters and programs, run before the plugin is made.
function(_fx_add_program_check target effect_objects)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}-programs)
  set(check_comment "Checking ${target}'s parameters and programs (glslangValidator, GLSL 410 core)")
  if(NOT WIN32)
    set(tool ${target}_fxcheck)
    add_executable(${tool} ${FX_CHECK_MAIN})
    target_link_libraries(${tool} PRIVATE ${effect_objects} fxcheck_core $<TARGET_OBJECTS:fx_engine>)
    target_compile_options(${tool} PRIVATE ${FX_WARNINGS})
    add_dependencies(fx_check_tools ${tool})
    add_custom_command(OUTPUT ${folder}/checked
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${tool} check ${target} ${FX_GLSLANG_VALIDATOR} ${folder}
      COMMAND ${CMAKE_COMMAND} -E touch ${folder}/checked
      DEPENDS ${tool}
      COMMENT "${check_comment}"
      VERBATIM)
    add_custom_target(${target}_programs DEPENDS ${folder}/checked)
  elseif(TARGET fx_native_check_tools)
    file(RELATIVE_PATH tool_folder ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    add_custom_target(${target}_programs
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${FX_NATIVE_BUILD}/${tool_folder}/${target}_fxcheck check ${target} ${FX_GLSLANG_VALIDATOR} ${folder}
      COMMENT "${check_comment}"
      VERBATIM)
    add_dependencies(${target}_programs fx_native_check_tools)
  else()
    add_custom_target(${target}_programs
      COMMAND ${CMAKE_COMMAND} -E echo
              "${target}: program check skipped: no native build to run it from (set FX_NATIVE_BUILD)"
      VERBATIM)
  endif()
  add_dependencies(${target} ${target}_programs)
endfunction()

function(add_fx_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 FX "" "PRODUCT;DESCRIPTION;EFFECT_OBJECTS" "SOURCES;TESTS")
  if(NOT FX_SOURCES OR NOT FX_PRODUCT OR NOT FX_DESCRIPTION)
    message(FATAL_ERROR "add_fx_plugin(${target}): SOURCES, PRODUCT and DESCRIPTION are required")
  endif()
  if(NOT FX_EFFECT_OBJECTS)
    set(FX_EFFECT_OBJECTS ${target}_effect)
  endif()

  add_library(${FX_EFFECT_OBJECTS} OBJECT ${FX_SOURCES})
  target_link_libraries(${FX_EFFECT_OBJECTS} PUBLIC fx_engine)
  # The folders of the effect's files, for its tests.
  foreach(source IN LISTS FX_SOURCES)
    get_filename_component(path ${source} ABSOLUTE)
    get_filename_component(folder ${path} DIRECTORY)
    target_include_directories(${FX_EFFECT_OBJECTS} PUBLIC ${folder})
  endforeach()
  target_compile_options(${FX_EFFECT_OBJECTS} PRIVATE ${FX_WARNINGS})
  target_compile_definitions(${FX_EFFECT_OBJECTS} PRIVATE FX_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
                             FX_VERSION_MINOR=${PROJECT_VERSION_MINOR})

  add_library(${target} SHARED $<TARGET_OBJECTS:fx_engine> $<TARGET_OBJECTS:${FX_EFFECT_OBJECTS}>)
  target_link_libraries(${target} PRIVATE fx_gl)
  if(WIN32)
    # The version resource Explorer and hosts show: product, description, version.
    enable_language(RC)
    set(FX_PLUGIN_NAME ${target})
    set(FX_PLUGIN_PRODUCT "${FX_PRODUCT}")
    set(FX_PLUGIN_DESCRIPTION "${FX_DESCRIPTION}")
    configure_file(${FX_PLUGIN_RC_TEMPLATE} ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target})
    # Only what is marked dllexport (plugMain, SetLogCallback) leaves the DLL,
    # never the whole symbol table.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--exclude-all-symbols)
  else()
    # Only the two entry points leave the library, also for inline code from
    # the C++ runtime's headers.
    target_link_options(${target} PRIVATE "-Wl,--version-script=${FX_PLUGIN_EXPORTS_MAP}" -Wl,--no-undefined)
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${FX_PLUGIN_EXPORTS_MAP})
  endif()
  _fx_add_program_check(${target} ${FX_EFFECT_OBJECTS})

  # The tests are made where the test support is (tests/CMakeLists.txt).
  if(FX_TESTS)
    set(tests "")
    foreach(test IN LISTS FX_TESTS)
      get_filename_component(path ${test} ABSOLUTE)
      list(APPEND tests ${path})
    endforeach()
    set_target_properties(${target} PROPERTIES FX_TESTS "${tests}")
    set_property(GLOBAL APPEND PROPERTY FX_EFFECTS_WITH_TESTS ${target})
  endif()
endfunction()
