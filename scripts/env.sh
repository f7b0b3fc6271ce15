# Sourced by the build scripts. ccache keys on paths relative to the checkout and ignores the
# working directory, so a build in one clone warms the cache for every other clone on the machine.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
# The tests share a precompiled header (included with -include): ccache caches the programs that
# use it only when it may ignore the header's timestamps and the time macros. The test framework's
# assertions expand __FILE__ to the source's absolute path; ignoring it lets one clone's objects
# serve another clone's build (only a failure message would name the other clone's file).
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime,file_macro}"
