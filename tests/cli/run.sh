#!/usr/bin/env bash
# Runs one end-to-end case of velt's command line and compares what it
# printed, whole, with the case's expected texts.
#
#   bash tests/cli/run.sh PATH/TO/velt tests/cli/FOLDER/NAME.sh
#
# A case is a bash script NAME.sh whose last command's status is the case's
# exit status. Beside it:
#   NAME.sh.stdout.exact, NAME.sh.stderr.exact  the whole streams (absent: empty)
#   NAME.sh.exit                                the exit status (absent: 0)
#   NAME.sh.sed                                 optional sed script applied to both
#                                               streams first, for texts that vary
#                                               between runs
# With VELT_CLI_UPDATE=1 the expected texts are rewritten from the run.
# The case runs in a new empty temporary folder, after FOLDER/setup (if any)
# has run there, with velt's folder first on PATH. Before the comparison the
# temporary folder's path reads @TMP@, velt's folder @BIN@, the -j default of
# the usage listing @J@, rates @RATE@, the time left on the progress line
# @LEFT@ and the run's duration in the summary @TIME@, since these differ
# between machines and runs.
#
# The Windows program (a VELT path ending in .exe) runs through the command
# prefix in VELT_RUNNER (Wine, on Linux); cases still call it as velt, and
# velt-export.exe beside it as velt-export. Its
# expected texts are NAME.sh.stdout.exact.win and NAME.sh.stderr.exact.win
# where they exist (only cases whose Windows text differs have them), else the
# common ones; @TMP@ and @BIN@ then also stand for those folders in Windows
# form ("Z:\tmp\...", and doubled backslashes inside quoted texts). The line
# that onnxruntime.dll prints under Wine about DirectX ("Failed to create
# DXGI factory.") is dropped from its stderr.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"

(($# == 2)) || usage "run.sh VELT CASE.sh"
velt=$1
case_file=$2
case_dir=$(cd "$(dirname "$case_file")" && pwd -P)
case_name=$(basename "$case_file")
bin=$(cd "$(dirname "$velt")" && pwd -P)

make_temp_dir
mkdir "$tmp/work" "$tmp/got"
work=$tmp/work

windows=0
[[ $velt == *.exe ]] && windows=1
if ((windows)); then
  # Commands for the cases: velt and its sibling programs (velt-export,
  # velt-tune, ...) through the runner, ahead of any host build of the same
  # names.
  mkdir "$tmp/bin"
  for exe in "$bin/$(basename "$velt")" "$bin"/velt-*.exe; do
    [[ -f $exe ]] || continue
    printf '#!/usr/bin/env bash\nexec %s %q "$@"\n' "${VELT_RUNNER:-}" "$exe" >"$tmp/bin/$(basename "$exe" .exe)"
    chmod +x "$tmp/bin/$(basename "$exe" .exe)"
  done
  # The build's other programs (make_jpeg, ...) through the runner too,
  # unless VELT_HOST_TOOLS names a folder of this machine's own builds.
  mkdir "$tmp/tools"
  for exe in "$bin"/*.exe; do
    printf '#!/usr/bin/env bash\nexec %s %q "$@"\n' "${VELT_RUNNER:-}" "$exe" >"$tmp/tools/$(basename "$exe" .exe)"
    chmod +x "$tmp/tools/$(basename "$exe" .exe)"
  done
  export PATH="$tmp/bin:${VELT_HOST_TOOLS:+$VELT_HOST_TOOLS:}$tmp/tools:$bin:$PATH"
else
  export PATH="$bin:$PATH"
fi
if [[ -f $case_dir/setup ]]; then
  if ! (cd "$work" && bash "$case_dir/setup") >"$tmp/got/setup.log" 2>&1; then
    echo "FAIL $case_name: $case_dir/setup failed:" >&2
    cat "$tmp/got/setup.log" >&2
    exit 1
  fi
fi

(cd "$work" && bash "$case_dir/$case_name") >"$tmp/got/stdout" 2>"$tmp/got/stderr"
status=$?

# The processors velt may use, as its affinity mask gives them.
processors=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)
j=$((processors / 4 > 1 ? processors / 4 : 1))

# Replaces the varying texts by their names, literally (paths may hold
# characters that sed would read as patterns).
mask() {
  local text
  IFS= read -r -d '' text <"$1"
  if ((windows)); then
    # Wine shows the Unix root as drive Z:.
    local folder win
    for folder in "$work:@TMP@" "$bin:@BIN@"; do
      win="Z:${folder%:*}"
      win=${win//\//\\}
      text=${text//"${win//\\/\\\\}"/${folder##*:}}
      text=${text//"$win"/${folder##*:}}
    done
    text=${text//$'Failed to create DXGI factory.\r\n'/}
  fi
  text=${text//"$work"/@TMP@}
  text=${text//"$bin"/@BIN@}
  text=${text//"images decoded in parallel (default $j)"/images decoded in parallel (default @J@)}
  printf '%s' "$text" >"$1"
}

failed=0
for stream in stdout stderr; do
  mask "$tmp/got/$stream"
  sed -E -i -e 's/[0-9]+\.[0-9] img\/s/@RATE@ img\/s/g' \
    -e 's/  ([0-9]+h)?([0-9]+m)?[0-9]+s left/  @LEFT@ left/g' \
    -e 's/, ([0-9]+h)?([0-9]+m)?[0-9]+s \(@RATE@/, @TIME@ (@RATE@/' "$tmp/got/$stream"
  if [[ -f $case_dir/$case_name.sed ]]; then
    sed -f "$case_dir/$case_name.sed" -i "$tmp/got/$stream"
  fi
  want=$case_dir/$case_name.$stream.exact
  if ((windows)) && [[ -f $want.win ]]; then want=$want.win; fi
  if [[ ${VELT_CLI_UPDATE:-} == 1 ]]; then
    # Rewrites the expected texts from this run; review the diff before committing.
    if [[ -s $tmp/got/$stream ]]; then cp "$tmp/got/$stream" "$want"; else rm -f "$want"; fi
  fi
  [[ -f $want ]] || want=/dev/null
  if ! cmp -s "$want" "$tmp/got/$stream"; then
    echo "FAIL $case_name: $stream differs (- expected, + got):"
    diff -u --label expected --label got "$want" "$tmp/got/$stream"
    failed=1
  fi
done

want_status=0
if [[ ${VELT_CLI_UPDATE:-} == 1 ]]; then
  if [[ $status == 0 ]]; then rm -f "$case_dir/$case_name.exit"; else echo "$status" >"$case_dir/$case_name.exit"; fi
fi
if [[ -f $case_dir/$case_name.exit ]]; then
  want_status=$(<"$case_dir/$case_name.exit")
fi
if [[ $status != "$want_status" ]]; then
  echo "FAIL $case_name: exit status $status, expected $want_status"
  failed=1
fi
exit $failed
