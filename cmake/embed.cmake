# Writes a C++ source that embeds every data file with the assembler's .incbin,
# plus a sorted table of (relative path, bytes).  Run with -DOUT, -DROOT, -DFILES.
set(decls "")
set(rows "")
set(i 0)
foreach(f IN LISTS FILES)
  set(sym "vexorin_data_${i}")
  string(APPEND decls
    "__asm__(\".section .rodata\\n.balign 16\\n${sym}:\\n.incbin \\\"${ROOT}/${f}\\\"\\n${sym}_end:\\n.byte 0\\n.previous\\n\");\n"
    "extern \"C\" const char ${sym}[] __asm__(\"${sym}\");\n"
    "extern \"C\" const char ${sym}_end[] __asm__(\"${sym}_end\");\n")
  string(APPEND rows "    {\"${f}\", {${sym}, static_cast<std::size_t>(${sym}_end - ${sym})}},\n")
  math(EXPR i "${i} + 1")
endforeach()
if(i EQUAL 0)
  set(rows "    {\"\", {}},\n")
endif()
set(content "// Generated: the files under data/, compiled into the program.\n#include \"pyast/embedded_data.h\"\n\n${decls}\nnamespace vexorin {\nnamespace {\nconst EmbeddedFile kFiles[] = {\n${rows}};\n} // namespace\n\nstd::span<const EmbeddedFile> embedded_files() {\n    return {kFiles, ${i}};\n}\n} // namespace vexorin\n")
file(WRITE "${OUT}" "${content}")
