#!/usr/bin/env python3
"""links_resolve.py FOLDER DOCUMENT...

Every link and picture of each DOCUMENT (a Markdown file, or an HTML page),
as a package installs them under FOLDER, leads somewhere: a file inside
FOLDER (a picture, one that is one), or, in a page, one of the page's own
anchors. Web addresses are left aside; anchors of a Markdown file are
GitHub's to make. Each one that leads nowhere is named; the exit status
counts them.
"""
import html.parser
import pathlib
import re
import sys
import urllib.parse

PICTURE_STARTS = (b"\x89PNG\r\n\x1a\n", b"\xff\xd8\xff", b"GIF8")


class PageLinks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links, self.ids = [], set()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "a" and "href" in attrs:
            self.links.append((attrs["href"], False))
        if tag == "img" and "src" in attrs:
            self.links.append((attrs["src"], True))


def markdown_links(text):
    """(address, is_picture) of each inline link and picture, code left out."""
    text = re.sub(r"(?ms)^ *```.*?^ *```", "", text)
    text = re.sub(r"`[^`\n]*`", "", text)
    return [(m.group(2), m.group(1) == "!")
            for m in re.finditer(r'(!?)\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)', text)]


folder = pathlib.Path(sys.argv[1]).resolve()
broken = 0
for name in sys.argv[2:]:
    document = folder / name
    text = document.read_text(encoding="utf-8")
    if document.suffix == ".html":
        page = PageLinks()
        page.feed(text)
        links, ids = page.links, page.ids
    else:
        links, ids = markdown_links(text), None
    for address, is_picture in links:
        why = None
        if re.match(r"[a-z][a-z0-9+.-]*:", address, re.I):
            continue
        path, _, anchor = address.partition("#")
        if not path:
            if ids is not None and urllib.parse.unquote(anchor) not in ids:
                why = "no such anchor in the page"
        else:
            target = (document.parent / urllib.parse.unquote(path)).resolve()
            if not target.is_relative_to(folder):
                why = f"outside {folder}"
            elif not target.is_file():
                why = "no such file"
            elif is_picture and not target.read_bytes().startswith(PICTURE_STARTS):
                why = "not a picture"
        if why:
            print(f"{name}: {address}: {why}")
            broken += 1
sys.exit(min(broken, 255))
