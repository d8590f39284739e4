# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# A script that sources it answers -h and --help with its usage (below, at the end).
# Sourced by the project's scripts: their usage, messages and failures, running a command as
# root, installing the Debian packages that are missing, and the steps several scripts share.

# usage [STATUS]: prints the running script's usage, its header comment from the line
# "# Usage:" to the header's end, and ends with STATUS (default 2). --help (0) prints it on
# standard output, a wrong command line on standard error.
usage() {
    local status=${1:-2}
    local text
    text=$(awk '/^# Usage:/ { on = 1 } on && !/^#/ { exit } on { sub(/^# ?/, ""); print }' "$0")
    if [ "$status" -eq 0 ]; then echo "$text"; else echo "$text" >&2; fi
    exit "$status"
}

# say MESSAGE...: one line on standard error, named for the running script.
say() {
    local name=${0##*/}
    echo "${name%.sh}: $*" >&2
}

# fail MESSAGE...: says it and ends the script with status fail_status (default 1).
fail() {
    say "$@"
    exit "${fail_status:-1}"
}

# Runs a command as root: directly when root already, else through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# can_be_root: succeeds when root already, or when sudo needs no password.
can_be_root() {
    [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null
}

# Every fetch is tried again a few times before it counts as failed.
apt_retries=(-o Acquire::Retries=3)

# is_installed PACKAGE: dpkg has the package installed.
is_installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

# How long an apt or dpkg call waits, in seconds, for a lock that another process holds: the
# user's own apt-get, unattended-upgrades or PackageKit (which hold it for minutes after boot),
# or another run of these scripts.
apt_lock_wait=${FORMULON_APT_LOCK_WAIT:-600}

# apt_waiting COMMAND...: runs COMMAND, an apt-get or dpkg command line (through as_root and env
# where needed), and again every 5 s while it fails because another process holds one of apt's
# or dpkg's locks, which they refuse before they change anything. It says once what it waits
# for and who holds it, and past apt_lock_wait seconds ends the script with a line that names
# them. Otherwise its status is COMMAND's; COMMAND's standard error is shown after it ends.
apt_waiting() {
    local log status held said="" deadline=$((SECONDS + apt_lock_wait))
    log=$(mktemp)
    while :; do
        status=0
        "$@" 2>"$log" || status=$?
        # apt: "E: Could not get lock FILE. It is held by process N (NAME)"; dpkg: "dpkg:
        # error: dpkg frontend lock was locked by another process with pid N".
        held=$(sed -n -E \
            -e 's/^E: Could not get lock ([^ ]+)\. It is held by (process [0-9]+( \([^)]*\))?).*/\1, held by \2/p' \
            -e 's/^E: Could not get lock ([^ ]+) - .*/\1/p' \
            -e 's/^dpkg: error: (dpkg [a-z ]*lock) (was|is) locked by another process( with pid ([0-9]+))?.*/the \1, held by process \4/p' \
            "$log" | head -n 1)
        if [ "$status" -eq 0 ] || [ -z "$held" ]; then
            cat "$log" >&2
            rm -f "$log"
            return "$status"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            cat "$log" >&2
            rm -f "$log"
            fail "gave up after $apt_lock_wait s waiting for $held"
        fi
        if [ "$held" != "$said" ]; then
            say "waiting for $held (for at most $apt_lock_wait s in all)"
            said=$held
        fi
        sleep 5
    done
}

apt_updated=no
# apt_update_once: the package lists fetched anew, once a run.
apt_update_once() {
    [ "$apt_updated" = no ] || return 0
    apt_waiting as_root apt-get "${apt_retries[@]}" update -q ||
        fail "apt-get update failed (the address is above): run again"
    apt_updated=yes
}

# is_available PACKAGE: installed, or to be had from the system's apt sources.
is_available() {
    is_installed "$1" && return 0
    apt_update_once >&2
    # Read whole: grep -q would end apt-cache with SIGPIPE, which pipefail counts as failing.
    grep -q 'Candidate: [^(]' <<<"$(apt-cache policy "$1" 2>/dev/null)"
}

# install_missing PACKAGE...: installs those not installed yet, without their Recommends.
install_missing() {
    local missing=() package
    for package in "$@"; do
        is_installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "Installing: ${missing[*]}"
    apt_update_once
    apt_waiting as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
        --no-install-recommends "${apt_retries[@]}" "${missing[@]}" ||
        fail "installing ${missing[*]} failed (a fetch's address is above): run again"
}

# install_build_deps TREE [-PPROFILE]: what the Debian package of TREE (its debian/control)
# needs to build, installed with apt-get build-dep where dpkg-checkbuilddeps finds it missing.
install_build_deps() {
    local tree=$1
    shift
    (cd "$tree" && dpkg-checkbuilddeps "$@" 2>/dev/null) && return 0
    apt_update_once
    (cd "$tree" && apt_waiting as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q \
        --no-install-recommends "${apt_retries[@]}" "$@" ./) ||
        fail "installing the build dependencies failed (a fetch's address is above): run again"
}

# host_deb_sources: the host's enabled binary archives, one line each in the one-line format
# ("deb [OPTIONS] URI SUITE COMPONENT..."): deb822 .sources files first, then .list files.
# A deb822 stanza with several URIs or suites gives a line for each pair.
host_deb_sources() {
    local files=() existing=() file
    shopt -s nullglob
    files=(/etc/apt/sources.list.d/*.sources)
    shopt -u nullglob
    if [ ${#files[@]} -gt 0 ]; then
        awk 'BEGIN { RS = "" }
            {
                deb = 0; enabled = 1; uris = suites = components = signed = ""
                n = split($0, lines, "\n")
                for (i = 1; i <= n; i++) {
                    line = lines[i]
                    if (line ~ /^[ \t]*#/) continue
                    field = tolower(line); sub(/:.*/, "", field)
                    value = line; sub(/^[^:]*:[ \t]*/, "", value)
                    if (field == "types" && (" " value " ") ~ /[ \t]deb[ \t]/) deb = 1
                    else if (field == "enabled" && value ~ /^no/) enabled = 0
                    else if (field == "uris") uris = value
                    else if (field == "suites") suites = value
                    else if (field == "components") components = value
                    else if (field == "signed-by") signed = value
                }
                if (!deb || !enabled) next
                # A key written into the stanza itself spans lines: apt finds it there alone.
                if (signed !~ /^\//) signed = ""
                options = signed == "" ? "" : "[signed-by=" signed "] "
                nu = split(uris, u, /[ \t]+/); ns = split(suites, s, /[ \t]+/)
                for (a = 1; a <= nu; a++)
                    for (b = 1; b <= ns; b++)
                        print "deb " options u[a] " " s[b] " " components
            }' "${files[@]}"
    fi
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] && existing+=("$file")
    done
    [ ${#existing[@]} -eq 0 ] || sed -n -E 's/^[ \t]*deb[ \t]+/deb /p' "${existing[@]}"
}

# host_debian_mirror: the URI of the host's Debian archive, the first of its sources whose path
# ends in /debian. Security and third-party archives have other paths.
host_debian_mirror() {
    host_deb_sources | awk '{
        for (i = 2; i <= NF; i++)
            if ($i ~ /^https?:\/\/.*\/debian\/?$/) { print $i; exit }
    }'
}

# debian_mirror: the Debian mirror that chroots fetch from, without a trailing slash:
# FORMULON_MIRROR, else the host's own, else Debian's default.
debian_mirror() {
    local mirror=${FORMULON_MIRROR:-$(host_debian_mirror)}
    echo "${mirror:-http://deb.debian.org/debian}" | sed 's,/*$,,'
}

# apt_from_release STATE RELEASE CODENAME KEYRING ARGUMENTS...: apt-get with a release
# folder's apt repository as its only source, for the Debian release CODENAME, signed by
# KEYRING (an empty one: an unsigned repository, trusted), and lists and caches of its own in
# the folder STATE.
apt_from_release() {
    local state=$1 release=$2 codename=$3 keyring=$4 options
    shift 4
    options=${keyring:+signed-by=$keyring}
    apt_folders "$state"
    echo "deb [${options:-trusted=yes}] file:$release/apt $codename main" >"$state/sources.list"
    # The source package too, where the repository has it.
    [ ! -d "$release/apt/dists/$codename/main/source" ] ||
        echo "deb-src [${options:-trusted=yes}] file:$release/apt $codename main" \
            >>"$state/sources.list"
    # apt reads the repository and the key as the _apt user.
    chmod -R a+rX "$state"
    apt_in_folder "$state" "$@"
}

# apt_folders STATE: makes the folders apt_in_folder keeps its lists and caches in.
apt_folders() {
    mkdir -p "$1/parts" "$1/lists/partial" "$1/cache/archives/partial"
}

# apt_in_folder STATE ARGUMENTS...: apt-get whose only source is STATE/sources.list, with lists
# and caches of its own in the folder STATE (apt_folders), so that nothing of the host's apt
# sources is read or changed.
apt_in_folder() {
    local state=$1
    shift
    apt_waiting env DEBIAN_FRONTEND=noninteractive apt-get -q \
        -o Dir::Etc::SourceList="$state/sources.list" -o Dir::Etc::SourceParts="$state/parts" \
        -o Dir::State::Lists="$state/lists" -o Dir::Cache="$state/cache" "$@"
}

# scratch_folder: makes $scratch a new empty folder, removed when the script ends, however it
# ends. It sets the script's EXIT trap.
scratch_folder() {
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
}

# run_logged LOGS NAME DIR COMMAND...: the command in DIR in the background, its output in
# LOGS/NAME.log; its status and seconds go to LOGS/NAME.end when it ends (the benchmarks' runs).
run_logged() {
    local logs=$1 name=$2 dir=$3
    shift 3
    (
        cd "$dir" || exit
        started=$SECONDS
        status=0
        "$@" >"$logs/$name.log" 2>&1 </dev/null || status=$?
        echo "$status $((SECONDS - started))" >"$logs/$name.end"
    ) &
}

# smoke_start PROGRAM [SECONDS]: the program started offscreen waits for the user until timeout
# ends it (124) after SECONDS (default 3; more where it runs emulated).
smoke_start() {
    local status=0
    QT_QPA_PLATFORM=offscreen timeout "${2:-3}" "$1" || status=$?
    [ "$status" -eq 124 ] || { say "$1 ended by itself with status $status"; return 1; }
}

# installed_and_started VERSION SECONDS COMMAND...: COMMAND installs the package, its standard
# output shown only where it fails (what it says of a lock it waits for shows at once); then
# formulon says it is VERSION (the changelog's, without the Debian release's suffix), and starts
# and waits for the user for SECONDS (smoke_start).
installed_and_started() {
    local version=$1 seconds=$2 log got
    shift 2
    log=$(mktemp)
    if ! "$@" >"$log"; then
        cat "$log" >&2
        rm -f "$log"
        say "installing formulon failed"
        return 1
    fi
    rm -f "$log"
    got=$(formulon --version) || true
    if [ "$got" != "Формулон №1 $version" ]; then
        say "formulon --version printed «$got», not «Формулон №1 $version»"
        return 1
    fi
    smoke_start /usr/bin/formulon "$seconds"
}

# build_deb BUILD_DIR OUT_DIR [CPACK_ARGUMENT...]: the .deb of a build folder, made by cpack in
# OUT_DIR, with nothing else left there; prints its path. cpack's log shows only on failure.
build_deb() {
    local build=$1 out=$2 log
    shift 2
    mkdir -p "$out"
    log=$(mktemp)
    if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" "$@" >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        return 1
    fi
    rm -rf "$log" "$out/_CPack_Packages"
    ls "$out"/formulon_*.deb
}

# The cross compiler and the runtime headers the Windows build uses: scripts/deps.sh installs
# them, and scripts/windows-qt/windows-qt.sh keys its cache on their versions.
mingw_packages=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev)

# The Debian releases that a release is built for, and its apt repository has.
release_suites=(bookworm trixie)

# Debian's own list of its releases, from distro-info-data: "NUMBER,Name,codename,...", with
# no number for sid and experimental.
debian_releases=/usr/share/distro-info/debian.csv

# package_suffix: what a release appends to the .deb's version on this Debian release: ~deb12
# on Debian 12, ~deb13 on Debian 13. The one of a later release sorts after an earlier one's, so
# upgrading Debian upgrades the package. Testing and unstable have no VERSION_ID: their number
# is the one Debian's list gives their codename (forky is 14), as Debian's tools take it.
# Elsewhere ~ID plus the version's digits (~ubuntu2404). Fails, naming the release, where no
# number is known.
os_release=/etc/os-release
package_suffix() {
    local ID="" VERSION_ID="" VERSION_CODENAME="" number=""
    # shellcheck disable=SC1090
    . "$os_release"
    if [ "$ID" != debian ]; then
        echo "~${ID//[!a-z0-9]/}${VERSION_ID//[!0-9]/}"
        return
    fi
    number=${VERSION_ID%%.*}
    if [ -z "$number" ] && [ -r "$debian_releases" ]; then
        number=$(awk -F, -v codename="$VERSION_CODENAME" '$3 == codename { print $1 }' \
            "$debian_releases")
    fi
    if [ -z "$number" ]; then
        say "Debian «${VERSION_CODENAME:-unnamed}» has no release number in $os_release" \
            "or in $debian_releases (distro-info-data)"
        return 1
    fi
    echo "~deb$number"
}

# debian_number CODENAME: the release's number in Debian's list (13 for trixie); fails for none.
debian_number() {
    awk -F, -v codename="$1" '$3 == codename && $1 != "" { print $1; found = 1 }
        END { exit !found }' "$debian_releases"
}

# codename_of VERSION: the Debian release a package of that version was built for, from the
# suffix ~debN that package_suffix gave it, by Debian's list; fails for any other.
codename_of() {
    local number=${1##*~deb}
    [ "$number" != "$1" ] && [ -n "$number" ] && [ -z "${number//[0-9]/}" ] || return 1
    awk -F, -v number="$number" '$1 == number { print $3; found = 1 } END { exit !found }' \
        "$debian_releases"
}

# released_for VERSION: the codename of the Debian release a package of that version was built
# for, when a release covers it; otherwise fails, saying which release it is and which are
# covered.
released_for() {
    local codename suite
    codename=$(codename_of "$1") || {
        say "$1 is for no Debian release (a release has ${release_suites[*]})"
        return 1
    }
    for suite in "${release_suites[@]}"; do
        [ "$suite" != "$codename" ] || { echo "$codename"; return 0; }
    done
    say "$1 is for Debian $codename, which a release does not cover (it has" \
        "${release_suites[*]})"
    return 1
}

# emulate ARCH: makes the host run ARCH's programs with qemu-user-static through binfmt_misc.
# The F flag opens the emulator when the format is registered, so a chroot needs no copy of it.
emulate() {
    local cpu
    case $1 in
    arm64) cpu=aarch64 ;;
    armhf | armel) cpu=arm ;;
    ppc64el) cpu=ppc64le ;;
    riscv64 | s390x) cpu=$1 ;;
    *) fail "no emulator known for $1 on $(dpkg --print-architecture)" ;;
    esac
    is_installed qemu-user-static || install_missing qemu-user-static binfmt-support
    local registry=/proc/sys/fs/binfmt_misc
    # Another run may mount it at the same time: what counts is that it is there after.
    local refused
    if [ ! -e "$registry/status" ]; then
        refused=$(as_root mount -t binfmt_misc binfmt_misc "$registry" 2>&1) ||
            [ -e "$registry/status" ] ||
            fail "binfmt_misc is not mounted on $registry and mounting it failed" \
                "(${refused:-no reason given}), so $1 programs cannot run here"
    fi
    as_root update-binfmts --enable "qemu-$cpu" 2>/dev/null || true
    local entry=$registry/qemu-$cpu
    if ! grep -qx enabled "$entry" 2>/dev/null || ! grep -q '^flags: .*F' "$entry"; then
        fail "$1 emulation is not available: $entry is not an enabled entry with" \
            "the F flag ($(tr '\n' ' ' <"$entry" 2>/dev/null || echo missing))"
    fi
    echo "emulation: $(sed -n 's/^interpreter //p' "$entry") for $1," \
        "flags $(sed -n 's/^flags: //p' "$entry")"
}

# deb_line ARCHIVE SUITE: the apt source line of a Debian archive's main component. An archive on
# this machine's own disk (file:), such as a snapshot mirror made here, is the user's own and
# is taken unsigned, by apt's copy method: a chroot does not see the host's files, and
# mmdebstrap has apt copy them in.
deb_line() {
    case $1 in
    file:*) echo "deb [trusted=yes] copy:${1#file:} $2 main" ;;
    *) echo "deb $1 $2 main" ;;
    esac
}

# is_released SUITE: Debian's list gives the suite a release date: not testing or unstable,
# whose indexes carry a Valid-Until date.
is_released() {
    awk -F, -v codename="$1" '$3 == codename && $5 != "" { found = 1 } END { exit !found }' \
        "$debian_releases"
}

# The subordinate ids that sbuild's unshare mode maps root's builds to, where root has none of
# its own in /etc/subuid: a range no user is given by default.
root_subids=root:1879048192:65536

# userns_usable: this user can make a user namespace with its subordinate ids, as mmdebstrap's
# and sbuild's unshare modes do. Root always can.
userns_usable() {
    [ "$(id -u)" -ne 0 ] || return 0
    unshare --user --map-root-user true 2>/dev/null &&
        grep -qE "^($(id -un)|$(id -u)):" /etc/subuid 2>/dev/null &&
        grep -qE "^($(id -un)|$(id -u)):" /etc/subgid 2>/dev/null
}

# namespaces_here: in_namespaces can run sbuild here: root where the kernel makes it a user
# namespace (none in a chroot), a user who can make one or has sudo. Says why not, and fails.
namespaces_here() {
    if [ "$(id -u)" -eq 0 ]; then
        unshare --user --map-root-user true 2>/dev/null && return 0
        say "no user namespace can be made here (in a chroot, or they are off in the kernel):" \
            "sbuild's unshare mode needs one"
        return 1
    fi
    userns_usable && return 0
    # Else in_namespaces runs it as root, through sudo.
    can_be_root && as_root unshare --user --map-root-user true 2>/dev/null && return 0
    say "this user cannot make user namespaces (off in the kernel, in a chroot, or no" \
        "subordinate ids in /etc/subuid: usermod --add-subuids), nor root through sudo"
    return 1
}

# in_namespaces COMMAND...: runs COMMAND (mmdebstrap or sbuild in unshare mode) where it can
# make its namespaces. A normal user runs it as it is. Root runs it in a mount namespace of its
# own whose /etc, a copy, gives root the range root_subids in subuid and subgid, which sbuild
# needs; the system's files stay as they are. Where a user cannot make user namespaces (they are
# turned off, or it has no subordinate ids), it says so and runs COMMAND as root through sudo,
# when it can, and gives the user what COMMAND made in the folders given by in_namespaces_owned.
in_namespaces_owned=()
in_namespaces() {
    local status=0 lib
    lib=$(realpath "${BASH_SOURCE[0]}")
    if [ "$(id -u)" -eq 0 ]; then
        # A copy of /etc, in memory: a file bound over /etc/subuid itself would come off when
        # the system writes a new one (useradd does), and the builds' next newuidmap fail.
        bash "${lib%/*}/private-root.sh" unshare --mount --propagation private bash -c '
            etc=$(mktemp -d)
            mount -t tmpfs -o mode=755 formulon-etc "$etc"
            cp -a /etc/. "$etc/"
            for file in subuid subgid; do
                grep -q "^root:" "$etc/$file" 2>/dev/null || echo "$1" >>"$etc/$file"
            done
            mount --bind "$etc" /etc
            umount -l "$etc"
            rmdir "$etc"
            shift
            exec "$@"' in_namespaces "$root_subids" "$@"
        return
    fi
    if userns_usable; then
        "$@"
        return
    fi
    can_be_root || fail "this user cannot make user namespaces (off in the kernel, or no" \
        "subordinate ids in /etc/subuid: usermod --add-subuids), and has no sudo: run as root"
    say "this user cannot make user namespaces: running ${1##*/} as root, through sudo"
    as_root env -u SUDO_UID bash -c '. "$1" && shift && in_namespaces "$@"' in_namespaces \
        "$lib" "$@" || status=$?
    [ ${#in_namespaces_owned[@]} -eq 0 ] ||
        as_root chown -R "$(id -u):$(id -g)" "${in_namespaces_owned[@]}"
    return "$status"
}

# Sourced without arguments, this file sees the script's own: --help is answered here, for
# every script alike.
case ${1:-} in -h | --help) usage 0 ;; esac
