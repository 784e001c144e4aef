#!/usr/bin/env python3
"""The completion files of daystats-data in the shells themselves: Debian's
bash-completion loads the bash file by the command's name, zsh's compinit
finds the #compdef file on its fpath, fish its file among its vendor
completions (for a command on PATH); each shell is asked for a subcommand,
an option and an option's values, as Tab asks it.

    completion_test.py COMPLETION_DIR DAYSTATS_DATA
"""
import os
import shutil
import subprocess
import sys
import tempfile

DIR = os.path.abspath(sys.argv[1])
TOOL = os.path.abspath(sys.argv[2])
failures, passes = [], []

# (the line before the cursor, words that must be offered, a word that must not)
CASES = [
    ("daystats-data exp", {"export"}, "import"),
    ("daystats-data ", {"export", "import", "check", "summary", "report", "demo", "help"}, None),
    ("daystats-data export --fo", {"--format"}, "--from"),
    ("daystats-data check --", {"--format", "--json", "--output"}, "--by"),
    ("daystats-data summary --by ", {"month", "year", "weekday"}, "csv"),
    ("daystats-data export --format ", {"csv", "json"}, "text"),
    ("daystats-data help rep", {"report"}, None),
]


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    (passes if ok else failures).append(what)


def judge(shell, line, offered, want, unwanted):
    got = set(offered)
    check(want <= got and (unwanted is None or unwanted not in got),
          "%s: %r offers %s%s (%s)" % (shell, line, sorted(want), "" if unwanted is None else ", not " + unwanted,
                                       sorted(got)[:12]))


BASH = r"""
source /usr/share/bash-completion/bash_completion
# The loader looks in the user's directory first, by the command's name.
_completion_loader daystats-data
complete -p daystats-data >/dev/null || { echo "no completion loaded" >&2; exit 1; }
line=$1
read -ra COMP_WORDS <<<"$line"
[[ $line == *' ' ]] && COMP_WORDS+=('')
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE=$line COMP_POINT=${#line}
fn=$(complete -p daystats-data | sed -n 's/.*-F \([^ ]*\).*/\1/p')
"$fn" daystats-data "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
"""


def bash(tmp, line):
    user = os.path.join(tmp, "bash-user")
    os.makedirs(os.path.join(user, "completions"), exist_ok=True)
    shutil.copy(os.path.join(DIR, "daystats-data"), os.path.join(user, "completions", "daystats-data"))
    r = subprocess.run(["bash", "--norc", "--noprofile", "-c", BASH, "bash", line], capture_output=True, text=True,
                       env=dict(os.environ, BASH_COMPLETION_USER_DIR=user), timeout=60)
    if r.returncode != 0:
        print(r.stderr)
    return r.stdout.split()


# zsh completes only in its line editor: an interactive zsh on a
# pseudo-terminal (zsh/zpty), where compadd is wrapped to write down what
# the completion functions offer.
ZSH = r"""
zmodload zsh/zpty
out=$1 line=$2
zpty z zsh -f -i
zpty -w z "fpath=(${(q)3} \$fpath); autoload -Uz compinit; compinit -u -d ${(q)4}/zcompdump"
zpty -w z "compadd() { local -a hits; builtin compadd -O hits \"\$@\"; print -rl -- \$hits >>${(q)out}; builtin compadd \"\$@\"; }"
zpty -w z "print -r -- ready >${(q)out}.ready"
for i in {1..200}; do [[ -e $out.ready ]] && break; sleep 0.05; done
zpty -w -n z "$line"$'\t'
for i in {1..100}; do [[ -s $out ]] && break; sleep 0.05; done
sleep 0.3
zpty -d z
"""


def zsh(tmp, line):
    out = os.path.join(tmp, "zsh-out")
    for f in (out, out + ".ready"):
        if os.path.exists(f):
            os.remove(f)
    subprocess.run(["zsh", "-f", "-c", ZSH, "zsh", out, line, DIR, tmp], capture_output=True, timeout=60)
    return open(out).read().split() if os.path.exists(out) else []


def fish(tmp, line):
    # Where the package puts it, under a data directory of the test's own.
    vendor = os.path.join(tmp, "share", "fish", "vendor_completions.d")
    bin_dir = os.path.join(tmp, "bin")
    if not os.path.isdir(vendor):
        os.makedirs(vendor)
        shutil.copy(os.path.join(DIR, "daystats-data.fish"), vendor)
        os.makedirs(bin_dir)
        os.symlink(TOOL, os.path.join(bin_dir, "daystats-data"))
    quoted = "'" + line.replace("\\", "\\\\").replace("'", "\\'") + "'"
    r = subprocess.run(["fish", "-c", "complete -C " + quoted], capture_output=True, text=True, timeout=60,
                       env=dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                                XDG_DATA_HOME=os.path.join(tmp, "data"),
                                XDG_DATA_DIRS=os.path.join(tmp, "share") + ":/usr/share",
                                PATH=bin_dir + ":" + os.environ.get("PATH", "")))
    # Each line is the word, then a tab and its description.
    return [l.split("\t")[0] for l in r.stdout.splitlines()]


def main():
    for name in ("daystats-data", "_daystats-data", "daystats-data.fish"):
        if not os.path.exists(os.path.join(DIR, name)):
            print("%s is not in %s" % (name, DIR))
            return 1
    tmp = tempfile.mkdtemp(prefix="daystats-completion-")
    try:
        for shell, run in (("bash", bash), ("zsh", zsh), ("fish", fish)):
            if shutil.which(shell) is None or (shell == "bash" and not os.path.exists(
                    "/usr/share/bash-completion/bash_completion")):
                check(False, "%s is not installed (tools/ensure-deps.sh)" % shell)
                continue
            for line, want, unwanted in CASES:
                judge(shell, line, run(tmp, line), want, unwanted)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("%d passed, %d failed" % (len(passes), len(failures)))
    return 1 if failures else 0


sys.exit(main())
