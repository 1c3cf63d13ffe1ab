# The markup reader's sources, for the product's build (src/CMakeLists.txt)
# and the native tooling build (tools/posix/native), relative to src/.
set(VEXAL1_READER_SOURCES
  xml/xml_tree.cpp
  xml/document_load.cpp
  xml/token_strings.cpp
  xml/kept_texts.cpp
  xml/load_stop.cpp
  xml/declared_encoding.cpp
  xml/markup_reader.cpp)
