# Installs the library and Lorvane::Testing, their headers under include/lorvane/, the built-in
# materials' GLSL sources, the CMake package (find_package(Lorvane) gives Lorvane::Lorvane and the
# helpers; COMPONENTS Testing asks for Lorvane::Testing too) and the pkg-config files lorvane
# and lorvane-testing. The content tools add themselves to the same export set.
include(CMakePackageConfigHelpers)

set(LORVANE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Lorvane")
# Hosts compile these with lorvane_compile_shaders: the engine builds all three built-in
# materials at start-up, so every project root needs their SPIR-V.
set(LORVANE_INSTALL_SHADERDIR "${CMAKE_INSTALL_DATADIR}/lorvane/shaders")

install(TARGETS Lorvane LorvaneTesting
    EXPORT LorvaneTargets
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(FILES ${LORVANE_HEADERS} DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/lorvane")
install(FILES ${LORVANE_TESTING_HEADERS} DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/lorvane/testing")
install(DIRECTORY "${LORVANE_BUILTIN_SHADER_SOURCE_DIR}/"
    DESTINATION "${LORVANE_INSTALL_SHADERDIR}"
    FILES_MATCHING PATTERN "*.vert" PATTERN "*.frag" PATTERN "*.glsl")
install(EXPORT LorvaneTargets
    NAMESPACE Lorvane::
    DESTINATION "${LORVANE_INSTALL_CMAKEDIR}")

configure_package_config_file(
    "${CMAKE_CURRENT_LIST_DIR}/LorvaneConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/LorvaneConfig.cmake"
    INSTALL_DESTINATION "${LORVANE_INSTALL_CMAKEDIR}"
    PATH_VARS LORVANE_INSTALL_SHADERDIR)
write_basic_package_version_file(
    "${PROJECT_BINARY_DIR}/LorvaneConfigVersion.cmake"
    VERSION "${PROJECT_VERSION}"
    COMPATIBILITY SameMajorVersion)
install(FILES
    "${PROJECT_BINARY_DIR}/LorvaneConfig.cmake"
    "${PROJECT_BINARY_DIR}/LorvaneConfigVersion.cmake"
    "${CMAKE_CURRENT_LIST_DIR}/LorvaneShaders.cmake"
    "${CMAKE_CURRENT_LIST_DIR}/LorvaneProject.cmake"
    "${CMAKE_CURRENT_LIST_DIR}/LorvanePack.cmake"
    "${CMAKE_CURRENT_LIST_DIR}/LorvaneFrameTest.cmake"
    DESTINATION "${LORVANE_INSTALL_CMAKEDIR}")

# The pkg-config file finds the prefix from its own place, so `cmake --install --prefix` works.
file(RELATIVE_PATH LORVANE_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" LORVANE_PC_TO_PREFIX "${LORVANE_PC_TO_PREFIX}")
foreach(package lorvane lorvane-testing)
    configure_file("${CMAKE_CURRENT_LIST_DIR}/${package}.pc.in" "${PROJECT_BINARY_DIR}/${package}.pc"
                   @ONLY)
    install(FILES "${PROJECT_BINARY_DIR}/${package}.pc"
            DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endforeach()
