# The installed libraries as a CMake package and a pkg-config module, the target that builds
# everything `cmake --install` takes, and the Debian package that `cpack -G DEB` writes.
# Included once all folders are known.

include(CMakePackageConfigHelpers)

get_property(REGISTER_POINT_INSTALLED_LIBRARIES GLOBAL PROPERTY REGISTER_POINT_INSTALLED_LIBRARIES)
get_property(REGISTER_POINT_PROGRAMS GLOBAL PROPERTY REGISTER_POINT_PROGRAMS)
set(package_build_dir ${PROJECT_BINARY_DIR}/package)

# --- find_package(RegisterPoint) -------------------------------------------------------------
set(package_install_dir ${CMAKE_INSTALL_LIBDIR}/cmake/RegisterPoint)
install(EXPORT RegisterPointTargets NAMESPACE RegisterPoint::
        DESTINATION ${package_install_dir} COMPONENT development)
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
# `cmake --build build --target installable` builds all that `cmake --install` and cpack take,
# without the tests.
add_custom_target(installable)
add_dependencies(installable ${REGISTER_POINT_INSTALLED_LIBRARIES} ${REGISTER_POINT_PROGRAMS}
                 manuals)

# --- the Debian package ----------------------------------------------------------------------
# Programs in /usr/bin, the template in /usr/share/register-point/NewData (each user's workspace
# gets a copy of it, in the user's own data folder), the manual pages, and in
# /usr/share/doc/register-point the copyright file, the changelog and the users' READMEs. Nothing
# a run writes is under /usr, so dpkg -r leaves no folder of the package behind. The libraries
# and headers are not part of it.
set(REGISTER_POINT_DEB_PREFIX /usr
    CACHE PATH "Where the Debian package installs (below it: bin/, share/)")
set(REGISTER_POINT_PACKAGE_MAINTAINER "register-point maintainers <maintainers@register-point.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

# Under another prefix than /usr, /usr/bin gets a link to each program (component links, which
# only the package takes).
set(package_components programs manuals docs)
if(NOT REGISTER_POINT_DEB_PREFIX STREQUAL "/usr")
  set(link_dir ${package_build_dir}/usr-bin)
  file(REMOVE_RECURSE ${link_dir})
  file(MAKE_DIRECTORY ${link_dir})
  foreach(program ${REGISTER_POINT_PROGRAMS})
    file(CREATE_LINK ${REGISTER_POINT_DEB_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}
         ${link_dir}/${program} SYMBOLIC)
    install(FILES ${link_dir}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT links EXCLUDE_FROM_ALL)
  endforeach()
endif()

# The package's documents, as Debian keeps them: the copyright file as it is, the changelog
# compressed without name or time stamp (the same bytes every build).
set(package_doc_dir ${package_build_dir}/doc)
file(MAKE_DIRECTORY ${package_doc_dir})
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${package_build_dir}/changelog
               @ONLY)
add_custom_command(OUTPUT ${package_doc_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${package_build_dir}/changelog ${package_doc_dir}/changelog
  COMMAND ${GZIP_PROGRAM} -9nf ${package_doc_dir}/changelog
  DEPENDS ${package_build_dir}/changelog
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${package_doc_dir}/changelog.gz)
add_dependencies(installable package_docs)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${package_doc_dir}/changelog.gz
              ${PROJECT_SOURCE_DIR}/doc/user/README.md ${PROJECT_SOURCE_DIR}/doc/user/README.ja.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/register-point COMPONENT docs EXCLUDE_FROM_ALL)
# The lintian overrides say why the programs are static (they start in half the time).
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME register-point
        COMPONENT docs EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME register-point)
set(CPACK_PACKAGE_VENDOR register-point)
set(CPACK_PACKAGE_CONTACT "${REGISTER_POINT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "register surveyed points (Japanese plane coordinates) in a shapefile point layer")
set(CPACK_PACKAGE_DESCRIPTION
    "register-point converts a point surveyed in Japanese plane rectangular\n\
coordinates (zone 7) to latitude and longitude on GRS-80 (JGD2011) and\n\
writes it into a user's ESRI shapefile point layer, started afresh from a\n\
template layer. register-points does the same for a field book of points,\n\
xy2bl and bl2xy convert coordinates of all 19 zones in batches, and\n\
make-template writes the empty template layer.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: from the shared libraries the programs link, by dpkg-shlibdeps (none when they are
# linked statically, the default).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Each component goes below its own root: the programs and the template below the package
# prefix, the manual pages, documents and links below /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};programs;${REGISTER_POINT_DEB_PREFIX}"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};manuals;/usr"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};docs;/usr")
if(NOT REGISTER_POINT_DEB_PREFIX STREQUAL "/usr")
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};links;/usr")
endif()
include(CPack)
