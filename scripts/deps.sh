# Installs the Debian packages the build needs when they are missing. Sourced by the scripts.
# The fuzz targets also need a clang with its libFuzzer runtime: qmm_fuzz_clang finds one or
# installs the newest that the package lists offer.
# The install tests validate the desktop files, format the manual pages and pack a .deb; the
# dry-run tests apply qmm's diffs with git and patch; scripts/check-layers is Python. The
# translations are made with Qt's linguist tools (lupdate, lrelease and their CMake package);
# Qt's own German texts come with qt6-translations-l10n.
QMM_PACKAGES=(cmake g++ make qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
    pkgconf libxxhash-dev libgit2-dev libarchive-dev desktop-file-utils appstream dpkg-dev file
    groff-base git patch python3)
# Only scripts/screenshot needs these: it clicks and captures on a virtual display.
QMM_SCREENSHOT_PACKAGES=(imagemagick x11-utils xdotool)

# Runs apt-get, through sudo when not root; says what to install by hand where that cannot be.
qmm_apt_get() {
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "This script installs packages with apt-get (Debian, Ubuntu). Install their" >&2
        echo "equivalents with your system's package manager (Qt 6 base with its development files," >&2
        echo "CMake, a C++23 compiler, GoogleTest, Google Benchmark, Xvfb, clang 16 or later with" >&2
        echo "libFuzzer, desktop-file-utils, AppStream's appstreamcli, dpkg-dev, file, groff)," >&2
        echo "then run it again." >&2
        return 1
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "Run as root or install sudo to install packages." >&2
            return 1
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"
}

qmm_ensure_packages() {
    local missing=()
    local pkg
    for pkg in "${QMM_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Missing packages: ${missing[*]}; installing them."
    qmm_apt_get update -q &&
        qmm_apt_get install -y -q --no-install-recommends "${missing[@]}"
}

# Prints the newest clang++ on PATH that can build the fuzz targets, or nothing: version 16 or
# later (std::expected needs its conditionally trivial special members) with libFuzzer.
qmm_find_fuzz_clang() {
    local probe cxx
    probe=$(mktemp -d)
    printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' \
        >"$probe/probe.cpp"
    for cxx in $(compgen -c | grep -xE 'clang\+\+(-[0-9]+)?' | sort -u | sort -t- -k2,2nr); do
        [ "$("$cxx" -dumpversion 2>/dev/null | cut -d. -f1)" -ge 16 ] 2>/dev/null || continue
        if "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" \
            >/dev/null 2>&1; then
            command -v "$cxx"
            break
        fi
    done
    rm -rf "$probe"
}

# Prints the clang++ for the fuzz targets, installing the newest clang the package lists offer
# (with its libFuzzer runtime) when none is there.
qmm_fuzz_clang() {
    local cxx version
    cxx=$(qmm_find_fuzz_clang)
    if [ -z "$cxx" ]; then
        newest() {
            apt-cache search --names-only '^clang-[0-9]+$' 2>/dev/null | cut -d' ' -f1 |
                cut -d- -f2 | sort -n | tail -n 1
        }
        version=$(newest)
        [ -n "$version" ] || { qmm_apt_get update -q >&2 && version=$(newest); }
        [ -n "$version" ] && qmm_ensure_packages "clang-$version" "libclang-rt-$version-dev" >&2
        cxx=$(qmm_find_fuzz_clang)
    fi
    [ -n "$cxx" ] || { echo "No clang++ 16 or later with libFuzzer was found." >&2; return 1; }
    echo "$cxx"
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
