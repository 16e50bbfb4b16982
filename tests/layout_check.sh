#!/usr/bin/env bash
# layout_check.sh SOURCE_DIR
# The layout table (docs/layout.md) matches the tree: every file of the tree is in
# it, named in the first column, or named in the row of a folder of the first
# column (relative to that folder; "corpus/" names a folder's whole
# content); and every file the table names is there. Each miss is named;
# the exit status counts them.
set -u
source_dir=$1
cd "$source_dir" || exit 1

# The rows of the table under "## Layout".
rows=$(grep '^| `' docs/layout.md)
first_column() { cut -d'|' -f2 <<<"$1" | grep -o '`[^`]*`' | tr -d '`'; }
named_in() { cut -d'|' -f3- <<<"$1" | grep -o '`[^`]*`' | tr -d '`'; }

if [ -e .git ] && command -v git >/dev/null; then  # a file in a linked work tree
  files=$(git ls-files)
else
  files=$(find . -type f ! -path './build*' ! -path './packages/*' ! -path './.git/*' | sed 's#^\./##')
fi

failures=0
# What the table covers, a line each: "P path" for a path it names, "W dir/"
# for a folder whose whole content a row names ("corpus/").
covers=$(while IFS= read -r row; do
  while IFS= read -r item; do
    echo "P $item"
    if [[ $item == */ ]]; then
      while IFS= read -r name; do
        if [[ $name == */ ]]; then echo "W $item$name"; else echo "P $item$name"; fi
      done < <(named_in "$row")
    fi
  done < <(first_column "$row")
done <<<"$rows")
uncovered=$(awk 'NR == FNR { if ($1 == "W") whole[$2]; else paths[$2]; next }
                 ($0 in paths) { next }
                 { for (dir in whole) if (index($0, dir) == 1) next; print }' <(echo "$covers") <(echo "$files"))
while IFS= read -r file; do
  [ -n "$file" ] || continue
  echo "not in the layout table (docs/layout.md): $file"
  failures=$((failures + 1))
done <<<"$uncovered"

# What the table names is there: the first column, and in a folder's row
# every name that looks like a file (a name with an extension) or a folder.
while IFS= read -r row; do
  while IFS= read -r item; do
    [ -e "$item" ] || { echo "named in the layout table but not in the tree: $item"; failures=$((failures + 1)); }
    [[ $item == */ ]] || continue
    while IFS= read -r name; do
      [[ $name =~ ^[A-Za-z0-9_@./-]+(\.[A-Za-z0-9]+|/)$ && $name != /* ]] || continue
      [ -e "$item$name" ] || { echo "named in the layout table but not in the tree: $item$name"; failures=$((failures + 1)); }
    done < <(named_in "$row")
  done < <(first_column "$row")
done <<<"$rows"

[ "$failures" -eq 0 ] && echo "the layout table names every file of the tree, and only those"
exit "$failures"
