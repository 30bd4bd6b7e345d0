#!/bin/sh
# Draws docs/signal-flow.png from docs/signal-flow.dot with Graphviz
# (Debian package graphviz: apt-get install graphviz).
set -eu
cd "$(dirname "$0")"
dot -Tpng -Gdpi=110 signal-flow.dot -o signal-flow.png
