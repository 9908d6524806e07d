#!/usr/bin/env bash
# man_pages.sh PAGE...: each manual page renders at 80 columns without a warning, and the halvio
# page and its bash completion know every command, subcommand and option of the tool's usage texts.
set -euo pipefail
halvio=$HALVIO_BIN_DIR/halvio
completion=$HALVIO_SOURCE_DIR/data/halvio.bash-completion
status=0
tool_page=""
for page in "$@"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: $warnings"
    status=1
  fi
  [[ $(basename "$page") == halvio.1* ]] && tool_page=$(MANWIDTH=80 man -l "$page" 2>/dev/null | sed "s/.\x08//g")
done
if [ -z "$tool_page" ]; then
  echo "no halvio.1 among the pages"
  exit 1
fi

missing() {  # missing WHAT WORD: says so when the page or the completion lacks WORD
  if ! grep -qF -- "$2" <<<"$tool_page"; then
    echo "halvio.1 lacks $1 $2"
    status=1
  fi
  if ! grep -qw -- "$2" "$completion"; then
    echo "the completion lacks $1 $2"
    status=1
  fi
}

commands=$("$halvio" --help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$commands" ] || { echo "halvio --help lists no commands"; exit 1; }
for command in $commands; do
  grep -qF -- "halvio $command" <<<"$tool_page" || { echo "halvio.1 lacks the command $command"; status=1; }
  grep -qw -- "$command" "$completion" || { echo "the completion lacks the command $command"; status=1; }
  usage=$("$halvio" "$command" --help)
  # Subcommands: "halvio kob list ...", "halvio qva play ...".
  for sub in $(sed -n "s/^\(usage: \)\{0,1\} *halvio $command \([a-z][a-z-]*\)\b.*/\2/p" <<<"$usage" | sort -u); do
    [ "$sub" = "$command" ] && continue
    grep -qF -- "halvio $command $sub" <<<"$tool_page" || { echo "halvio.1 lacks halvio $command $sub"; status=1; }
    grep -qw -- "$sub" "$completion" || { echo "the completion lacks halvio $command $sub"; status=1; }
  done
  for option in $(grep -oE -- '(^|[^a-zA-Z0-9-])--?[a-z][a-z-]*' <<<"$usage" | sed 's/^[^-]*//' | sort -u); do
    missing "the option ($command)" "$option"
  done
done

# The completion itself, as bash runs it: the commands after "halvio", a command's subcommands and
# options, and an option's values.
complete_words() {
  bash -c 'source "$0"; COMP_WORDS=("${@}"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _halvio
           printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@" | sort | tr '\n' ' '
}
expect_completion() {  # expect_completion "WORDS..." -- WORDS...
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  [ "$got" = "$want" ] || { echo "completing '$*' gave '$got', not '$want'"; status=1; }
}
expect_completion "$(printf '%s\n' $commands --help --version | sort | tr '\n' ' ')" halvio ""
expect_completion "pack pack-dir " halvio kob p
expect_completion "--thumbnail --time " halvio render demo.KOB --t
expect_completion "fit fixed " halvio render demo.KOB --zoom f
expect_completion "lzma " halvio swf make out.swf --compress l
exit $status
