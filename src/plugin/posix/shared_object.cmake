# The Linux build of the plug-in: an ELF shared object named vexal1.wfx that
# exports the entry points of vexal1.def and nothing else (those after its line
# "; Windows hosts only", the previews, are not built here), with what the
# POSIX platform library needs for it (position-independent code, hidden
# symbols, the string table, pipe2); included by src/CMakeLists.txt.
target_include_directories(vexal1 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(vexal1 PRIVATE -O2 -Wall -Wextra -fno-exceptions -fno-rtti -fvisibility=hidden)
target_link_libraries(vexal1 PRIVATE catalog)

# The exports are the .def file's names; everything else, the static C++
# runtime's symbols among them, stays local to the shared object.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/plugin/vexal1.def def_lines REGEX "^(    Fs|; Windows hosts only)")
set(exported "")
foreach(line ${def_lines})
  if(line MATCHES "^; Windows hosts only")
    break()
  endif()
  string(STRIP "${line}" name)
  string(APPEND exported "${name}; ")
endforeach()
set(version_script ${CMAKE_CURRENT_BINARY_DIR}/vexal1.map)
file(WRITE ${version_script} "{\n  global: ${exported}\n  local: *;\n};\n")
target_link_options(vexal1 PRIVATE -Wl,--version-script=${version_script})
# The sanitizers' runtime is the program's, so the sanitizer build leaves the
# shared object's references to it open and keeps the C++ runtime shared.
if(NOT VEXAL1_SANITIZE AND NOT VEXAL1_SANITIZE_THREAD)
  target_link_options(vexal1 PRIVATE -Wl,--no-undefined -static-libgcc -static-libstdc++ -s)
endif()
set_target_properties(vexal1 PROPERTIES
  PREFIX "" SUFFIX ".wfx" OUTPUT_NAME vexal1
  LINK_DEPENDS ${version_script}
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set_target_properties(xmlreader platform_reader platform catalog PROPERTIES POSITION_INDEPENDENT_CODE ON)

# pipe2 where the system has it; elsewhere pipe and close-on-exec.
include(CheckSymbolExists)
set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
check_symbol_exists(pipe2 "fcntl.h;unistd.h" VEXAL1_HAVE_PIPE2)
unset(CMAKE_REQUIRED_DEFINITIONS)
if(VEXAL1_HAVE_PIPE2)
  target_compile_definitions(platform PRIVATE VEXAL1_HAVE_PIPE2)
endif()

# The strings, from the resource script's string tables.
set(strings_include ${CMAKE_CURRENT_BINARY_DIR}/platform/plugin_strings.inc)
add_custom_command(OUTPUT ${strings_include}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/platform
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/platform/posix/make_strings.py
          ${strings_include} ${CMAKE_CURRENT_SOURCE_DIR}/res/vexal1.rc ${CMAKE_CURRENT_SOURCE_DIR}/res/linux_texts.rc
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/platform/posix/make_strings.py ${CMAKE_CURRENT_SOURCE_DIR}/res/vexal1.rc
          ${CMAKE_CURRENT_SOURCE_DIR}/res/linux_texts.rc)
set_source_files_properties(platform/posix/plugin_strings.cpp PROPERTIES OBJECT_DEPENDS ${strings_include})
target_include_directories(platform PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/platform)
target_compile_options(platform_reader PRIVATE -fvisibility=hidden)
target_compile_options(platform PRIVATE -fvisibility=hidden)
