#!/usr/bin/env bash
# Builds Zwirbel for the browser with Debian's Emscripten into build-web/, puts the
# site together in build-web/site/ and serves it on http://127.0.0.1:8000/,
# compressed where the browser accepts it.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'TEXT'
Usage: scripts/web.sh [--no-serve] [--port N]
Builds the web page of Zwirbel into build-web/site/ and serves it on 127.0.0.1.
  --no-serve   only build
  --port N     serve on port N (default 8000)
TEXT
}

serve=1
port=8000
while [ $# -gt 0 ]; do
  case "$1" in
    --no-serve) serve=0 ;;
    --port | --port=*)
      if [ "$1" = --port ]; then
        [ $# -ge 2 ] || { echo "web.sh: option '--port' needs a value (see 'scripts/web.sh --help')" >&2; exit 2; }
        port=$2
        shift
      else
        port=${1#--port=}
      fi
      ;;
    -h | --help) usage; exit 0 ;;
    *) echo "web.sh: unknown option '$1' (see 'scripts/web.sh --help')" >&2; exit 2 ;;
  esac
  shift
done
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "web.sh: option '--port' needs a port number from 1 to 65535 (see 'scripts/web.sh --help')" >&2
  exit 2
fi

scripts/install-deps.sh web
# Emscripten's optimizer needs acorn, which Debian keeps with its other node modules.
NODE_PATH=$(dirname "$(dpkg -L node-acorn | grep -m 1 '/node_modules/acorn$\|/nodejs/acorn$')")
export NODE_PATH
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

# The font converters and the icon's painter run on this machine; the program is built for the browser.
cmake -S . -B build-web/native -G Ninja -DCMAKE_BUILD_TYPE=Release -DZWIRBEL_TESTS=OFF \
  -DZWIRBEL_BENCHMARKS=OFF >/dev/null
cmake --build build-web/native -j "$jobs" --target zwirbel_fonts icon_render

# The page writes its PNG files and clips with the libraries the desktop program uses:
# Debian's own sources of them, fetched once with apt-get (through lists of its own,
# leaving the system's sources as they are) and built for the browser.
sources=build-web/sources
if ! [ -d "$sources/zlib" ] || ! [ -d "$sources/libpng" ] || ! [ -d "$sources/giflib" ]; then
  rm -rf "$sources"
  mkdir -p "$sources/apt/lists/partial" "$sources/apt/cache/archives/partial" "$sources/apt/parts"
  # The release's own archive (its first entry), which keeps the sources; the security
  # archive keeps none.
  awk 'BEGIN { RS = ""; ORS = "\n\n" } NR == 1' /etc/apt/sources.list.d/debian.sources 2>/dev/null |
    sed 's/^Types: deb$/Types: deb-src/' >"$sources/apt/parts/debian-src.sources"
  [ -s "$sources/apt/parts/debian-src.sources" ] ||
    sed -n '1s/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$sources/apt/parts/debian-src.list"
  apt=(apt-get -qq -o Dir::Etc::SourceParts="$PWD/$sources/apt/parts" -o Dir::Etc::SourceList=/dev/null
       -o Dir::State::Lists="$PWD/$sources/apt/lists" -o Dir::Cache="$PWD/$sources/apt/cache")
  "${apt[@]}" update
  # The version installed for the desktop program where the archive still has it.
  for library in zlib:zlib1g libpng:libpng16-16 giflib:libgif7; do
    binary=${library#*:}
    library=${library%%:*}
    source=$(dpkg-query -W -f='${source:Package}=${source:Version}' "$binary" 2>/dev/null || true)
    (cd "$sources" && { "${apt[@]}" source "$source" 2>/dev/null || "${apt[@]}" source "${source%%=*}"; } 2>&1 |
      grep -v '^dpkg-source: info:\|unsandboxed as root' || true)
    folder=$(find "$sources" -maxdepth 1 -type d -name "${source%%=*}-[0-9]*" | head -n 1)
    [ -n "$folder" ] || { echo "web.sh: Debian's source of $library could not be fetched" >&2; exit 1; }
    mv "$folder" "$sources/$library"
  done
fi
emcmake cmake -S . -B build-web/wasm -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZWIRBEL_NATIVE_BUILD_DIR="$PWD/build-web/native" -DZWIRBEL_SITE_DIR="$PWD/build-web/site" \
  -DZWIRBEL_WEB_LIBRARY_SOURCES="$PWD/$sources" >/dev/null
cmake --build build-web/wasm -j "$jobs"
echo "The site is in build-web/site/ ($(du -sh build-web/site | cut -f 1))."

[ "$serve" -eq 1 ] || exit 0
exec python3 - "$port" build-web/site <<'SERVER'
# As a static host serves it: gzip where the browser accepts it (the program is a
# quarter of its size then), and "304 Not Modified" for what the browser has.
import functools, gzip, http.server, io, os, sys, urllib.parse
port, root = int(sys.argv[1]), sys.argv[2]
compressible = {".html", ".js", ".wasm", ".webmanifest", ".txt", ".zws"}

@functools.lru_cache(maxsize=64)
def compressed(path, modified):
    with open(path, "rb") as file:
        return gzip.compress(file.read(), 9, mtime=0)

class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".webmanifest": "application/manifest+json"}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and urllib.parse.urlsplit(self.path).path.endswith("/"):
            path = os.path.join(path, "index.html")
        if (not os.path.isfile(path) or os.path.splitext(path)[1] not in compressible
                or "gzip" not in self.headers.get("Accept-Encoding", "")):
            return super().send_head()
        stat = os.stat(path)
        modified = self.date_time_string(int(stat.st_mtime))
        unchanged = self.headers.get("If-Modified-Since") == modified
        body = b"" if unchanged else compressed(path, stat.st_mtime_ns)
        self.send_response(304 if unchanged else 200)
        if not unchanged:
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", modified)
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        return None if unchanged else io.BytesIO(body)

handler = functools.partial(Handler, directory=root)
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as error:
    sys.exit(f"web.sh: cannot serve on 127.0.0.1:{port}: {error.strerror}")
print(f"Serving it on http://127.0.0.1:{port}/ (Ctrl+C ends)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
SERVER
