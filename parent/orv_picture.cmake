# Pictures of the viewer's window: the library under --output and the orvshot tool.
find_package(X11 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORV_PNG REQUIRED IMPORTED_TARGET libpng)
find_library(ORV_XRES_LIBRARY XRes REQUIRED)
find_library(ORV_XCOMPOSITE_LIBRARY Xcomposite REQUIRED)

add_library(orv_picture STATIC ${CMAKE_SOURCE_DIR}/parent/orv_picture.cpp)
target_include_directories(orv_picture PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(orv_picture PRIVATE ${ORV_WARNINGS})
target_link_libraries(orv_picture PUBLIC orv_parent PRIVATE X11::X11 ${ORV_XRES_LIBRARY} ${ORV_XCOMPOSITE_LIBRARY} PkgConfig::ORV_PNG)

# The demo's scene, shared by orvdemo, the picture tests and the picture benchmark.
add_library(orv_demo_scene STATIC ${CMAKE_SOURCE_DIR}/tools/demo_scene.cpp)
target_compile_options(orv_demo_scene PRIVATE ${ORV_WARNINGS})
target_link_libraries(orv_demo_scene PUBLIC orv_parent)

target_link_libraries(orvdemo PRIVATE orv_picture orv_demo_scene)

add_executable(orvshot ${CMAKE_SOURCE_DIR}/tools/orvshot.cpp ${ORV_SANITIZER_DEFAULTS})
target_compile_options(orvshot PRIVATE ${ORV_WARNINGS})
target_link_libraries(orvshot PRIVATE orv_picture)
install(TARGETS orvshot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
