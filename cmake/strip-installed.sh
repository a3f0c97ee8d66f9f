#!/bin/sh
# Strips an installed program as Debian's dh_strip does: its symbols, and the .comment and .note
# sections, which name the compiler's version and which nothing reads at run time.
exec strip --remove-section=.comment --remove-section=.note "$@"
