# Sourced (not run) by the scripts that run Windows programs under Wine.
# Set WINEPREFIX first; then:
#   fresh_wine_prefix   deletes the prefix and boots a new 64-bit one (fails
#                       after 5 minutes or when Wine cannot create it)
#   stop_wine           stops this prefix's Wine and waits for it
#   windows_path PATH   the Windows path (drive Z:) of a Linux path
#   "$wine" PROGRAM ... runs a Windows program; "$wineserver" is the server
# Callers trap stop_wine on exit, so nothing outlives them or holds the prefix.

# Debian's wine64 keeps its loader off PATH.
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver)"

# 64-bit only; no Mono or Gecko install prompts, no Wine debug chatter.
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

stop_wine() { "$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true; }

fresh_wine_prefix() {
  stop_wine
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || return 1
  timeout 120 "$wineserver" -w
}

windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
