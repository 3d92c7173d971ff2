# Installs the library, its headers, the CMake package (find_package(Lorvane) gives
# Lorvane::Lorvane) and a pkg-config file.
include(CMakePackageConfigHelpers)

set(LORVANE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Lorvane")

install(TARGETS Lorvane
    EXPORT LorvaneTargets
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/lorvane")
install(FILES ${LORVANE_HEADERS} DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/lorvane")
install(EXPORT LorvaneTargets
    NAMESPACE Lorvane::
    DESTINATION "${LORVANE_INSTALL_CMAKEDIR}")

configure_package_config_file(
    "${CMAKE_CURRENT_LIST_DIR}/LorvaneConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/LorvaneConfig.cmake"
    INSTALL_DESTINATION "${LORVANE_INSTALL_CMAKEDIR}")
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
    DESTINATION "${LORVANE_INSTALL_CMAKEDIR}")

configure_file("${CMAKE_CURRENT_LIST_DIR}/lorvane.pc.in" "${PROJECT_BINARY_DIR}/lorvane.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/lorvane.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
