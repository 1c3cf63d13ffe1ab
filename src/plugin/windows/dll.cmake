# The Windows build of the plug-in: the DLL vexal1.wfx (vexal1.wfx64 in the
# 64-bit build) with its resources; included by src/CMakeLists.txt.
target_include_directories(vexal1 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(vexal1 PRIVATE
  $<$<COMPILE_LANGUAGE:CXX>:-O2 -Wall -Wextra -fno-exceptions -fno-rtti>)
target_link_libraries(vexal1 PRIVATE catalog)
target_link_options(vexal1 PRIVATE ${VEXAL1_STATIC_RUNTIME} -Wl,--enable-stdcall-fixup -s)
set_target_properties(vexal1 PROPERTIES
  PREFIX "" SUFFIX ".wfx" OUTPUT_NAME vexal1
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
# 64-bit hosts load a plug-in's 64-bit build from the same folder, with "64"
# appended to the extension.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set_target_properties(vexal1 PROPERTIES SUFFIX ".wfx64")
endif()

# The pictures are drawn by a script of ours at build time.
set(VEXAL1_PICTURES
  ${CMAKE_CURRENT_BINARY_DIR}/res/bitmap1.bmp
  ${CMAKE_CURRENT_BINARY_DIR}/res/icon1.ico
  ${CMAKE_CURRENT_BINARY_DIR}/res/icon2.ico)
add_custom_command(OUTPUT ${VEXAL1_PICTURES}
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/res/draw_pictures.py ${CMAKE_CURRENT_BINARY_DIR}/res
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/res/draw_pictures.py)
add_custom_target(pictures DEPENDS ${VEXAL1_PICTURES})
add_dependencies(vexal1 pictures)
# The version resource takes its numbers from the project's version.
set_source_files_properties(res/vexal1.rc PROPERTIES
  OBJECT_DEPENDS "${VEXAL1_PICTURES}"
  INCLUDE_DIRECTORIES ${CMAKE_CURRENT_BINARY_DIR}/res
  COMPILE_DEFINITIONS "VEXAL1_VERSION_MAJOR=${vexal1_VERSION_MAJOR};VEXAL1_VERSION_MINOR=${vexal1_VERSION_MINOR};VEXAL1_VERSION_PATCH=${vexal1_VERSION_PATCH}")
