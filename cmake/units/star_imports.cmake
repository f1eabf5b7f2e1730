# The generator of data/star_imports.txt (run by hand: see tools/gen_star_imports.cpp).
add_executable(gen_star_imports ${CMAKE_SOURCE_DIR}/tools/gen_star_imports.cpp)
target_link_libraries(gen_star_imports PRIVATE vexorin_pyinfer)
