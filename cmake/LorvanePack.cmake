# Stages a second project root that loads everything from the content archive:
#   <ROOT>/Content/Pack.json and Pack.bin    (lorvane-pack run on a copy of CONTENT_DIR)
#   <ROOT>/Config/app_config.json            (from CONFIG)
#   <ROOT>/Binaries/Release/                 (the working directory to run the program from)
# CONTENT_DIR itself stays loose: the packer writes into a copy of it. DEPENDS names the targets
# that fill CONTENT_DIR. The archive is remade on every build, since the content may come from
# build steps whose files CMake cannot list; the staged files change only when their bytes do.
#
#   lorvane_pack_content(<target> CONTENT_DIR <dir> ROOT <dir> [CONFIG <file>]
#                        [DEPENDS <target>...])
function(lorvane_pack_content target)
    cmake_parse_arguments(ARG "" "CONTENT_DIR;ROOT;CONFIG" "DEPENDS" ${ARGN})
    if(NOT ARG_CONTENT_DIR OR NOT ARG_ROOT)
        message(FATAL_ERROR "lorvane_pack_content: CONTENT_DIR and ROOT are required")
    endif()
    if(NOT TARGET Lorvane::lorvane-pack)
        message(FATAL_ERROR "lorvane_pack_content: the lorvane-pack tool is missing; build or "
                            "install Lorvane with LORVANE_BUILD_TOOLS=ON")
    endif()

    set(scratch "${CMAKE_CURRENT_BINARY_DIR}/${target}.pack/Content")
    set(commands
        COMMAND "${CMAKE_COMMAND}" -E rm -rf "${scratch}"
        COMMAND "${CMAKE_COMMAND}" -E copy_directory "${ARG_CONTENT_DIR}" "${scratch}"
        COMMAND "${CMAKE_COMMAND}" -E rm -f "${scratch}/Pack.json" "${scratch}/Pack.bin"
        COMMAND Lorvane::lorvane-pack "${scratch}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${ARG_ROOT}/Content"
                "${ARG_ROOT}/Binaries/Release"
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${scratch}/Pack.json"
                "${scratch}/Pack.bin" "${ARG_ROOT}/Content")
    if(ARG_CONFIG)
        list(APPEND commands
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${ARG_ROOT}/Config"
            COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${ARG_CONFIG}"
                    "${ARG_ROOT}/Config/app_config.json")
    endif()
    add_custom_target(${target} ALL
        ${commands}
        COMMENT "Packing ${ARG_CONTENT_DIR} into ${ARG_ROOT}"
        VERBATIM)
    if(ARG_DEPENDS)
        add_dependencies(${target} ${ARG_DEPENDS})
    endif()
endfunction()
