#!/usr/bin/env bash
# The shell completions and the manual page against the program itself: every command that
# `tessary --help` lists, every setting that `tessary settings` lists and every backend is
# completed by bash, named by the zsh completion and described in tessary.1, which formats
# without warnings.
#   completion_test.sh TESSARY_BINARY SOURCE_DIR
set -uo pipefail
tessary=$1
source_dir=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

export HOME=$(mktemp -d) XDG_CONFIG_HOME XDG_STATE_HOME XDG_RUNTIME_DIR
XDG_CONFIG_HOME=$HOME/.config XDG_STATE_HOME=$HOME/.local/state XDG_RUNTIME_DIR=$HOME/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$HOME"' EXIT

commands=$("$tessary" --help | sed -n '/^Commands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }' | sort | tr '\n' ' ')
keys=$("$tessary" --backend simulated settings | cut -d: -f1 | sort | tr '\n' ' ')
flows=$("$tessary" --backend simulated settings flow nowhere 2>&1 | sed -n 's/.*expected one of \(.*\)).*/\1/p' | sed 's/ or /, /; s/,//g' | tr ' ' '\n' | sort | tr '\n' ' ')
backends=$("$tessary" --backend nowhere status 2>&1 | sed -n "s/.*(\(.*\)).*/\1/p" | sed 's/ or /, /; s/,//g' | tr ' ' '\n' | sort | tr '\n' ' ')
[[ $commands == *arrange* && $commands == *help* ]] || fail "no commands read from --help: '$commands'"
[[ $keys == *gridSpacing* ]] || fail "no keys read from settings: '$keys'"
[[ $backends == *simulated* ]] || fail "no backends read: '$backends'"
[[ $flows == *leftBottomUpThenRight* ]] || fail "no flows read: '$flows'"

# What bash offers for the words typed so far (the last one being completed).
complete_words() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _tessary tessary "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
  ' _ "$source_dir/cli/completion/tessary.bash" "$@"
}
expect() {  # expected, words...
  local expected=$1; shift
  local got
  got=$(complete_words "$@")
  [[ $got == "$expected" ]] || fail "completing '$*': expected '$expected', got '$got'"
}
if [[ -r /usr/share/bash-completion/bash_completion ]]; then
  expect "$commands" tessary ""
  expect "$commands" tessary --backend caja ""
  expect "$commands" tessary help ""
  expect "$keys" tessary settings ""
  expect "$backends" tessary --backend ""
  expect "false true " tessary settings fillGaps ""
  expect "" tessary settings gridSpacing ""
  expect "$flows" tessary settings flow ""
  expect "off on " tessary -v login ""
  expect "restore " tessary res
  expect "--help --list " tessary restore --
  expect "--help --json --plan --png --svg " tessary show --
  expect "dateAdded dateModified kind name size " tessary settings sortKey ""
  expect "each primary " tessary settings displays ""
else
  fail "bash-completion is not installed"
fi

# zsh: the file parses, and names every command and key.
if command -v zsh >/dev/null; then
  zsh -n "$source_dir/cli/completion/_tessary" || fail "_tessary does not parse"
else
  fail "zsh is not installed"
fi
for word in $commands $keys $backends $flows; do
  grep -q "\b$word\b" "$source_dir/cli/completion/_tessary" || fail "_tessary does not name $word"
done

# The manual page: formats without a warning and describes every command and key.
for page in tessary.1 tessary-tray.1; do
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$source_dir/cli/$page" 2>&1)
  [[ -z $warnings ]] || fail "$page: $warnings"
done
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 groff -man -Tutf8 -P-cbou "$source_dir/cli/tessary.1" 2>/dev/null)
for word in $commands $keys $backends $flows; do
  grep -q "\b$word\b" <<<"$page" || fail "tessary.1 does not describe $word"
done

exit $((failures > 0))
