# The embedded module snapshots: tools/snapgen (built from the snapshot codec's own
# sources, so it does not depend on the library it feeds) turns
# data/gen/snapshots/*.json into binary blobs once per build tree, and writes the
# table source that includes them with .incbin.
#
# The codec's units are compiled once, for both snapgen and the library. The table
# is an object of its own that every program linking the library links too: were it
# part of the library, each of the library's units would wait for snapgen to be built
# and run before compiling.
set(VEXORIN_SNAPCODEC_SOURCES
  ${CMAKE_SOURCE_DIR}/src/pyinfer/snapshot/snapshot.cpp
  ${CMAKE_SOURCE_DIR}/src/pyinfer/snapshot/snapshot_nodes.cpp
  ${CMAKE_SOURCE_DIR}/src/pyinfer/snapshot/snapshot_json.cpp
  ${CMAKE_SOURCE_DIR}/src/pyinfer/snapshot/snapshot_bytes.cpp
  ${CMAKE_SOURCE_DIR}/src/pyast/tree.cpp
  ${CMAKE_SOURCE_DIR}/src/pyast/operators.cpp
  ${CMAKE_SOURCE_DIR}/src/pyast/const_value.cpp
  ${CMAKE_SOURCE_DIR}/src/pyast/bigint_text.cpp
  ${CMAKE_SOURCE_DIR}/src/pyast/unicode.cpp
  ${CMAKE_SOURCE_DIR}/src/pyast/unicode_tables.cpp)
add_library(vexorin_snapcodec OBJECT ${VEXORIN_SNAPCODEC_SOURCES})
target_include_directories(vexorin_snapcodec PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vexorin_snapcodec PUBLIC PkgConfig::UTF8PROC
  nlohmann_json::nlohmann_json tsl::ordered_map)
get_target_property(_core_sources vexorin_core SOURCES)
list(REMOVE_ITEM _core_sources ${VEXORIN_SNAPCODEC_SOURCES})
set_property(TARGET vexorin_core PROPERTY SOURCES ${_core_sources})
target_link_libraries(vexorin_core PRIVATE vexorin_snapcodec)
add_executable(vexorin_snapgen ${CMAKE_SOURCE_DIR}/tools/snapgen.cpp)
target_link_libraries(vexorin_snapgen PRIVATE vexorin_snapcodec)

file(GLOB VEXORIN_SNAPSHOT_JSON CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/gen/snapshots/*.json)
list(SORT VEXORIN_SNAPSHOT_JSON)
set(VEXORIN_SNAPSHOT_BIN_DIR ${CMAKE_BINARY_DIR}/generated/snapshots)
set(VEXORIN_SNAPSHOT_TABLE ${CMAKE_BINARY_DIR}/generated/snapshot_table_gen.cpp)
add_custom_command(OUTPUT ${VEXORIN_SNAPSHOT_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VEXORIN_SNAPSHOT_BIN_DIR}
  COMMAND vexorin_snapgen ${VEXORIN_SNAPSHOT_BIN_DIR} ${VEXORIN_SNAPSHOT_TABLE} ${VEXORIN_SNAPSHOT_JSON}
  DEPENDS vexorin_snapgen ${VEXORIN_SNAPSHOT_JSON}
  COMMENT "Encoding the module snapshots" VERBATIM)
add_library(vexorin_snapshot_table OBJECT ${VEXORIN_SNAPSHOT_TABLE})
target_include_directories(vexorin_snapshot_table PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vexorin_core INTERFACE $<TARGET_OBJECTS:vexorin_snapshot_table>)
