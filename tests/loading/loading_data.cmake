# The catalogs of the loading tests, written by make_catalogs.py into
# <build>/tests/loading-data (both builds' suites read them there).
set(loading_data ${CMAKE_BINARY_DIR}/tests/loading-data)
add_custom_command(OUTPUT ${loading_data}/stamp
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/make_catalogs.py ${loading_data}
  COMMAND ${CMAKE_COMMAND} -E touch ${loading_data}/stamp
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_catalogs.py)
add_custom_target(loading-data DEPENDS ${loading_data}/stamp)
