#!/usr/bin/env bash
# Quarn's one entry point for building, testing and running.
#   ./build.sh test [--sanitize]   install what is missing, build, run every test
#   ./build.sh run                 build and start the program
#   ./build.sh build [--sanitize]  build only
#   ./build.sh bench               build and run the benchmarks (never part of the tests)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake g++ ninja-build ccache pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          zlib1g-dev libpng-dev libjpeg-dev libsdl2-dev libgl1-mesa-dev libglu1-mesa-dev
          libfreetype-dev fonts-dejavu-core xvfb xauth)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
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
sanitize=0
for arg in "$@"; do
    case "$arg" in
        --sanitize) sanitize=1 ;;
        *) [ "$command" = bench ] || { echo "unknown option: $arg"; exit 2; } ;;
    esac
done

if [ $sanitize -eq 1 ]; then
    BUILD_DIR=${BUILD_DIR:-build-asan}
    SAN=ON
else
    BUILD_DIR=${BUILD_DIR:-build}
    SAN=OFF
fi
JOBS=${JOBS:-$(nproc)}

configure_and_build() {
    local generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        cmake -S . -B "$BUILD_DIR" "${generator[@]}" -DQUARN_SANITIZE=$SAN
    fi
    cmake --build "$BUILD_DIR" -j "$JOBS"
}

case "$command" in
    test)
        install_missing
        configure_and_build
        export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
        export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
        export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
        ctest --test-dir "$BUILD_DIR" -j "$JOBS" --output-on-failure
        ;;
    build)
        install_missing
        configure_and_build
        ;;
    bench)
        BUILD_DIR=${BUILD_DIR_BENCH:-build-bench}
        install_missing
        if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
            generator=()
            command -v ninja >/dev/null && generator=(-G Ninja)
            cmake -S . -B "$BUILD_DIR" "${generator[@]}" -DQUARN_BENCH=ON -DCMAKE_BUILD_TYPE=Release
        fi
        cmake --build "$BUILD_DIR" -j "$JOBS" --target quarn_container_bench
        exec "$BUILD_DIR/bench/quarn_container_bench" "$@"
        ;;
    run)
        install_missing
        configure_and_build
        if [ -x "$BUILD_DIR/quarn/Quarn7" ]; then
            exec "$BUILD_DIR/quarn/Quarn7" "$@"
        fi
        echo "The program Quarn7 is not built yet: so far this tree holds the framework libraries and their tests."
        exit 1
        ;;
    *)
        echo "usage: ./build.sh test|run|build|bench [--sanitize]"
        exit 2
        ;;
esac
