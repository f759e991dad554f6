# The page writes PNG files and clips through zlib, libpng and giflib as the desktop
# does: Debian's sources of them (scripts/web.sh fetches those of the installed
# versions), so that a screenshot in the page has the same bytes as the headless
# machine's. They are built here under the names find_package gives them on the desktop.
set(ZWIRBEL_WEB_LIBRARY_SOURCES "" CACHE PATH "Debian's sources of zlib, libpng and giflib")
set(zlib_dir ${ZWIRBEL_WEB_LIBRARY_SOURCES}/zlib)
set(png_dir ${ZWIRBEL_WEB_LIBRARY_SOURCES}/libpng)
set(gif_dir ${ZWIRBEL_WEB_LIBRARY_SOURCES}/giflib)
if(NOT EXISTS ${zlib_dir}/deflate.c OR NOT EXISTS ${png_dir}/pngwrite.c OR NOT EXISTS ${gif_dir}/egif_lib.c)
  message(FATAL_ERROR "ZWIRBEL_WEB_LIBRARY_SOURCES must hold the folders zlib, libpng and giflib")
endif()
enable_language(C)

add_library(web_zlib STATIC ${zlib_dir}/adler32.c ${zlib_dir}/crc32.c ${zlib_dir}/deflate.c
  ${zlib_dir}/inffast.c ${zlib_dir}/inflate.c ${zlib_dir}/inftrees.c ${zlib_dir}/trees.c
  ${zlib_dir}/zutil.c)
target_include_directories(web_zlib SYSTEM PUBLIC ${zlib_dir})

configure_file(${png_dir}/scripts/pnglibconf.h.prebuilt ${CMAKE_BINARY_DIR}/libpng/pnglibconf.h COPYONLY)
add_library(web_png STATIC ${png_dir}/png.c ${png_dir}/pngerror.c ${png_dir}/pngget.c
  ${png_dir}/pngmem.c ${png_dir}/pngpread.c ${png_dir}/pngread.c ${png_dir}/pngrio.c
  ${png_dir}/pngrtran.c ${png_dir}/pngrutil.c ${png_dir}/pngset.c ${png_dir}/pngtrans.c
  ${png_dir}/pngwio.c ${png_dir}/pngwrite.c ${png_dir}/pngwtran.c ${png_dir}/pngwutil.c)
target_include_directories(web_png SYSTEM PUBLIC ${png_dir} ${CMAKE_BINARY_DIR}/libpng)
target_link_libraries(web_png PUBLIC web_zlib)

add_library(web_gif STATIC ${gif_dir}/egif_lib.c ${gif_dir}/gif_err.c ${gif_dir}/gif_hash.c
  ${gif_dir}/gifalloc.c ${gif_dir}/openbsd-reallocarray.c)
target_include_directories(web_gif SYSTEM PUBLIC ${gif_dir})

foreach(library web_zlib web_png web_gif)
  target_compile_options(${library} PRIVATE -w)  # their code, not ours to warn about
endforeach()
add_library(PNG::PNG ALIAS web_png)
add_library(GIF::GIF ALIAS web_gif)
