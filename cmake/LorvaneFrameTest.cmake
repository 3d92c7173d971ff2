# Adds a CTest test that runs a host program's frames and compares the last one with a reference
# picture (Lorvane::Testing):
#
#   lorvane_add_frame_test(NAME <name> COMMAND <host target or program> [<argument>...]
#                          REFERENCE <png> [FRAMES <n>] [STEP <seconds>]
#                          [TOLERANCE <max channel delta> <max mean delta> <max percent>]
#                          [WORKING_DIRECTORY <dir>])
#
# The host opts in by calling lorvane::testing::FrameTestMain (or by handling the --frame-test
# arguments of <lorvane/testing/frame_test_main.h> itself); the helper appends them to COMMAND.
# The test runs on the display present, or on a private one through xvfb-run when DISPLAY is
# not set, on Mesa's lavapipe when its driver file is installed, with the validation layer on;
# it fails on any validation message. FRAMES defaults to 60 and STEP, the fixed time step used
# when the host sets none, to 1/60 s; TOLERANCE to 0 0 0, an exact match. A relative REFERENCE
# is taken from the current source folder. A failed test writes <reference name>-actual.png and
# -difference.png to <build folder>/frame-tests/<name>/; run it with LORVANE_UPDATE_REFERENCES=1
# in the environment to write the frame as the reference instead. WORKING_DIRECTORY defaults to
# the host target's folder, which is <ROOT>/Binaries/Release for a staged project root.

# Lavapipe's driver file, so a machine with a GPU renders the same pictures as CI.
find_file(LORVANE_LAVAPIPE_ICD
    NAMES lvp_icd.x86_64.json lvp_icd.aarch64.json lvp_icd.json
    PATHS /usr/share/vulkan/icd.d /usr/local/share/vulkan/icd.d /etc/vulkan/icd.d
    NO_DEFAULT_PATH)
mark_as_advanced(LORVANE_LAVAPIPE_ICD)

function(lorvane_add_frame_test)
    cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;REFERENCE;FRAMES;STEP;WORKING_DIRECTORY"
                          "COMMAND;TOLERANCE")
    foreach(required NAME COMMAND REFERENCE)
        if(NOT ARG_${required})
            message(FATAL_ERROR "lorvane_add_frame_test: ${required} is required")
        endif()
    endforeach()
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR
            "lorvane_add_frame_test(${ARG_NAME}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT DEFINED ARG_FRAMES)
        set(ARG_FRAMES 60)
    endif()
    if(NOT ARG_FRAMES MATCHES "^[1-9][0-9]*$")
        message(FATAL_ERROR "lorvane_add_frame_test(${ARG_NAME}): FRAMES needs a whole number "
                            "from 1, not \"${ARG_FRAMES}\"")
    endif()
    if(NOT DEFINED ARG_TOLERANCE)
        set(ARG_TOLERANCE 0 0 0)
    endif()
    list(LENGTH ARG_TOLERANCE count)
    if(NOT count EQUAL 3)
        message(FATAL_ERROR "lorvane_add_frame_test(${ARG_NAME}): TOLERANCE needs three values, "
                            "the largest channel difference, mean difference and percent of "
                            "differing pixels, for example TOLERANCE 2 0.1 0.5")
    endif()

    cmake_path(ABSOLUTE_PATH ARG_REFERENCE BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    set(output "${CMAKE_CURRENT_BINARY_DIR}/frame-tests/${ARG_NAME}")
    list(POP_FRONT ARG_COMMAND program)
    if(TARGET ${program})
        if(NOT ARG_WORKING_DIRECTORY)
            set(ARG_WORKING_DIRECTORY "$<TARGET_FILE_DIR:${program}>")
        endif()
        set(program "$<TARGET_FILE:${program}>")
    endif()
    set(frame_arguments
        --frame-test "${ARG_REFERENCE}"
        --frame-test-frames ${ARG_FRAMES}
        --frame-test-tolerance ${ARG_TOLERANCE}
        --frame-test-output "${output}")
    if(DEFINED ARG_STEP)
        list(APPEND frame_arguments --frame-test-step ${ARG_STEP})
    endif()
    set(directory)
    if(ARG_WORKING_DIRECTORY)
        set(directory WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}")
    endif()

    # sh picks the display when the test runs, not when the project is configured.
    set(display_script [=[
if [ -n "$DISPLAY" ]; then exec "$@"; fi
if ! command -v xvfb-run >/dev/null; then
    echo "frame test: no DISPLAY and no xvfb-run; install xvfb or run under a display" >&2
    exit 1
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"
]=])
    add_test(NAME ${ARG_NAME}
        COMMAND sh -c "${display_script}" lorvane-frame-test
            "${program}" ${ARG_COMMAND} ${frame_arguments}
        ${directory})
    set(environment LORVANE_VALIDATION=1)
    if(LORVANE_LAVAPIPE_ICD)
        list(APPEND environment "VK_DRIVER_FILES=${LORVANE_LAVAPIPE_ICD}"
                                "VK_ICD_FILENAMES=${LORVANE_LAVAPIPE_ICD}")
    endif()
    set_tests_properties(${ARG_NAME} PROPERTIES
        ENVIRONMENT "${environment}"
        FAIL_REGULAR_EXPRESSION "(^|\n)validation layer: Validation "
        LABELS frame)
endfunction()
