# shellcheck shell=sh disable=SC2034 # browser_env_error is read by the scripts that source this
# Sourced by the browser tests, scripts/run and scripts/web-load: puppeteer-core
# from the lock file, installed once into WORK/npm with npm ci, and check(),
# which runs browser_check.mjs from a copy beside it (it imports
# puppeteer-core by name), with map_page.mjs, which the scripts' own page
# scripts import too when copied there.
#
# browser_env_ready WORK TEST_SOURCE_DIR: false with $browser_env_error set
# when npm or Chromium is missing.
browser_env_error=""
browser_env_ready() {
    _work=$1
    _here=$2
    if ! cmp -s "$_here/package-lock.json" "$_work/npm/package-lock.json" 2>/dev/null ||
        [ ! -f "$_work/npm/installed" ]; then
        rm -rf "$_work/npm" && mkdir -p "$_work/npm" && cp "$_here/package.json" "$_here/package-lock.json" "$_work/npm/" ||
            return 1
        if ! (cd "$_work/npm" && npm ci --no-audit --no-fund >npm.out 2>&1); then
            browser_env_error="npm ci: $(tail -n 5 "$_work/npm/npm.out")"
            return 1
        fi
        # Only a whole install counts: one cut short is done again.
        touch "$_work/npm/installed"
    fi
    if [ ! -x "${CHROMIUM:-/usr/bin/chromium}" ]; then
        browser_env_error="no Chromium: install chromium (scripts/setup)"
        return 1
    fi
    cp "$_here/browser_check.mjs" "$_here/map_page.mjs" "$_work/npm/" || return 1
    browser_check_script="$_work/npm/browser_check.mjs"
}

check() {
    node "$browser_check_script" "$@"
}
