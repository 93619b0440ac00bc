# The fuzz targets, shared by the libFuzzer build and the replay tests, and
# the tool sources a target checks beside the library.
# One line: tests/fuzz/run.sh reads the list from it.
set(NRDIC_FUZZ_TARGETS fuzz_sjis fuzz_index_load fuzz_build fuzz_lookup fuzz_popup fuzz_config fuzz_word_at fuzz_import fuzz_message_path fuzz_encoding)
set(NRDIC_FUZZ_TOOL_SOURCES_fuzz_config ${PROJECT_SOURCE_DIR}/tools/common/lookup_config.cpp)
set(NRDIC_FUZZ_TOOL_SOURCES_fuzz_word_at ${PROJECT_SOURCE_DIR}/tools/common/word_at.cpp)
set(NRDIC_FUZZ_TOOL_SOURCES_fuzz_import ${PROJECT_SOURCE_DIR}/tools/nrdic/cmd_sort.cpp
  ${PROJECT_SOURCE_DIR}/tools/nrdic/help_texts.cpp
  ${PROJECT_SOURCE_DIR}/tools/nrdic/import/writer.cpp ${PROJECT_SOURCE_DIR}/tools/nrdic/import/tsv.cpp)
set(NRDIC_FUZZ_TOOL_LIBS_fuzz_import ZLIB::ZLIB)
set(NRDIC_FUZZ_TOOL_SOURCES_fuzz_message_path ${PROJECT_SOURCE_DIR}/tools/common/tool_messages.cpp
  ${PROJECT_SOURCE_DIR}/tools/common/lookup_config.cpp)
