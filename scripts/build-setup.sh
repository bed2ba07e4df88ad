# Sourced by run.sh and test.sh in the checkout: the build folder (BUILD_DIR,
# default build/, made absolute once), the compiler cache's settings, the
# number of build jobs and the configure step they share.
BUILD_DIR=$(realpath -m "${BUILD_DIR:-build}")
# Paths below the checkout are hashed relative to it, so another clone of the
# project on this machine reuses the compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
JOBS=${JOBS:-$(nproc)}

# configure_build <name> <core-minutes> [-DNAME=VALUE ...]: configures an
# optimised build with the standard library's bounds checks (as users build
# it, so the tests run the program as users build it), unless the build folder
# is configured so already (the build itself reruns cmake when a CMakeLists
# changes). Before the first build it says how long that takes here:
# <core-minutes> of compiling spread over the jobs (less when the compiler
# cache has what another clone compiled).
configure_build() {
  local name=$1 core_minutes=$2
  shift 2
  local options=(-DCMAKE_BUILD_TYPE=Release -DTELLOMAR_ASSERTIONS=ON "$@")
  local cache="$BUILD_DIR/CMakeCache.txt" configured=1 option
  if [ -f "$BUILD_DIR/build.ninja" ] && [ -f "$cache" ]; then
    for option in "${options[@]}"; do
      option=${option#-D}
      grep -qxE "${option%%=*}:[A-Z]+=${option#*=}" "$cache" || configured=
    done
  else
    configured=
    local cores
    cores=$(nproc)
    [ "$JOBS" -lt "$cores" ] && cores=$JOBS
    # The longest chain of steps (the libraries' moc runs, the largest
    # batches) takes some minutes however many cores there are.
    local minutes=$(((core_minutes + cores - 1) / cores))
    [ "$minutes" -lt 6 ] && minutes=6
    echo "$name: first build in $BUILD_DIR, about $minutes minutes on this machine" \
      "when it is otherwise idle ($JOBS jobs); later builds compile only what changed"
  fi
  if [ -z "$configured" ]; then
    echo "$name: configuring $BUILD_DIR"
    cmake -S . -B "$BUILD_DIR" -G Ninja "${options[@]}"
  fi
  echo "$name: building in $BUILD_DIR"
}
