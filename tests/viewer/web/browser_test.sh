#!/usr/bin/env bash
# The monitor's web page in a real headless browser: it loads the page, which fetches the
# status and the picture by itself, and shows one row per channel and the picture.
#
#   browser_test.sh SOURCE_DIR BUILD_DIR
SOURCE_DIR=$1 BUILD_DIR=$2
source "$SOURCE_DIR/tests/viewer/web/web_fixture.sh"
command -v chromium >/dev/null || fail "chromium is missing; run scripts/setup"

# Flags that work on a machine without network: no background connections, a fresh profile.
browser=(chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run
  --disable-background-networking --disable-component-update --disable-sync
  --user-data-dir="$work/profile" --virtual-time-budget=15000)
"${browser[@]}" --dump-dom "$url" > "$work/dom.html" 2> "$work/chromium.log" ||
  fail "chromium could not load $url"
grep -q '<tr class="ok">.*<td>ARU</td><td>BHZ</td><td>??</td><td class="state">ok</td>' \
  "$work/dom.html" || fail "no row for ARU: $(head -c 3000 "$work/dom.html")"
grep -q '<td>OBN</td>' "$work/dom.html" || fail "no row for OBN"
grep -q 'data-picture="1600x900"' "$work/dom.html" || fail "the picture did not load"
grep -q 'data-pass="[1-9]' "$work/dom.html" || fail "the page shows no pass"
# A picture of the page as a person sees it, kept beside the build for a look.
"${browser[@]}" --window-size=1280,1300 --screenshot="$BUILD_DIR/web_page.png" "$url" \
  >> "$work/chromium.log" 2>&1 || fail "no screenshot"
echo "web browser test: passed (page rows and picture seen; $BUILD_DIR/web_page.png)"
