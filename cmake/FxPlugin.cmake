# add_fx_plugin: turns an effect's files into a plugin library built on the
# engine (the fx_engine objects).
#
#   add_fx_plugin(TARGET
#                 SOURCES file...          the effect's files (its class, its GLSL)
#                 PRODUCT "Name"           the version resource's product name
#                 DESCRIPTION "Text"       the version resource's description
#                 [EFFECT_OBJECTS name])   the effect's object library, for tests
#                                          and tools (default TARGET_effect)
#
# The plugin is libTARGET.so on Linux and TARGET.dll on Windows. It holds every
# engine object, the dispatcher among them (an object library, never an archive
# that would drop what nothing references), exports only plugMain and
# SetLogCallback, and on Windows carries the version resource and needs no DLL
# beyond the system's. The effect's registration names the plugin; its
# version is the project's (FX_VERSION_MAJOR, FX_VERSION_MINOR).
set(FX_PLUGIN_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/FxPlugin.rc.in)
set(FX_PLUGIN_EXPORTS_MAP ${PROJECT_SOURCE_DIR}/src/exports.map)

function(add_fx_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 FX "" "PRODUCT;DESCRIPTION;EFFECT_OBJECTS" "SOURCES")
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
endfunction()
