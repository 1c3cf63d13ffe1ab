# The compressed files of the filter tests, written at build time by
# make_fixtures.py into <build>/tests/filter-data, with what `bzip2 -dc`
# makes of the bzip2 table; target filter-data.
set(filter_data ${CMAKE_BINARY_DIR}/tests/filter-data)
add_custom_command(OUTPUT ${filter_data}/stamp
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/make_fixtures.py ${filter_data}
  COMMAND ${CMAKE_COMMAND} -E touch ${filter_data}/stamp
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_fixtures.py)
add_custom_target(filter-data ALL DEPENDS ${filter_data}/stamp)
