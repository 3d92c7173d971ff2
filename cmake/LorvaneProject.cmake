# Stages a runnable project root for a host program, in the layout the engine expects:
#   <ROOT>/Binaries/Release/<program>
#   <ROOT>/Config/app_config.json            (from CONFIG)
#   <ROOT>/Content/Shaders/<M>/<M>_vert.spv  (compiled from the SHADER_SOURCE_DIR folders)
#   <ROOT>/Content/Fonts/<file>              (each FONTS file copied in, .ttf or .otf)
#   <ROOT>/Content/...                       (each CONTENT_DIRS folder copied in)
#   <ROOT>/Content/...                       (whatever CONTENT_COMMAND writes)
# The engine finds the root from the working directory, so run the program from
# <ROOT>/Binaries/Release. The engine builds its three built-in materials at start-up, so
# SHADER_SOURCE_DIR normally lists ${LORVANE_BUILTIN_SHADER_SOURCE_DIR} before the host's own
# shader folder.
#
# CONTENT_COMMAND is run at build time with <ROOT>/Content appended as its last argument, and
# again whenever its program (when that is an executable target) is rebuilt. For example
# `CONTENT_COMMAND Lorvane::lorvane-content` writes the textures the built-in materials sample.
# FONTS takes font files from anywhere, for example a system font:
# `FONTS /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf` is then the font "DejaVuSans".
#
#   lorvane_stage_project(<target> ROOT <dir> [CONFIG <file>] [SHADER_SOURCE_DIR <dir>...]
#                         [FONTS <file>...] [CONTENT_DIRS <dir>...]
#                         [CONTENT_COMMAND <command> <arg>...]
#                         [DEPENDS <target>...])
include("${CMAKE_CURRENT_LIST_DIR}/LorvaneShaders.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/LorvanePack.cmake")

function(lorvane_stage_project target)
    cmake_parse_arguments(ARG "" "ROOT;CONFIG"
                          "SHADER_SOURCE_DIR;FONTS;CONTENT_DIRS;CONTENT_COMMAND;DEPENDS" ${ARGN})
    if(NOT ARG_ROOT)
        message(FATAL_ERROR "lorvane_stage_project: ROOT is required")
    endif()
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${ARG_ROOT}/Binaries/Release")

    set(staged)
    if(ARG_CONFIG)
        set(config "${ARG_ROOT}/Config/app_config.json")
        add_custom_command(
            OUTPUT "${config}"
            COMMAND "${CMAKE_COMMAND}" -E copy "${ARG_CONFIG}" "${config}"
            DEPENDS "${ARG_CONFIG}"
            COMMENT "Staging ${target} configuration"
            VERBATIM)
        list(APPEND staged "${config}")
    endif()
    foreach(font IN LISTS ARG_FONTS)
        get_filename_component(name "${font}" NAME)
        get_filename_component(extension "${font}" LAST_EXT)
        if(NOT extension STREQUAL ".ttf" AND NOT extension STREQUAL ".otf")
            message(FATAL_ERROR "lorvane_stage_project: ${font} is not a .ttf or .otf font")
        endif()
        set(staged_font "${ARG_ROOT}/Content/Fonts/${name}")
        add_custom_command(
            OUTPUT "${staged_font}"
            COMMAND "${CMAKE_COMMAND}" -E copy "${font}" "${staged_font}"
            DEPENDS "${font}"
            COMMENT "Staging ${target} font ${name}"
            VERBATIM)
        list(APPEND staged "${staged_font}")
    endforeach()
    foreach(dir IN LISTS ARG_CONTENT_DIRS)
        get_filename_component(name "${dir}" NAME)
        set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_content_${name}.stamp")
        file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*")
        add_custom_command(
            OUTPUT "${stamp}"
            COMMAND "${CMAKE_COMMAND}" -E copy_directory "${dir}" "${ARG_ROOT}/Content/${name}"
            COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
            DEPENDS ${files} ${ARG_DEPENDS}
            COMMENT "Staging ${target} content ${name}"
            VERBATIM)
        list(APPEND staged "${stamp}")
    endforeach()
    if(ARG_CONTENT_COMMAND)
        set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_content_command.stamp")
        # A target named as the command only orders the build; its file makes a rebuilt tool
        # write the content again.
        list(GET ARG_CONTENT_COMMAND 0 program)
        set(program_file)
        if(TARGET "${program}")
            set(program_file "$<TARGET_FILE:${program}>")
        endif()
        add_custom_command(
            OUTPUT "${stamp}"
            COMMAND ${ARG_CONTENT_COMMAND} "${ARG_ROOT}/Content"
            COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
            DEPENDS ${program_file} ${ARG_DEPENDS}
            WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
            COMMENT "Generating ${target} content"
            VERBATIM)
        list(APPEND staged "${stamp}")
    endif()
    add_custom_target(${target}_stage DEPENDS ${staged})
    if(ARG_DEPENDS)
        add_dependencies(${target}_stage ${ARG_DEPENDS})
    endif()
    add_dependencies(${target} ${target}_stage)

    if(ARG_SHADER_SOURCE_DIR)
        lorvane_compile_shaders(${target}_shaders
            SOURCE_DIR ${ARG_SHADER_SOURCE_DIR}
            OUTPUT_DIR "${ARG_ROOT}/Content/Shaders")
        add_dependencies(${target} ${target}_shaders)
    endif()
endfunction()
