# Compiles folders of material shaders into the layout the engine loads:
#   <SOURCE_DIR>/<Material>/<Material>.vert and .frag
#   -> <OUTPUT_DIR>/<Material>/<Material>_vert.spv and _frag.spv
# Several source folders may be given (for example the engine's built-in materials and the
# host's own); a material name found in two of them is an error. A shader that does not compile
# (warnings included) fails the build.
#
#   lorvane_compile_shaders(<target> SOURCE_DIR <dir>... OUTPUT_DIR <dir>)
function(lorvane_compile_shaders target)
    cmake_parse_arguments(ARG "" "OUTPUT_DIR" "SOURCE_DIR" ${ARGN})
    if(NOT ARG_SOURCE_DIR OR NOT ARG_OUTPUT_DIR)
        message(FATAL_ERROR "lorvane_compile_shaders: SOURCE_DIR and OUTPUT_DIR are required")
    endif()
    # Looked up on first use, so a host that compiles no shaders does not need glslc.
    find_program(LORVANE_GLSLC glslc)
    if(NOT LORVANE_GLSLC)
        message(FATAL_ERROR "lorvane_compile_shaders: glslc not found; install it (Debian: "
                            "apt-get install glslc) or set LORVANE_GLSLC to its path")
    endif()
    set(outputs)
    set(materials)
    foreach(source_dir IN LISTS ARG_SOURCE_DIR)
        if(NOT IS_DIRECTORY "${source_dir}")
            message(FATAL_ERROR "lorvane_compile_shaders: no shader folder ${source_dir}")
        endif()
        file(GLOB material_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS "${source_dir}/*")
        foreach(dir IN LISTS material_dirs)
            if(NOT IS_DIRECTORY "${dir}")
                continue()
            endif()
            get_filename_component(material "${dir}" NAME)
            if(material IN_LIST materials)
                message(FATAL_ERROR "Material ${material} has shaders in two folders: ${dir}")
            endif()
            list(APPEND materials "${material}")
            foreach(stage vert frag)
                set(source "${dir}/${material}.${stage}")
                if(NOT EXISTS "${source}")
                    message(FATAL_ERROR "Material ${material} has no ${stage} shader: ${source}")
                endif()
                set(output "${ARG_OUTPUT_DIR}/${material}/${material}_${stage}.spv")
                # Dependency files stay out of the content folder, which is staged and packed as
                # is.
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
    endforeach()
    add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
