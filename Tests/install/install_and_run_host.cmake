# Installs the engine from a finished build tree into a fresh prefix, builds the host program
# in HOST_SOURCE_DIR against that prefix alone, and runs it on the display for a few frames
# from its loose and from its packed project root. Fails on any failed step, a non-zero exit
# or a validation message. Then builds the frame-tested host in FRAME_HOST_SOURCE_DIR the same
# way and runs its frame test through CTest: without a reference (fails, saying how to create
# one), creating it, passing, failing once its sprite moved by one pixel, updating it.
#
#   cmake -DLORVANE_BINARY_DIR=<build> -DHOST_SOURCE_DIR=<dir> -DFRAME_HOST_SOURCE_DIR=<dir>
#         -DWORK_DIR=<dir> -DGENERATOR=<generator> -DCTEST_COMMAND=<ctest>
#         [-DMAKE_PROGRAM=<program>] -P install_and_run_host.cmake
cmake_minimum_required(VERSION 3.20)

foreach(var LORVANE_BINARY_DIR HOST_SOURCE_DIR FRAME_HOST_SOURCE_DIR WORK_DIR GENERATOR CTEST_COMMAND)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is required")
    endif()
endforeach()

set(prefix "${WORK_DIR}/prefix")
set(host_source "${WORK_DIR}/host")
set(host_build "${WORK_DIR}/host-build")
file(REMOVE_RECURSE "${WORK_DIR}")

function(run_step name)
    execute_process(COMMAND ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${name} failed (${result}):\n${out}\n${err}")
    endif()
    message(STATUS "${name}: ok")
endfunction()

function(expect_exists path)
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endfunction()

# The package.
run_step("install" "${CMAKE_COMMAND}" --install "${LORVANE_BINARY_DIR}" --prefix "${prefix}")
# lib/ or a multiarch lib/<triplet>/, as GNUInstallDirs chose.
file(GLOB_RECURSE library "${prefix}/lib*/libLorvane.so")
list(LENGTH library count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one installed libLorvane.so under ${prefix}: ${library}")
endif()
get_filename_component(libdir "${library}" DIRECTORY)
expect_exists("${prefix}/include/lorvane/core_application.h")
expect_exists("${prefix}/include/lorvane/testing/frame_compare.h")
expect_exists("${prefix}/include/lorvane/testing/frame_test_main.h")
expect_exists("${prefix}/bin/lorvane-pack")
expect_exists("${prefix}/bin/lorvane-content")
expect_exists("${libdir}/cmake/Lorvane/LorvaneConfig.cmake")
expect_exists("${libdir}/pkgconfig/lorvane.pc")
expect_exists("${prefix}/share/lorvane/shaders/Quad2D/Quad2D.vert")
if(EXISTS "${prefix}/include/core_application.h" OR EXISTS "${prefix}/include/utility.h")
    message(FATAL_ERROR "headers installed outside include/lorvane")
endif()

find_program(READELF readelf REQUIRED)
execute_process(COMMAND "${READELF}" -d "${library}" OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "Library soname: \\[libLorvane\\.so\\.0\\]")
    message(FATAL_ERROR "libLorvane.so has no SONAME libLorvane.so.0:\n${dynamic}")
endif()

# The pkg-config file points into the prefix it was installed to.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} "${libdir}/pkgconfig")
execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs lorvane
    RESULT_VARIABLE result OUTPUT_VARIABLE flags ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT flags MATCHES "-lLorvane")
    message(FATAL_ERROR "pkg-config lorvane failed (${result}): ${flags}${err}")
endif()
execute_process(COMMAND "${PKG_CONFIG}" --libs lorvane-testing
    RESULT_VARIABLE result OUTPUT_VARIABLE flags ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT flags MATCHES "-lLorvaneTesting" OR NOT flags MATCHES "-lLorvane ")
    message(FATAL_ERROR "pkg-config lorvane-testing failed (${result}): ${flags}${err}")
endif()
execute_process(COMMAND "${PKG_CONFIG}" --variable=includedir lorvane
    OUTPUT_VARIABLE pc_include_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REAL_PATH "${pc_include_dir}" pc_include_dir)
file(REAL_PATH "${prefix}/include" include_dir)
if(NOT pc_include_dir STREQUAL include_dir)
    message(FATAL_ERROR "pkg-config lorvane gives ${pc_include_dir}, not ${include_dir}")
endif()

# The host, built from a copy outside the source tree against the prefix only.
file(COPY "${HOST_SOURCE_DIR}/" DESTINATION "${host_source}")
set(configure "${CMAKE_COMMAND}" -S "${host_source}" -B "${host_build}" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_BUILD_TYPE=Release)
if(MAKE_PROGRAM)
    list(APPEND configure "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
endif()
run_step("configure host" ${configure})
file(STRINGS "${host_build}/CMakeCache.txt" found REGEX "^Lorvane_DIR:")
string(REGEX REPLACE "^Lorvane_DIR:[A-Z]+=" "" found "${found}")
if(NOT found STREQUAL "${libdir}/cmake/Lorvane")
    message(FATAL_ERROR "the host found Lorvane at ${found}, not in ${prefix}")
endif()
run_step("build host" "${CMAKE_COMMAND}" --build "${host_build}" --parallel 2)

# The packed root's content is the archive alone, so that run proves the archive loads.
file(GLOB packed_content RELATIVE "${host_build}/HostProjectPacked/Content"
     "${host_build}/HostProjectPacked/Content/*")
list(SORT packed_content)
if(NOT packed_content STREQUAL "Pack.bin;Pack.json")
    message(FATAL_ERROR "the packed root holds more than the archive: ${packed_content}")
endif()

foreach(root HostProject HostProjectPacked)
    execute_process(
        COMMAND "${host_build}/HostProject/Binaries/Release/lorvane_host" 5
        WORKING_DIRECTORY "${host_build}/${root}/Binaries/Release"
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
        TIMEOUT 120)
    message("---- ${root}: exit ${result}\n${out}${err}")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the host failed from ${root}")
    endif()
    if(err MATCHES "(^|\n)validation layer: Validation ")
        message(FATAL_ERROR "the host reported validation messages from ${root}")
    endif()
    if(NOT out MATCHES "Vulkan instance created")
        message(FATAL_ERROR "the host did not bring the renderer up from ${root}")
    endif()
endforeach()
message(STATUS "installed package builds and runs the host")

# The frame-tested host, built the same way with the Testing component.
set(frame_source "${WORK_DIR}/frame_host")
set(frame_build "${WORK_DIR}/frame_host-build")
set(reference "${frame_source}/references/turning.png")
file(COPY "${FRAME_HOST_SOURCE_DIR}/" DESTINATION "${frame_source}")
set(configure "${CMAKE_COMMAND}" -S "${frame_source}" -B "${frame_build}" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${prefix}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_BUILD_TYPE=Release)
if(MAKE_PROGRAM)
    list(APPEND configure "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
endif()
run_step("configure frame host" ${configure})
run_step("build frame host" "${CMAKE_COMMAND}" --build "${frame_build}" --parallel 2)

# Runs the host's frame test; expected is "pass" or "fail". Leaves its output in frame_output.
unset(ENV{LORVANE_UPDATE_REFERENCES})
function(frame_test name expected)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env ${ARGN}
            "${CTEST_COMMAND}" --test-dir "${frame_build}" --output-on-failure -V
        RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
        TIMEOUT 300)
    message("---- frame test, ${name}: exit ${result}\n${out}${err}")
    if(expected STREQUAL "pass" AND NOT result EQUAL 0)
        message(FATAL_ERROR "the frame test failed: ${name}")
    elseif(expected STREQUAL "fail" AND result EQUAL 0)
        message(FATAL_ERROR "the frame test passed: ${name}")
    endif()
    if(out MATCHES "(^|\n)[^\n]*validation layer: Validation ")
        message(FATAL_ERROR "validation messages in the frame test: ${name}")
    endif()
    set(frame_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_output text)
    string(FIND "${frame_output}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the frame test did not say: ${text}")
    endif()
endfunction()

set(failed_pictures "${frame_build}/frame-tests/turning_sprite")
frame_test("without a reference" fail)
expect_output("the reference ${reference} does not exist")
expect_output("Run again with LORVANE_UPDATE_REFERENCES=1 to create the reference")
expect_exists("${failed_pictures}/turning-actual.png")

frame_test("creating the reference" pass LORVANE_UPDATE_REFERENCES=1)
expect_output("The frame was written as the reference ${reference}")
expect_exists("${reference}")
file(SHA256 "${reference}" first_reference)

frame_test("against its reference" pass)
expect_output("The frame matches ${reference}: it differed by at most 0 (allowed 0)")

# The sprite one pixel to the right.
file(READ "${frame_source}/main.cpp" code)
string(REPLACE "mSprite.SetPosition({0.0f, 0.0f});" "mSprite.SetPosition({1.0f, 0.0f});"
       moved "${code}")
if(moved STREQUAL code)
    message(FATAL_ERROR "the frame host no longer places its sprite at {0.0f, 0.0f}")
endif()
file(WRITE "${frame_source}/main.cpp" "${moved}")
file(REMOVE_RECURSE "${failed_pictures}")
run_step("rebuild the moved frame host" "${CMAKE_COMMAND}" --build "${frame_build}" --parallel 2)
frame_test("sprite moved by one pixel" fail)
expect_output("The frame differs from ${reference}: it differed by at most ")
expect_output("Wrote the frame to ${failed_pictures}/turning-actual.png and its differences to ${failed_pictures}/turning-difference.png")
expect_exists("${failed_pictures}/turning-actual.png")
expect_exists("${failed_pictures}/turning-difference.png")

frame_test("updating the reference" pass LORVANE_UPDATE_REFERENCES=1)
file(SHA256 "${reference}" second_reference)
if(second_reference STREQUAL first_reference)
    message(FATAL_ERROR "LORVANE_UPDATE_REFERENCES=1 left the reference as it was")
endif()
frame_test("against the updated reference" pass)
message(STATUS "the frame test fails on a one-pixel move and updates its reference")
