# Installs the Debian packages the build needs when they are missing. Sourced by the scripts.
QMM_PACKAGES=(cmake g++ make qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
    clang-16 libclang-rt-16-dev git patch)
# Only scripts/screenshot needs these: it clicks and captures on a virtual display.
QMM_SCREENSHOT_PACKAGES=(imagemagick x11-utils xdotool)

qmm_ensure_packages() {
    local missing=()
    local pkg
    for pkg in "${QMM_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "This script installs them with apt-get (Debian, Ubuntu). Install their equivalents" >&2
        echo "with your system's package manager (Qt 6 base with its development files, CMake," >&2
        echo "a C++23 compiler, GoogleTest, Google Benchmark, Xvfb), then run it again." >&2
        return 1
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Missing packages: ${missing[*]}; run as root or install sudo." >&2
            return 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
            "${missing[@]}"
}

# Builds the Release programs in build/release and makes a fresh copy of the demo folder at $1
# holding quorrins-mod-manager, and qmm when the build has it.
qmm_release_demo() {
    local demo=$1
    local build=build/release
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQMM_BUILD_TESTS=OFF -DQMM_BUILD_BENCH=OFF \
        >/dev/null
    cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
    rm -rf "$demo"
    cp -R examples/demo "$demo"
    cp "$build/src/quorrins-mod-manager" "$demo/"
    if [ -x "$build/src/qmm" ]; then cp "$build/src/qmm" "$demo/"; fi
}
