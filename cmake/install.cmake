# What `cmake --install` puts in place: the shared library (versioned SONAME; on Windows
# kov.dll with its import library), the public headers, tarnel, the CMake package
# (find_package(kovlib) gives kovlib::kov) and kov.pc for pkg-config.
include(CMakePackageConfigHelpers)

set(kov_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kovlib)

install(TARGETS kov EXPORT kovlibTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# Every header under include/ is public.
file(GLOB kov_public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${kov_public_headers} ${PROJECT_BINARY_DIR}/include/kov_version.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT kovlibTargets NAMESPACE kovlib:: DESTINATION ${kov_cmake_dir})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kovlibConfig.cmake.in
    ${PROJECT_BINARY_DIR}/kovlibConfig.cmake INSTALL_DESTINATION ${kov_cmake_dir})
# 1.x callers work with any later 1.y: new exports are added, none change.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kovlibConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kovlibConfig.cmake ${PROJECT_BINARY_DIR}/kovlibConfigVersion.cmake
    DESTINATION ${kov_cmake_dir})

# kov.pc finds the installation from its own place, so the tree may be installed under any
# prefix (cmake --install --prefix) or moved.
file(RELATIVE_PATH kov_pc_to_prefix
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" kov_pc_to_prefix "${kov_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/kov.pc.in ${PROJECT_BINARY_DIR}/kov.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kov.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET tarnel)
    install(TARGETS tarnel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
