# Shared by scripts/play, scripts/test and scripts/fuzz: runs set-up when its results are missing.
GV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
GV_DEPS_ROOT="${GV_DEPS_ROOT:-/opt/gorvane-deps}"
GV_SDL3_PREFIX="$GV_DEPS_ROOT/sdl3-3.2.10"
GV_IMGUI_DIR="$GV_DEPS_ROOT/imgui-1.92.2b"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/gorvane-ccache}"

gv_ensure_setup() {
    if [ ! -f "$GV_SDL3_PREFIX/.complete" ] || [ ! -f "$GV_IMGUI_DIR/.complete" ] \
        || ! command -v ninja >/dev/null || ! command -v ccache >/dev/null \
        || ! dpkg-query -W -f='${Status}' xvfb 2>/dev/null | grep -q "install ok installed"; then
        bash "$GV_ROOT/scripts/setup"
    fi
}

# gv_configure BUILD_DIR [cmake args...]
gv_configure() {
    local dir="$1"
    shift
    cmake -S "$GV_ROOT" -B "$dir" -G Ninja -DGV_SDL3_PREFIX="$GV_SDL3_PREFIX" -DGV_IMGUI_DIR="$GV_IMGUI_DIR" "$@" >/dev/null
}
export CCACHE_BASEDIR="$GV_ROOT"
