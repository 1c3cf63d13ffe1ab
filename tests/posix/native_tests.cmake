# The host-level suites of the Linux build: the shared sources of the
# Windows suites, built natively against build-linux/vexal1.wfx, which they
# load with dlopen from the build directory above build-linux/tests, and the
# Linux build's own "open" and "properties" (posix/plugin). Windows-only
# suites (dialogs, resources, PE tables, Win32 heap details) are not in this
# list.
function(vexal1_native_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE testsupport gtest gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(${name} vexal1)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${VEXAL1_TEST_ENVIRONMENT}" TIMEOUT 300)
endfunction()

vexal1_native_test(node_listing_test browse/node_listing_test.cpp)
vexal1_native_test(catalog_entry_records_host_tests catalog/entry_records_host_tests.cpp)
# The dates once more in UTC.
add_test(NAME catalog_entry_records_host_tests_utc COMMAND catalog_entry_records_host_tests --gtest_filter=*LeapDays*)
set_tests_properties(catalog_entry_records_host_tests_utc PROPERTIES ENVIRONMENT "TZ=UTC;LANG=C.UTF-8;LC_ALL=C.UTF-8" TIMEOUT 300)
vexal1_native_test(root_listing_test plugin/root_listing_test.cpp)
vexal1_native_test(entry_points_test plugin/entry_points_test.cpp)
# The language cases again in German, which the plug-in takes from the locale.
vexal1_german_test(entry_points_test_german entry_points_test ARGS --gtest_filter=Language.*)
# Loading through the shared object, with the native filters of build-linux/filters.
include(loading/loading_data.cmake)
vexal1_native_test(loading_host_test loading/loading_host_test.cpp loading/loading_support.cpp
  ${VEXAL1_LOADING_SUPPORT_SOURCES})
add_dependencies(loading_host_test loading-data filters)
# The narrow pair, whose text is UTF-8 on Linux.
vexal1_native_test(narrow_listing_test narrow/narrow_listing_test.cpp)

# "open" and "properties" without dialogs, and the POSIX configuration
# writer, through the shared object; the expected texts come from the
# plug-in's string table (the platform library's loadStringIn). Run again
# with a German interface chosen by LANG alone.
vexal1_native_test(management_test posix/plugin/management_test.cpp)
target_link_libraries(management_test PRIVATE platform)
vexal1_german_test(management_test_german management_test LC_ALL_FROM_LANG)

# The content fields; the thread case also runs under ThreadSanitizer
# (scripts/native.sh).
vexal1_native_test(content_fields_test plugin/content_fields_test.cpp)
vexal1_native_test(content_fields_threads_test plugin/content_fields_threads_test.cpp)

# "Find in catalogs" through the shared object.
vexal1_native_test(find_test plugin/find_test.cpp)

# The native bunzip2 over the table of bzip2 files, on 1, 2 and 8 threads,
# against what bzip2 -dc makes of them. The memory rows measure the shipped
# program, not the sanitizer build's.
include(filters/filter_data.cmake)
set(bunzip2_build_kind)
if(VEXAL1_SANITIZE)
  set(bunzip2_build_kind --sanitized)
endif()
add_test(NAME bunzip2_table_test
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/filters/bunzip2_table_test.py $<TARGET_FILE:bunzip2> ${filter_data}
          ${bunzip2_build_kind})
set_tests_properties(bunzip2_table_test PROPERTIES ENVIRONMENT "${VEXAL1_TEST_ENVIRONMENT}" TIMEOUT 300)

vexal1_native_test(get_file_test plugin/get_file_test.cpp)
vexal1_native_test(archive_folders_test plugin/archive_folders_test.cpp)
