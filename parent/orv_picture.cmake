# Pictures of the viewer's window: the library under --output and the orvshot tool.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORV_PNG REQUIRED IMPORTED_TARGET libpng)
find_library(ORV_XRES_LIBRARY XRes REQUIRED)

add_library(orv_picture STATIC ${CMAKE_SOURCE_DIR}/parent/orv_picture.cpp)
target_include_directories(orv_picture PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/generic/include)
target_compile_options(orv_picture PRIVATE ${ORV_WARNINGS})
target_link_libraries(orv_picture PUBLIC orv_parent PRIVATE X11::X11 ${ORV_XRES_LIBRARY} PkgConfig::ORV_PNG)

target_link_libraries(orvdemo PRIVATE orv_picture)

add_executable(orvshot ${CMAKE_SOURCE_DIR}/tools/orvshot.cpp ${ORV_SANITIZER_DEFAULTS})
target_compile_options(orvshot PRIVATE ${ORV_WARNINGS})
target_link_libraries(orvshot PRIVATE orv_picture)
install(TARGETS orvshot RUNTIME DESTINATION bin)
