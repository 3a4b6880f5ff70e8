#!/usr/bin/env bash
# Fails when a file under src/ includes a folder above its own layer, so that the folders keep showing the
# architecture: engine and ui at the floor, then processor, render, presets and preferences, the editor on top.
set -euo pipefail
cd "$(dirname "$0")/../src"

# What each folder may include besides itself and JUCE. editor/panels/ counts as the editor.
declare -A allowed=(
    [engine]=""
    [ui]=""
    [processor]="engine"
    [render]="processor engine"
    [presets]="ui render processor engine"
    [preferences]="ui render processor engine"
    [editor]="ui render presets preferences processor engine"
    [resources]=""
)

status=0
while IFS= read -r -d '' file; do
    layer=${file%%/*}
    if [[ ! -v allowed[$layer] ]]; then
        echo "$file: folder '$layer' has no place in the layers"
        status=1
        continue
    fi
    while IFS= read -r target; do
        [[ "$target" == */* ]] || continue   # a file beside it, in its own folder
        folder=${target%%/*}
        [[ "$folder" == "$layer" ]] && continue
        if [[ " ${allowed[$layer]} " != *" $folder "* ]]; then
            echo "$file: includes \"$target\", a layer above or beside '$layer'"
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -path ./resources -prune -o \( -name '*.h' -o -name '*.cpp' \) -print0 | sed -z 's|^\./||')

if (( status == 0 )); then
    echo "layers: every include runs downward"
fi
exit $status
