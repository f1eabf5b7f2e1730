# The message table: tools/msggen turns data/gen/messages.txt into the header
# of message-index constants and the source of MESSAGE_TABLE, and the header
# and table of the checker walk's gates.
# tools/msgdata reads the data file for both tools.
add_library(vexorin_msgdata STATIC ${CMAKE_SOURCE_DIR}/tools/msgdata.cpp)
add_executable(vexorin_msggen ${CMAKE_SOURCE_DIR}/tools/msggen.cpp)
target_link_libraries(vexorin_msggen PRIVATE vexorin_msgdata)
set(VEXORIN_MSG_DATA ${CMAKE_SOURCE_DIR}/data/gen/messages.txt)
set(VEXORIN_MSG_HEADER ${CMAKE_BINARY_DIR}/generated/pycheckers/messages/msgids.h)
set(VEXORIN_MSG_SOURCE ${CMAKE_BINARY_DIR}/generated/msgtable_gen.cpp)
# The gate files have a folder of their own: the scan of emitted ids reads it.
set(VEXORIN_GATE_DIR ${CMAKE_BINARY_DIR}/generated/pycheckers/context)
set(VEXORIN_GATE_HEADER ${VEXORIN_GATE_DIR}/gateids.h)
set(VEXORIN_GATE_SOURCE ${VEXORIN_GATE_DIR}/gatetable_gen.cpp)
add_custom_command(
  OUTPUT ${VEXORIN_MSG_HEADER} ${VEXORIN_MSG_SOURCE} ${VEXORIN_GATE_HEADER} ${VEXORIN_GATE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/pycheckers/messages
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VEXORIN_GATE_DIR}
  COMMAND vexorin_msggen ${VEXORIN_MSG_DATA} ${VEXORIN_MSG_HEADER} ${VEXORIN_MSG_SOURCE}
          ${VEXORIN_GATE_HEADER} ${VEXORIN_GATE_SOURCE}
  DEPENDS vexorin_msggen ${VEXORIN_MSG_DATA}
  COMMENT "Generating the message and gate tables" VERBATIM)
add_custom_target(vexorin_msgtable DEPENDS ${VEXORIN_MSG_HEADER} ${VEXORIN_MSG_SOURCE}
  ${VEXORIN_GATE_HEADER} ${VEXORIN_GATE_SOURCE})
target_sources(vexorin_pycheckers PRIVATE ${VEXORIN_MSG_SOURCE} ${VEXORIN_MSG_HEADER}
  ${VEXORIN_GATE_SOURCE} ${VEXORIN_GATE_HEADER})
add_dependencies(vexorin_pycheckers vexorin_msgtable)

# The messages the program can emit: tools/emitscan collects the ids the
# checker and run sources name, so the list follows the code.  The generated
# gate table is code that names its ids, so it is scanned as well.  The data file
# tells it which message each constant stands for.  The same step fails the build
# when a hook that the walk, or the per-file entry, calls under a gate names a
# message the gate does not list.
add_executable(vexorin_emitscan ${CMAKE_SOURCE_DIR}/tools/emitscan.cpp)
target_link_libraries(vexorin_emitscan PRIVATE vexorin_msgdata)
file(GLOB_RECURSE VEXORIN_EMITTING_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/pycheckers/*.cpp ${CMAKE_SOURCE_DIR}/src/pycheckers/*.h
  ${CMAKE_SOURCE_DIR}/src/cli/*.cpp ${CMAKE_SOURCE_DIR}/src/cli/*.h)
set(VEXORIN_EMITTED_SOURCE ${CMAKE_BINARY_DIR}/generated/emitted_ids_gen.cpp)
add_custom_command(OUTPUT ${VEXORIN_EMITTED_SOURCE}
  COMMAND vexorin_emitscan ${VEXORIN_MSG_DATA} ${VEXORIN_EMITTED_SOURCE}
          ${CMAKE_SOURCE_DIR}/src/pycheckers ${CMAKE_SOURCE_DIR}/src/cli ${VEXORIN_GATE_DIR}
          --gated ${CMAKE_SOURCE_DIR}/src/pycheckers/walk/walker.cpp
          ${CMAKE_SOURCE_DIR}/src/pycheckers/walk/entry.cpp
  DEPENDS vexorin_emitscan ${VEXORIN_MSG_DATA} ${VEXORIN_EMITTING_SOURCES} ${VEXORIN_GATE_SOURCE}
  COMMENT "Collecting the emitted message ids and checking the gates" VERBATIM)
target_sources(vexorin_pycheckers PRIVATE ${VEXORIN_EMITTED_SOURCE})
