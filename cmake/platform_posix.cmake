# Every file that only the POSIX (Linux) build compiles, in one list per part;
# the top CMakeLists.txt includes this file or platform_windows.cmake, and the
# parts take their platform's files from these variables alone.
set(root ${PROJECT_SOURCE_DIR})
# The platform layer (src/platform/posix): the reader's and the records'
# part, and the rest of the services.
set(VEXAL1_PLATFORM_READER_SOURCES
  ${root}/src/platform/posix/reader_platform.cpp
  ${root}/src/platform/posix/input_reads.cpp
  ${root}/src/platform/posix/record_platform.cpp)
set(VEXAL1_PLATFORM_SOURCES
  ${root}/src/platform/posix/services.cpp
  ${root}/src/platform/posix/filter_process.cpp
  ${root}/src/platform/posix/plugin_strings.cpp
  ${root}/src/platform/posix/message_language.cpp
  ${root}/src/platform/posix/local_file.cpp)
set(VEXAL1_PLATFORM_LIBRARIES "")
# The host interface's records and codes (interface_types.h).
set(VEXAL1_INTERFACE_INCLUDE ${root}/src/plugin/posix)
# The shared object's entry and its prompts (src/plugin/posix).
set(VEXAL1_PLUGIN_BUILD ${root}/src/plugin/posix/shared_object.cmake)
set(VEXAL1_PLUGIN_SOURCES
  ${root}/src/plugin/posix/library_entry.cpp
  ${root}/src/plugin/posix/catalog_prompts.cpp)
# The filters' standard input and output (src/filters/posix).
set(VEXAL1_FILTER_SOURCES ${root}/src/filters/posix/filter_io.c)
set(VEXAL1_FILTER_INCLUDE ${root}/src/filters/posix)
# The command-line host's system calls and its native build (tools/host/posix).
# The sanitizer and fuzz build of tools/posix/native is a project of its own
# (scripts/native.sh).
set(VEXAL1_HOST_SOURCES ${root}/tools/host/posix/host_system.cpp ${root}/tools/host/posix/host_preview.cpp)
set(VEXAL1_TOOL_DIRECTORIES host/posix)
# The Linux build's benchmarks (bench/posix) are a project of their own, which
# scripts/bench.sh configures beside it; none is built with the plug-in.
set(VEXAL1_BENCH_DIRECTORIES "")
# The tools', tests' and benchmarks' POSIX helpers (tools/common/posix).
set(VEXAL1_TOOLS_INCLUDE ${root}/tools/common ${root}/tools/common/posix)
# The test support (tests/support/posix, tests/loading/posix); the plug-in's
# own choice of language, which the suites expect, is the platform's file.
set(VEXAL1_TEST_SUPPORT_SOURCES
  ${root}/tests/support/posix/plugin_host.cpp
  ${root}/tests/support/posix/memory_squeeze.cpp
  ${root}/src/platform/posix/message_language.cpp)
set(VEXAL1_TEST_SUPPORT_INCLUDE ${root}/tests/support/posix)
set(VEXAL1_LOADING_SUPPORT_SOURCES ${root}/tests/loading/posix/loading_support.cpp)
# The suites: the host-level ones built natively from the same sources, in one
# list (tests/posix/native_tests.cmake).
set(VEXAL1_TEST_DIRECTORIES "")
set(VEXAL1_TEST_LISTS ${root}/tests/posix/native_tests.cmake)
