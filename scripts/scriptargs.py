"""The command line of the generators: --help (or -h) prints the script's usage, its
docstring, and ends it with 0, writing nothing; an option it does not take, or a wrong number
of arguments, ends it with exit code 2, as the shell scripts' bad values do.

Usage: import scriptargs, in a script of this folder; scriptargs.py run on its own does nothing
but answer --help."""

import os
import sys


def arguments(usage, least, most=None):
    """The script's arguments, when there are `least` to `most` (default `least`) of them."""
    given = sys.argv[1:]
    if given in (["--help"], ["-h"]):
        print(usage.strip())
        sys.exit(0)
    most = least if most is None else most
    wrong = next((a for a in given if a.startswith("-")), None)
    if wrong is not None:
        refuse("has no option %s" % wrong)
    if not least <= len(given) <= most:
        refuse("takes %s argument%s, not %d" % (
            least if least == most else "%d to %d" % (least, most), "" if most == 1 else "s", len(given)))
    return given


def refuse(what):
    sys.stderr.write("%s: %s; --help prints the usage\n" % (os.path.basename(sys.argv[0]), what))
    sys.exit(2)


def module(usage):
    """For a module of this folder run on its own: --help prints its usage; anything else is
    refused, since a module does nothing by itself."""
    arguments(usage, 0)
    refuse("is a module of the scripts, not a program")


if __name__ == "__main__":
    module(__doc__)
