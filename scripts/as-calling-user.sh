# Sourced by run-demo.sh and test.sh, from the project folder. The plug-ins
# belong to the user who will play them, and build/ to the user who builds:
# run through sudo, a script installs its packages as root and then runs
# again as the user who called sudo. MURMORA_STARTED carries the start time
# across, so the time a script reports covers both parts.
#   continue_as_calling_user SETUP_OPTION SCRIPT
started="${MURMORA_STARTED:-$(date +%s)}"

continue_as_calling_user() {
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    ./scripts/setup.sh $1
    echo "$(basename "$2"): going on as $SUDO_USER"
    exec sudo -u "$SUDO_USER" -H env MURMORA_STARTED="$started" \
      ${DISPLAY:+DISPLAY="$DISPLAY"} ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} "$2"
  fi

  for folder in . build; do
    if [ -e "$folder" ] && [ ! -w "$folder" ]; then
      echo "$(basename "$2"): $(cd "$folder" && pwd) belongs to another user (an earlier run as root?)."
      echo "Give it back with: sudo chown -R $(id -un) '$(cd "$folder" && pwd)'   then run this again."
      exit 1
    fi
  done
}
