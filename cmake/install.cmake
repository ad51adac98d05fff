# What `cmake --install` puts under the prefix: the viewer and the tools in bin, the
# parent library with its headers, and the CMake package that gives orv::parent to
# `find_package(orv)`.
include(CMakePackageConfigHelpers)

install(TARGETS orv orvlist orvdemo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set_target_properties(orv_parent PROPERTIES EXPORT_NAME parent)
set_target_properties(orv_protocol PROPERTIES EXPORT_NAME protocol)
set_target_properties(orv_plumbing PROPERTIES EXPORT_NAME plumbing)
install(TARGETS orv_parent orv_protocol orv_plumbing EXPORT orv_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The headers keep their paths in the tree under the package's own folder: an outside
# user writes <orv/parent/orv_link.h>. They include each other by paths relative to
# themselves, so the same lines serve the tree and the installed copy, and no folder of
# the user's own (parent/, generic/) can stand in for them.
set(ORV_HEADER_ROOT ${CMAKE_INSTALL_INCLUDEDIR}/orv)
# The header of each source of the parent library.
foreach(source ${ORV_PARENT_SOURCES})
  string(REGEX REPLACE "\\.cpp$" ".h" header ${source})
  if(EXISTS ${header})
    install(FILES ${header} DESTINATION ${ORV_HEADER_ROOT}/parent)
  endif()
endforeach()
# The scene helpers' header of headers, which has no source of its own.
install(FILES parent/orv_scene.h DESTINATION ${ORV_HEADER_ROOT}/parent)
install(FILES
  generic/protocol/byte_order.h
  generic/protocol/events.h
  generic/protocol/framing.h
  generic/protocol/op_codes.h
  generic/protocol/overlay.h
  generic/protocol/protocol.h
  DESTINATION ${ORV_HEADER_ROOT}/generic/protocol)
install(FILES plumbing/channel.h DESTINATION ${ORV_HEADER_ROOT}/plumbing)

set(ORV_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orv)
install(EXPORT orv_targets NAMESPACE orv:: FILE orv-targets.cmake DESTINATION ${ORV_PACKAGE_DIR})
configure_package_config_file(cmake/orv-config.cmake.in ${CMAKE_BINARY_DIR}/orv-config.cmake
  INSTALL_DESTINATION ${ORV_PACKAGE_DIR} PATH_VARS CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/orv-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/orv-config.cmake ${CMAKE_BINARY_DIR}/orv-config-version.cmake
  DESTINATION ${ORV_PACKAGE_DIR})
