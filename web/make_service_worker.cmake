# Writes the site's service worker (SITE_DIR/sw.js from SOURCE): its cache is named
# after a hash of every other file of the site, which it keeps, each with its own hash. First the page is
# told the program's size, for its loading bar.
#   cmake -DSITE_DIR=... -DSOURCE=.../web/sw.js -P make_service_worker.cmake
file(SIZE ${SITE_DIR}/zwirbel.js script_bytes)
file(SIZE ${SITE_DIR}/zwirbel.wasm wasm_bytes)
math(EXPR program_bytes "${script_bytes} + ${wasm_bytes}")
file(READ ${SITE_DIR}/index.html page)
string(REPLACE "@ZWIRBEL_PROGRAM_BYTES@" ${program_bytes} page "${page}")
file(WRITE ${SITE_DIR}/index.html "${page}")

file(GLOB_RECURSE files RELATIVE ${SITE_DIR} ${SITE_DIR}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(hashes "")
set(names "")
foreach(name ${files})
  file(SHA256 ${SITE_DIR}/${name} hash)
  string(APPEND hashes "${name} ${hash}\n")
  list(APPEND names "[\"${name}\", \"${hash}\"]")
endforeach()
string(SHA256 build "${hashes}")
string(SUBSTRING ${build} 0 16 ZWIRBEL_BUILD)
list(JOIN names ", " ZWIRBEL_SITE_FILES)
configure_file(${SOURCE} ${SITE_DIR}/sw.js @ONLY)
