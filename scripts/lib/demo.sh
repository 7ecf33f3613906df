# scripts/demo without its build: the example reader simulated on a pseudo-terminal as COM1, and Corvane in a
# folder of its own with TARSEL.DLL and the files of examples/. Source it after prepare.sh and screen.sh, from the
# repository.

# run_demo BUILD_FOLDER [program arguments...]
run_demo() {
  local build=$1
  shift
  local folder
  folder=$(mktemp -d "${TMPDIR:-/tmp}/corvane-demo.XXXXXX")
  # Corvane and Tarsel read their INI files beside the program file (a link would be followed back to the build
  # folder).
  # The copies go without their debugging information where strip is at hand, a few MB in place of tens; a folder
  # that cannot take them goes too.
  if ! cp "$build/src/app/corvane" "$build/src/app/TARSEL.DLL" examples/* "$folder/" ||
    { command -v strip >/dev/null && ! strip --strip-debug "$folder/corvane" "$folder/TARSEL.DLL"; }; then
    rm -rf "$folder"
    echo "The demo's folder $folder could not be filled." >&2
    return 1
  fi
  coproc SIMULATOR { exec "$build/tests/support/reader_sim"; }
  # Ends the simulator however the script ends; the copies of the program and TARSEL.DLL go, the files saved in
  # the folder stay.
  trap "kill $SIMULATOR_PID 2>/dev/null || true; wait $SIMULATOR_PID 2>/dev/null || true; rm -f '$folder/corvane' '$folder/TARSEL.DLL'" EXIT
  local device
  if ! read -r device <&"${SIMULATOR[0]}"; then
    echo "The reader simulator did not start." >&2
    return 1
  fi
  echo "A simulated M100 reader answers on COM1 ($device). Corvane works in $folder; press Connect."
  echo "Special > Download opens Tarsel: Connect takes the reader into its loader; Erase, Download (DEMO.BIN) and Exit."
  cd "$folder"
  SERIAL_COM1=$device SERIAL_NO_DEFAULT_PORTS=1 run_on_screen ./corvane "$@"
}
