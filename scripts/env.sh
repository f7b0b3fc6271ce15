# Sourced by the build scripts. ccache keys on paths relative to the checkout and ignores the
# working directory, so a build in one clone warms the cache for every other clone on the machine.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
