#!/usr/bin/python3
"""Opens every document each release package installs and follows its links
inside the package, as a reader clicking through them would:

  murmora_VERSION_ARCH.deb               unpacked with dpkg-deb -x
  Murmora-VERSION-linux-CPU.tar.gz       unpacked
  Murmora-VERSION-windows-x64-vst3.zip   unpacked
  Murmora-VERSION-windows-x64-setup.exe  unpacked with 7z, without running it

Every HTML document's links (a href, img src) and every Markdown document's
links and pictures must name a file of the same package, and a link's
#fragment an anchor of the page it leads to. Each package must also carry the
documents the README promises: the user guide and the release notes in HTML
and Markdown, the guide's pictures, the signal-flow picture's source and the
README itself.

Usage: packaging/check-package-links.py DIST_DIR
Exits 77 (a skip for CTest) when DIST_DIR holds no package; a Windows package
found while 7z is missing fails.
"""

import glob
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import urllib.parse
import zipfile

# What every package carries beside this README (the HTML names are those the
# conversion gives; links between the pages use them).
PROMISED = ["user-guide.html", "user-guide.md", "release-notes.html", "changelog.md",
            "editor.png", "signal-flow.png", "signal-flow.dot", "README.md"]


class Links(html.parser.HTMLParser):
    """The links and anchors of one HTML document."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links, self.anchors = [], set()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for name in ("id", "name") if tag == "a" else ("id",):
            if attrs.get(name):
                self.anchors.add(attrs[name])
        target = attrs.get("href") if tag in ("a", "link") else attrs.get("src") if tag == "img" else None
        if target is not None:
            self.links.append(target)


MARKDOWN_LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
MARKDOWN_HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*$", re.M)
CODE_SPAN = re.compile(r"`[^`]*`")


def markdown_anchor(heading):
    """A heading's anchor as Markdown viewers (GitHub, GitLab) make it."""
    text = re.sub(r"[`*_]", "", heading).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def read_document(path):
    """(links, anchors) of one HTML or Markdown document."""
    text = open(path, encoding="utf-8").read()
    if path.endswith(".html"):
        parser = Links()
        parser.feed(text)
        return parser.links, parser.anchors
    # Markdown: links outside code spans and indented code blocks.
    prose = "\n".join(line for line in text.splitlines() if not line.startswith("    "))
    prose = CODE_SPAN.sub("", prose)
    return MARKDOWN_LINK.findall(prose), {markdown_anchor(h) for h in MARKDOWN_HEADING.findall(text)}


def check_package(root):
    """Failures in one unpacked package, and the number of links followed."""
    failures, followed = [], 0
    documents = sorted(p for p in glob.glob(os.path.join(root, "**", "*"), recursive=True)
                       if p.endswith((".html", ".md")) and os.path.isfile(p))
    found = {os.path.basename(p) for p in glob.glob(os.path.join(root, "**", "*"), recursive=True)}
    for name in PROMISED:
        if name not in found:
            failures.append("does not carry %s" % name)
    anchors_of = {}

    def anchors(path):
        if path not in anchors_of:
            anchors_of[path] = read_document(path)[1]
        return anchors_of[path]

    for document in documents:
        shown = os.path.relpath(document, root)
        links, _ = read_document(document)
        for link in links:
            followed += 1
            parts = urllib.parse.urlsplit(link)
            if parts.scheme or parts.netloc:
                failures.append("%s: %s leaves the package" % (shown, link))
                continue
            target = document
            if parts.path:
                target = os.path.normpath(os.path.join(os.path.dirname(document), urllib.parse.unquote(parts.path)))
                if os.path.commonpath([target, root]) != root or not os.path.isfile(target):
                    failures.append("%s: %s leads to no file of the package" % (shown, link))
                    continue
            if parts.fragment:
                if not target.endswith((".html", ".md")):
                    failures.append("%s: %s has an anchor in a file that holds none" % (shown, link))
                elif parts.fragment not in anchors(target):
                    failures.append("%s: %s leads to no anchor #%s in %s" % (
                        shown, link, parts.fragment, os.path.relpath(target, root)))
    if not any(d.endswith(".html") for d in documents):
        failures.append("holds no HTML document")
    return failures, followed, len(documents)


def unpack(package, into):
    name = os.path.basename(package)
    if name.endswith(".deb"):
        subprocess.run(["dpkg-deb", "-x", package, into], check=True)
    elif name.endswith(".tar.gz"):
        with tarfile.open(package) as archive:
            archive.extractall(into)
    elif name.endswith(".zip"):
        with zipfile.ZipFile(package) as archive:
            archive.extractall(into)
    else:
        # NSIS installers unpack with 7z into their install folders, without running.
        subprocess.run(["7z", "x", "-y", "-o" + into, package], check=True, stdout=subprocess.DEVNULL)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check-package-links.py DIST_DIR")
    dist = sys.argv[1]
    packages = sorted(p for pattern in ("murmora_*.deb", "Murmora-*-linux-*.tar.gz",
                                        "Murmora-*-windows-x64-vst3.zip", "Murmora-*-windows-x64-setup.exe")
                      for p in glob.glob(os.path.join(dist, pattern)))
    if not packages:
        print("check-package-links: no package in '%s'; run packaging/make-packages.sh" % dist)
        return 77
    if not any("windows" in p for p in packages):
        print("check-package-links: no Windows package in '%s' (the Windows build was missing)" % dist)

    failed = 0
    for package in packages:
        name = os.path.basename(package)
        if name.endswith(".exe") and shutil.which("7z") is None:
            print("FAILED %s: 7z is not installed (scripts/setup.sh installs p7zip-full)" % name)
            failed += 1
            continue
        with tempfile.TemporaryDirectory() as into:
            unpack(package, into)
            failures, followed, documents = check_package(os.path.realpath(into))
        for failure in failures:
            print("FAILED %s: %s" % (name, failure))
        if not failures:
            print("ok   %s: %d documents, %d links followed, all inside the package" % (name, documents, followed))
        failed += bool(failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
