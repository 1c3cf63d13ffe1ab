# Writes zlib's copyright and licence notice, the first comment of zlib.h,
# to a text file: cmake -DHEADER=zlib.h -DOUTPUT=zlib-license.txt -P zlib_notice.cmake
file(READ ${HEADER} text)
string(FIND "${text}" "*/" end)
if(NOT text MATCHES "^/\\* zlib.h" OR end LESS 0)
  message(FATAL_ERROR "${HEADER} does not begin with zlib's notice")
endif()
string(SUBSTRING "${text}" 3 ${end} notice)
string(REGEX REPLACE "\\*/.*" "" notice "${notice}")
file(WRITE ${OUTPUT} "${notice}")
