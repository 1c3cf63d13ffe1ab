# Copies the 32-bit build's filters directory (programs, licence texts and the
# test programs) into the 64-bit build: cmake -DFROM=dir -DTO=dir -P windows/copy_filters.cmake
foreach(program gunzip.exe bunzip2.exe)
  if(NOT EXISTS ${FROM}/${program})
    message(FATAL_ERROR "${FROM}/${program} is missing: build the 32-bit build first (make build64 does)")
  endif()
endforeach()
file(REMOVE_RECURSE ${TO})
file(COPY ${FROM}/ DESTINATION ${TO})
