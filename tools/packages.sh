# Sourced by setup.sh and run-tests.sh: timing of steps and package installs.

# Prints how long each step took, so a slow CI run shows where its time went,
# and returns the step's status (a failed step still prints its time).
phase() {
    name=$1
    shift
    start=$(date +%s)
    status=0
    "$@" || status=$?
    echo "== $name: $(( $(date +%s) - start )) s"
    return $status
}

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

# Installs those of the named Debian packages that are missing; asks apt
# nothing when all are there (a machine set up before, or CI's).
install_missing() {
    missing=""
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
            missing="$missing $package"
        fi
    done
    if [ -z "$missing" ]; then
        echo "== packages: all there ($*)"
        return 0
    fi
    if [ -z "${KIV_APT_UPDATED:-}" ]; then
        phase "packages: update" $SUDO apt-get update
        KIV_APT_UPDATED=1
    fi
    # shellcheck disable=SC2086
    phase "packages: install" env DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
}
