#!/usr/bin/env python3
"""Every relative link in the project's Markdown leads somewhere: the file
exists, and an anchor names a heading of that page (as GitHub makes them)."""
import os
import re
import subprocess
import sys


def slug(heading):
    heading = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return heading.replace(" ", "-")


def headings(text):
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    seen, anchors = {}, set()
    for heading in re.findall(r"^#+ (.*)$", text, flags=re.M):
        base = slug(heading)
        count = seen.get(base, 0)
        seen[base] = count + 1
        anchors.add(base if count == 0 else f"{base}-{count}")
    return anchors


def main():
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    pages = subprocess.run(["git", "ls-files", "*.md"], capture_output=True, text=True, check=True).stdout.split()
    anchors = {page: headings(open(page, encoding="utf-8").read()) for page in pages}
    broken = []
    for page in pages:
        text = re.sub(r"```.*?```", "", open(page, encoding="utf-8").read(), flags=re.S)
        for match in re.finditer(r"\]\(([^)\s]+)\)|src=\"([^\"]+)\"", text):
            target = match.group(1) or match.group(2)
            if re.match(r"[a-z]+:", target):
                continue
            path, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            if not os.path.exists(resolved):
                broken.append(f"{page}: {target}: no such file")
            elif anchor and resolved.endswith(".md") and anchor not in anchors.get(resolved, set()):
                broken.append(f"{page}: {target}: no such heading")
    for line in broken:
        print(line, file=sys.stderr)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
