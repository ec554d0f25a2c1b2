# Third-party dependencies: SDL3 and Dear ImGui from scripts/setup's prefix, the rest from the system.
find_package(SDL3 REQUIRED CONFIG PATHS ${GV_SDL3_PREFIX} NO_DEFAULT_PATH)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)

# libcurl, libarchive and libcrypto are not linked: the program opens them by their shared-object
# names when a download, an archive read or a digest first needs them (import/shared_library.h),
# so that some forty libraries they depend on are not loaded at every start. The names come from the libraries found
# here, read from their dynamic sections.
function(gv_shared_object_name out library)
    if(NOT EXISTS "${library}")
        message(FATAL_ERROR "Library not found: ${library}")
    endif()
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${library}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT dump MATCHES "SONAME[ \t]+([^ \t\r\n]+)")
        message(FATAL_ERROR "Cannot read the shared-object name of ${library}")
    endif()
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
get_target_property(GV_CURL_LIBRARY CURL::libcurl LOCATION)
find_library(GV_LIBARCHIVE_LIBRARY NAMES archive HINTS ${LIBARCHIVE_LIBRARY_DIRS} REQUIRED)
gv_shared_object_name(GV_LIBCURL_SONAME "${GV_CURL_LIBRARY}")
gv_shared_object_name(GV_LIBARCHIVE_SONAME "${GV_LIBARCHIVE_LIBRARY}")
# libcrypto likewise: only digests use it, and a plain start computes none.
gv_shared_object_name(GV_LIBCRYPTO_SONAME "${OPENSSL_CRYPTO_LIBRARY}")

if(NOT EXISTS ${GV_IMGUI_DIR}/imgui.cpp)
    message(FATAL_ERROR "Dear ImGui source not found in ${GV_IMGUI_DIR}: run scripts/setup")
endif()
add_library(gv_imgui STATIC
    ${GV_IMGUI_DIR}/imgui.cpp ${GV_IMGUI_DIR}/imgui_draw.cpp ${GV_IMGUI_DIR}/imgui_tables.cpp
    ${GV_IMGUI_DIR}/imgui_widgets.cpp ${GV_IMGUI_DIR}/imgui_demo.cpp
    ${GV_IMGUI_DIR}/backends/imgui_impl_sdl3.cpp ${GV_IMGUI_DIR}/backends/imgui_impl_opengl3.cpp)
target_include_directories(gv_imgui SYSTEM PUBLIC ${GV_IMGUI_DIR} ${GV_IMGUI_DIR}/backends)
target_include_directories(gv_imgui PUBLIC ${CMAKE_SOURCE_DIR}/ext/imgui)
target_compile_definitions(gv_imgui PUBLIC IMGUI_USER_CONFIG="gv_imconfig.h")
target_compile_options(gv_imgui PRIVATE -w)
target_link_libraries(gv_imgui PUBLIC SDL3::SDL3)

add_library(gv_platform_deps INTERFACE)
target_link_libraries(gv_platform_deps INTERFACE
    SDL3::SDL3 PkgConfig::GLESV2 PkgConfig::LUA PkgConfig::CJSON
    ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
# Their headers only.
target_include_directories(gv_platform_deps SYSTEM INTERFACE
    $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES> ${LIBARCHIVE_INCLUDE_DIRS} ${OPENSSL_INCLUDE_DIR})
