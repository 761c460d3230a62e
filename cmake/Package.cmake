# The installed libraries as a CMake package and a pkg-config module, and the target that builds
# everything `cmake --install` takes. Included once all folders are known.

include(CMakePackageConfigHelpers)

get_property(REGISTER_POINT_INSTALLED_LIBRARIES GLOBAL PROPERTY REGISTER_POINT_INSTALLED_LIBRARIES)
get_property(REGISTER_POINT_PROGRAMS GLOBAL PROPERTY REGISTER_POINT_PROGRAMS)
set(package_build_dir ${PROJECT_BINARY_DIR}/package)

# --- find_package(RegisterPoint) -------------------------------------------------------------
set(package_install_dir ${CMAKE_INSTALL_LIBDIR}/cmake/RegisterPoint)
install(EXPORT RegisterPointTargets NAMESPACE RegisterPoint::
        DESTINATION ${package_install_dir} COMPONENT development)
set(TEMPLATE_INSTALL_DIR ${CMAKE_INSTALL_BINDIR}/NewData)
list(JOIN REGISTER_POINT_INSTALLED_LIBRARIES " " PACKAGE_COMPONENTS)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/RegisterPointConfig.cmake.in
                              ${package_build_dir}/RegisterPointConfig.cmake
                              INSTALL_DESTINATION ${package_install_dir}
                              PATH_VARS TEMPLATE_INSTALL_DIR)
write_basic_package_version_file(${package_build_dir}/RegisterPointConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${package_build_dir}/RegisterPointConfig.cmake
              ${package_build_dir}/RegisterPointConfigVersion.cmake
        DESTINATION ${package_install_dir} COMPONENT development)

# --- pkg-config register-point ---------------------------------------------------------------
# The prefix is found from the file's own folder, so that `cmake --install --prefix P` (chosen
# after configuring) and a moved tree both give the right paths.
file(RELATIVE_PATH PC_PREFIX_FROM_PCFILEDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCFILEDIR "${PC_PREFIX_FROM_PCFILEDIR}")
# Static libraries are linked in order, each before those it uses: the reverse of the order in
# which the folders install them.
set(PC_LIBS "")
foreach(library ${REGISTER_POINT_INSTALLED_LIBRARIES})
  set(PC_LIBS "-lregister-point-${library} ${PC_LIBS}")
endforeach()
string(STRIP "${PC_LIBS}" PC_LIBS)
configure_file(${PROJECT_SOURCE_DIR}/cmake/register-point.pc.in
               ${package_build_dir}/register-point.pc @ONLY)
install(FILES ${package_build_dir}/register-point.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# --- what install needs built ----------------------------------------------------------------
# `cmake --build build --target installable` builds all that `cmake --install` takes,
# without the tests.
add_custom_target(installable)
add_dependencies(installable ${REGISTER_POINT_INSTALLED_LIBRARIES} ${REGISTER_POINT_PROGRAMS}
                 manuals)
