#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# A terminal session in a real terminal (a detached tmux pane of 160 x 50
# cells) recorded with --record-keys and --record, keys sent at uneven times
# (random pauses, a burst of one key as a terminal's auto-repeat sends it, a
# whole Writer application), then replayed headless from the key script alone
# with --record: the two videos decode to the same frames (ffmpeg's framemd5)
# and the application files are the same. Usage: tmux_replay.sh MOONFORM
# [full].
#
# With "full", the live run has a file-size limit of 300 KiB, a disk that
# fills up while the encoder thread writes the video: the recording stops
# with one line on standard error, and the show, its exit status and its
# application file (the same as the replay's) are unaffected.
#
# Exits 77 (skipped) when tmux or ffmpeg is missing.
set -u

moonform=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mode=${2:-replay}
limit=
[ "$mode" = full ] && limit="ulimit -f 600"  # 512-byte blocks
. "$(dirname "$0")/../support/tmux.sh"
tmux_need tmux ffmpeg
tmux_work moonform-replay

# A pause of 0 to 90 ms.
seq=0
pause() {
  seq=$((seq + 1))
  sleep "0.0$(awk -v s="$$$seq" 'BEGIN { srand(s); printf "%d", rand() * 9 }')"
}

mkdir "$work/live" "$work/replay"
cat >"$work/run.sh" <<RUN
$limit
cd "$work/live"
"$moonform" --terminal --record-keys "$work/session.keys" --record "$work/live.avi" 2>"$work/stderr"
echo \$? >"$work/rc.tmp"
mv "$work/rc.tmp" "$work/rc"
exec sleep 600
RUN
tmux_start 160 50 "sh $work/run.sh" || fail "tmux could not start"
wait_for alternate_on 10 ||
  fail "the show never started: $(cat "$work/stderr")"

for k in Down Down Enter; do
  tmux_ send-keys -t show "$k"
  pause
done
for a in "Night Owl" "none" "poems" "no" "no" "yes" "fame" "2"; do
  for c in $(printf '%s' "$a" | sed 's/ /_/g; s/./& /g'); do
    if [ "$c" = _ ]; then tmux_ send-keys -t show Space; else tmux_ send-keys -t show -l "$c"; fi
    pause
  done
  # A key held in a terminal: its auto-repeat sends the character again and
  # again, ahead of the show.
  [ "$a" = poems ] && tmux_ send-keys -t show -l "zzzzzzzzzzzz"
  tmux_ send-keys -t show Enter
  pause
done

wait_for "[ -f '$work/rc' ]" 60 || fail "the live run did not end"
[ "$(cat "$work/rc")" = 0 ] || fail "live exit status $(cat "$work/rc"): $(cat "$work/stderr")"
grep -q '^seed ' "$work/session.keys" || fail "the key script holds no seed"

record_replay="--record $work/replay.avi"
[ "$mode" = full ] && record_replay=
# shellcheck disable=SC2086
(cd "$work/replay" && "$moonform" --headless --keys "$work/session.keys" $record_replay \
  >/dev/null 2>"$work/replay.err") ||
  fail "the replay failed: $(cat "$work/replay.err")"
cmp -s "$work/live/Night_Ow.APP" "$work/replay/Night_Ow.APP" ||
  fail "the application files differ"
[ ! -s "$work/replay.err" ] || fail "the replay said: $(cat "$work/replay.err")"
if [ "$mode" = full ]; then
  [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "expected one line on stderr: $(cat "$work/stderr")"
  grep -q "^moonform: recording $work/live.avi stopped: cannot write" "$work/stderr" ||
    fail "the line doesn't say the recording stopped: $(cat "$work/stderr")"
  echo "ok (full disk: the recording stopped, the show and its file as without it)"
  exit 0
fi
ffmpeg -v error -i "$work/live.avi" -f framemd5 - | grep -v '^#' >"$work/live.md5"
ffmpeg -v error -i "$work/replay.avi" -f framemd5 - | grep -v '^#' >"$work/replay.md5"
[ "$(wc -l <"$work/live.md5")" -gt 100 ] || fail "the live video has too few frames"
cmp -s "$work/live.md5" "$work/replay.md5" ||
  fail "the videos differ: $(diff "$work/live.md5" "$work/replay.md5" | head -3)"
echo "ok ($(wc -l <"$work/live.md5") frames alike)"
exit 0
