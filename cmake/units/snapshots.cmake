# The embedded module snapshots: tools/snapgen (built from the snapshot codec's own
# sources, so it does not depend on the libraries it feeds) turns
# data/gen/snapshots/*.json into binary blobs once per build tree, and writes the
# table source that includes them with .incbin.
#
# The codec's units are compiled once, for both snapgen and the layer libraries: the
# tree units it needs are an object library of pyast's, the codec one of pyinfer's.
# The table is an object of its own that every program linking pyinfer links too:
# were it part of a library, each of that library's units would wait for snapgen to
# be built and run before compiling.
set(VEXORIN_PYAST_TREE_SOURCES
  ${CMAKE_SOURCE_DIR}/src/pyast/tree.cpp
  ${CMAKE_SOURCE_DIR}/src/pyast/operators.cpp
  ${CMAKE_SOURCE_DIR}/src/pyast/const_text.cpp
  ${CMAKE_SOURCE_DIR}/src/pyast/const_value.cpp
  ${CMAKE_SOURCE_DIR}/src/pyast/bigint_text.cpp
  ${CMAKE_SOURCE_DIR}/src/pyast/unicode.cpp
  ${CMAKE_SOURCE_DIR}/src/pyast/unicode_tables.cpp)
set(VEXORIN_SNAPCODEC_SOURCES
  ${CMAKE_SOURCE_DIR}/src/pyinfer/snapshot/snapshot.cpp
  ${CMAKE_SOURCE_DIR}/src/pyinfer/snapshot/snapshot_nodes.cpp
  ${CMAKE_SOURCE_DIR}/src/pyinfer/snapshot/snapshot_json.cpp
  ${CMAKE_SOURCE_DIR}/src/pyinfer/snapshot/snapshot_bytes.cpp)

# Builds `sources`, taken out of the layer library `layer`, as the object library
# `name`, whose objects the layer library then holds.
function(vexorin_split_objects layer name sources)
  get_target_property(_layer_sources ${layer} SOURCES)
  list(REMOVE_ITEM _layer_sources ${sources})
  set_property(TARGET ${layer} PROPERTY SOURCES ${_layer_sources})
  add_library(${name} OBJECT ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${layer} PRIVATE ${name})
endfunction()
vexorin_split_objects(vexorin_pyast vexorin_pyast_tree "${VEXORIN_PYAST_TREE_SOURCES}")
target_link_libraries(vexorin_pyast_tree PUBLIC PkgConfig::UTF8PROC tsl::ordered_map)
vexorin_split_objects(vexorin_pyinfer vexorin_pyinfer_snapcodec "${VEXORIN_SNAPCODEC_SOURCES}")
target_link_libraries(vexorin_pyinfer_snapcodec PUBLIC vexorin_pyast_tree
  nlohmann_json::nlohmann_json)
add_executable(vexorin_snapgen ${CMAKE_SOURCE_DIR}/tools/snapgen.cpp)
# Objects link into the target that names them only, so snapgen names both.
target_link_libraries(vexorin_snapgen PRIVATE vexorin_pyinfer_snapcodec vexorin_pyast_tree)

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
# Only programs take the table: a library between pyinfer and a program would
# otherwise archive it, and wait for snapgen.
target_link_libraries(vexorin_pyinfer INTERFACE
  "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<TARGET_OBJECTS:vexorin_snapshot_table>>")
