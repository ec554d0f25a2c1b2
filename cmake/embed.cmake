# gv_embed_files(OUT NAMESPACE FILES...): writes a header with each file's text as a
# `constexpr const char*` named after the file (dots and dashes become underscores).
function(gv_embed_files out ns)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DNS=${ns} "-DFILES=${ARGN}" -P ${CMAKE_SOURCE_DIR}/cmake/embed_run.cmake
        DEPENDS ${ARGN} ${CMAKE_SOURCE_DIR}/cmake/embed_run.cmake
        COMMENT "Embedding ${ns}"
        VERBATIM)
endfunction()
