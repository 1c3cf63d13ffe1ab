# Every file that only the Windows builds compile, in one list per part; the
# top CMakeLists.txt includes this file or platform_posix.cmake, and the parts
# take their platform's files from these variables alone.
set(root ${PROJECT_SOURCE_DIR})
# The platform layer (src/platform/windows): the reader's and the records'
# part, and the rest of the services.
set(VEXAL1_PLATFORM_READER_SOURCES
  ${root}/src/platform/windows/reader_platform.cpp
  ${root}/src/platform/windows/record_platform.cpp)
set(VEXAL1_PLATFORM_SOURCES
  ${root}/src/platform/windows/services.cpp
  ${root}/src/platform/windows/local_file.cpp
  ${root}/src/platform/windows/preview_bitmap.cpp)
# ole32 for the imaging component's objects, uuid for their identifiers.
set(VEXAL1_PLATFORM_LIBRARIES shlwapi ole32 uuid)
# The host interface's records and codes (interface_types.h).
set(VEXAL1_INTERFACE_INCLUDE ${root}/src/plugin/windows)
# The DLL's entry point, dialogs and resources (src/plugin/windows).
set(VEXAL1_PLUGIN_BUILD ${root}/src/plugin/windows/dll.cmake)
set(VEXAL1_PLUGIN_SOURCES
  ${root}/src/plugin/windows/library_entry.cpp
  ${root}/src/plugin/windows/catalog_dialog.cpp
  ${root}/src/plugin/windows/preview.cpp
  ${root}/src/plugin/windows/no_tls.c
  ${root}/src/res/vexal1.rc
  ${root}/src/plugin/vexal1.def)
# The filters' standard input and output (src/filters/windows).
set(VEXAL1_FILTER_SOURCES ${root}/src/filters/windows/filter_io.c)
set(VEXAL1_FILTER_INCLUDE ${root}/src/filters/windows)
# The command-line host's system calls and its build (tools/host/windows),
# and the tools only the Windows builds have (tools/windows): the stand-in
# filters of the tests and the soak.
set(VEXAL1_HOST_SOURCES ${root}/tools/host/windows/host_system.cpp ${root}/tools/host/windows/host_preview.cpp)
set(VEXAL1_TOOL_DIRECTORIES host/windows windows/filter windows/soak)
# The benchmarks built with the DLLs (bench/windows).
set(VEXAL1_BENCH_DIRECTORIES ${root}/bench/windows)
# The tools', tests' and benchmarks' Windows helpers (tools/common/windows).
set(VEXAL1_TOOLS_INCLUDE ${root}/tools/common ${root}/tools/common/windows)
# The test support (tests/support/windows, tests/loading/windows).
set(VEXAL1_TEST_SUPPORT_SOURCES
  ${root}/tests/support/windows/plugin_host.cpp
  ${root}/tests/support/windows/memory_squeeze.cpp
  ${root}/tests/support/windows/unix_program.cpp
  ${root}/tests/support/windows/dialog_driver.cpp)
set(VEXAL1_TEST_SUPPORT_INCLUDE ${root}/tests/support/windows)
set(VEXAL1_LOADING_SUPPORT_SOURCES ${root}/tests/loading/windows/loading_support.cpp)
# The suites, every one under Wine: each area's folder under tests/windows
# registers them, from the shared sources of tests/<area> and the
# Windows-only ones beside it (tests/windows/dialogs has only these).
set(VEXAL1_TEST_DIRECTORIES windows/xml windows/catalog windows/loading windows/narrow windows/browse windows/filters windows/plugin windows/dialogs)
set(VEXAL1_TEST_LISTS "")
