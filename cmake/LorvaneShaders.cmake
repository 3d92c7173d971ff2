# Compiles a folder of material shaders into the layout the engine loads:
#   <SOURCE_DIR>/<Material>/<Material>.vert and .frag
#   -> <OUTPUT_DIR>/<Material>/<Material>_vert.spv and _frag.spv
# A shader that does not compile (warnings included) fails the build.
#
#   lorvane_compile_shaders(<target> SOURCE_DIR <dir> OUTPUT_DIR <dir>)
find_program(LORVANE_GLSLC glslc REQUIRED)

function(lorvane_compile_shaders target)
    cmake_parse_arguments(ARG "" "SOURCE_DIR;OUTPUT_DIR" "" ${ARGN})
    if(NOT ARG_SOURCE_DIR OR NOT ARG_OUTPUT_DIR)
        message(FATAL_ERROR "lorvane_compile_shaders: SOURCE_DIR and OUTPUT_DIR are required")
    endif()
    file(GLOB material_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS "${ARG_SOURCE_DIR}/*")
    set(outputs)
    foreach(dir IN LISTS material_dirs)
        if(NOT IS_DIRECTORY "${dir}")
            continue()
        endif()
        get_filename_component(material "${dir}" NAME)
        foreach(stage vert frag)
            set(source "${dir}/${material}.${stage}")
            if(NOT EXISTS "${source}")
                message(FATAL_ERROR "Material ${material} has no ${stage} shader: ${source}")
            endif()
            set(output "${ARG_OUTPUT_DIR}/${material}/${material}_${stage}.spv")
            # Dependency files stay out of the content folder, which is staged and packed as is.
            set(depfile "${CMAKE_CURRENT_BINARY_DIR}/${target}.deps/${material}_${stage}.d")
            add_custom_command(
                OUTPUT "${output}"
                COMMAND "${CMAKE_COMMAND}" -E make_directory "${ARG_OUTPUT_DIR}/${material}"
                        "${CMAKE_CURRENT_BINARY_DIR}/${target}.deps"
                COMMAND "${LORVANE_GLSLC}" --target-env=vulkan1.0 -Werror -MD -MF "${depfile}"
                        -o "${output}" "${source}"
                DEPENDS "${source}"
                DEPFILE "${depfile}"
                COMMENT "Compiling shader ${material}/${material}_${stage}.spv"
                VERBATIM)
            list(APPEND outputs "${output}")
        endforeach()
    endforeach()
    add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
