#!/usr/bin/env bash
# Quarn's one entry point for building, testing and running.
#   ./build.sh test                install what is missing, build with AddressSanitizer and UBSan
#                                  (build dir build-asan), run every test
#   ./build.sh test --plain        the same without the sanitizers (build dir build)
#   ./build.sh run [FILE...]       build and start the program, handing it the files named
#   ./build.sh build [--sanitize]  build only (build dir build, or build-asan with --sanitize)
#   ./build.sh bench               build and run the benchmarks (build dir build-bench)
#   ./build.sh node [options]      build and start the render node quarn-node (build dir build;
#                                  options as quarn-node --help lists them)
#   ./build.sh bench-compiles      build the benchmarks in the sanitizer tree without running them
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake g++ ninja-build ccache pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          zlib1g-dev libpng-dev libjpeg-dev libsdl2-dev libgl1-mesa-dev libglu1-mesa-dev libegl-dev
          libfreetype-dev fonts-dejavu-core xvfb xauth xfonts-base libyaml-cpp-dev libx11-dev libxtst-dev openbox mold locales
          libassimp-dev clang python3)

# Peers that only the benchmarks compare against.
BENCH_PACKAGES=(libnoise-dev libtiff-dev libcgal-dev libdraco-dev)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:"
        echo "  sudo apt-get install -y ${missing[*]}"
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

command=${1:-test}
shift || true
# The tests run under the sanitizers unless told otherwise: that one run catches what a plain run
# catches and more, for about the price of one build.
sanitize=0
[ "$command" = test ] && sanitize=1
[ "$command" = bench-compiles ] && sanitize=1
# The node's options are its own.
node_args=()
if [ "$command" = node ]; then
    node_args=("$@")
    set --
fi
# The run command hands the arguments that are not the script's own to the program.
program_args=()
for arg in "$@"; do
    case "$arg" in
        --sanitize) sanitize=1 ;;
        --plain) sanitize=0 ;;
        *)
            if [ "$command" = run ]; then
                program_args+=("$arg")
            else
                echo "unknown option: $arg"; exit 2
            fi
            ;;
    esac
done

BENCH=OFF
if [ $sanitize -eq 1 ]; then
    BUILD_DIR=${BUILD_DIR:-build-asan}
    SAN=ON
elif [ "$command" = bench ]; then
    BUILD_DIR=${BUILD_DIR:-build-bench}
    SAN=OFF
    BENCH=ON
else
    BUILD_DIR=${BUILD_DIR:-build}
    SAN=OFF
fi
JOBS=${JOBS:-$(nproc)}

# Compiler-cache hits must not depend on the checkout's folder: paths inside the tree are hashed
# relative to it, and the build folder's own path is left out, so a fresh clone elsewhere hits.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

configure_and_build() {
    local generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        cmake -S . -B "$BUILD_DIR" "${generator[@]}" -DQUARN_SANITIZE=$SAN -DQUARN_BENCH=$BENCH
    fi
    cmake --build "$BUILD_DIR" -j "$JOBS" ${1:+--target "$1"}
}

case "$command" in
    test)
        install_missing
        configure_and_build
        # The leak checker's tracer in GCC 12's runtime can misread a dynamic TLS block
        # as an old glibc header and crash at exit after every test passed; not
        # intercepting __tls_get_addr avoids that misreading.
        export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}
        export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
        export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
        ctest --test-dir "$BUILD_DIR" -j "$JOBS" --output-on-failure
        ;;
    build)
        install_missing
        configure_and_build
        ;;
    bench)
        install_missing "${BENCH_PACKAGES[@]}"
        configure_and_build quarn_benches
        found=0
        for exe in "$BUILD_DIR"/bench/*/*_bench; do
            [ -x "$exe" ] || continue
            found=1
            echo "== $(basename "$exe")"
            "$exe"
        done
        [ $found -eq 1 ] || echo "no benchmarks built"
        ;;
    bench-compiles)
        # CI's check that every benchmark still compiles and links (they are not run). The
        # sanitizer tree already holds the libraries, so only the benchmarks' sources compile.
        install_missing "${BENCH_PACKAGES[@]}"
        [ -f "$BUILD_DIR/CMakeCache.txt" ] && cmake -S . -B "$BUILD_DIR" -DQUARN_BENCH=ON >/dev/null
        BENCH=ON configure_and_build quarn_benches
        ;;
    run)
        install_missing
        # The program, its plug-ins and its data; the test programs are not built.
        configure_and_build quarn_program
        # The program reads its resource files from Data/ beside itself.
        if [ ! -f "$BUILD_DIR/quarn/Data/system.dat" ]; then
            echo "The resource files were not built into $BUILD_DIR/quarn/Data/."
            exit 1
        fi
        if [ -x "$BUILD_DIR/quarn/Quarn7" ]; then
            exec "$BUILD_DIR/quarn/Quarn7" ${program_args[@]+"${program_args[@]}"}
        fi
        echo "The program Quarn7 is not built yet: so far this tree holds the framework libraries and their tests."
        exit 1
        ;;
    node)
        install_missing
        configure_and_build quarn-node
        exec "$BUILD_DIR/quarn/quarn-node" "${node_args[@]}"
        ;;
    *)
        echo "usage: ./build.sh test|run|build|bench|bench-compiles|node [--sanitize|--plain]"
        exit 2
        ;;
esac
