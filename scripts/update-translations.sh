#!/usr/bin/env bash
# Refreshes the Russian translation source app/ui/translations/ru_RU.ts from
# the program's sources: texts new in the sources come in unfinished (fill in
# their Russian with Qt Linguist or any editor), existing translations stay,
# texts no longer in the sources are dropped.
#
#   scripts/update-translations.sh            refresh the committed file
#   scripts/update-translations.sh <out.ts>   extract into another file (the
#                                             build does this into its own folder)
#
# LUPDATE names the lupdate program (default: Qt 6's, then lupdate on PATH).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
committed="$root/app/ui/translations/ru_RU.ts"
out="${1:-$committed}"

lupdate="${LUPDATE:-}"
if [[ -z "$lupdate" ]]; then
  for candidate in /usr/lib/qt6/bin/lupdate "$(command -v lupdate6 || true)" "$(command -v lupdate || true)"; do
    if [[ -n "$candidate" && -x "$candidate" ]]; then
      lupdate="$candidate"
      break
    fi
  done
fi
if [[ -z "$lupdate" ]]; then
  echo "update-translations: lupdate not found (Debian package qt6-l10n-tools)" >&2
  exit 1
fi

# Every folder whose texts reach the user through tr(), translate() or a form.
# Line numbers stay out of the file, so a change of code elsewhere in a source
# does not touch it.
cd "$root/app"
"$lupdate" -silent -locations none -no-obsolete -source-language en_US -target-language ru_RU \
  -I "$root/app" -I "$root/app/ui" \
  ui core task qtbridge -ts "$out"

if [[ "$out" == "$committed" ]]; then
  unfinished=$(grep -c 'type="unfinished"' "$out" || true)
  if [[ "$unfinished" -gt 0 ]]; then
    echo "update-translations: $unfinished text(s) in ${out#"$root"/} await their Russian (type=\"unfinished\")"
  else
    echo "update-translations: every text of ${out#"$root"/} is translated"
  fi
fi
