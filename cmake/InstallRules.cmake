# What `cmake --install` puts where, in three components:
#   programs     the programs in bin/ and the template layer in share/register-point/NewData/
#   manuals      the manual pages in share/man/man1/
#   development  the libraries in lib/, their public headers in include/register-point/, the
#                CMake package in lib/cmake/RegisterPoint/ and lib/pkgconfig/register-point.pc
# The Debian package (cmake/Package.cmake) takes the first two.

# Public headers keep their folder below this one: a program that uses the libraries writes
# #include "convert/basConvert.h" with -I <prefix>/include/register-point.
set(REGISTER_POINT_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/register-point)

# install_folder_library(NAME HEADERS header...): installs the library NAME of the current folder
# with the listed headers, the ones other programs may include. A header left off the list stays
# internal to the project. Call it in dependency order (a library after those it uses): the
# reverse of that order is a valid link order for the pkg-config file.
function(install_folder_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS")
  # Installed beside other libraries, plain names such as libedit.a would clash (editline owns
  # that one), so the files carry the project's name.
  set_target_properties(${name} PROPERTIES OUTPUT_NAME register-point-${name})
  install(TARGETS ${name} EXPORT RegisterPointTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  install(FILES ${arg_HEADERS} DESTINATION ${REGISTER_POINT_INCLUDEDIR}/${folder}
          COMPONENT development)
  set_property(GLOBAL APPEND PROPERTY REGISTER_POINT_INSTALLED_LIBRARIES ${name})
endfunction()

# install_program(NAME): installs the program NAME into the program folder and records it for
# the links of the Debian package, the manual-page checks and the `installable` target.
function(install_program name)
  install(TARGETS ${name} RUNTIME DESTINATION ${PROGRAM_INSTALL_DIR} COMPONENT programs)
  set_property(GLOBAL APPEND PROPERTY REGISTER_POINT_PROGRAMS ${name})
endfunction()
