#!/usr/bin/python3
"""Reads editing pages with an independent HTML5 parser (html5lib) and reports, as JSON on
standard output, what a test checks in each: the scripts (with their nonce and, for inline
ones, whether node accepts them), the elements that must not be there, the page header and
footer, the textarea's value and the style text. Usage: inspect_pages.py PAGE.html..."""
import json
import os
import subprocess
import sys
import tempfile

import html5lib


def text_of(element):
    return "".join(element.itertext()) if element is not None else None


def find_id(root, ident):
    for element in root.iter():
        if element.get("id") == ident:
            return element
    return None


def node_accepts(source):
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as handle:
        handle.write(source)
        name = handle.name
    try:
        return subprocess.run(["node", "--check", name], capture_output=True).returncode == 0
    finally:
        os.unlink(name)


def inspect(path):
    with open(path, "rb") as handle:
        root = html5lib.parse(handle.read(), namespaceHTMLElements=False, transport_encoding="utf-8")
    head = root.find("head")
    scripts = []
    for script in root.iter("script"):
        inline = script.get("src") is None
        source = text_of(script)
        scripts.append({"src": script.get("src"), "nonce": script.get("nonce"),
                        "inline": inline, "accepted": node_accepts(source) if inline else True})
    report = {
        "firstHeadElement": [head[0].tag, head[0].get("http-equiv")] if head is not None and len(head) else None,
        "scripts": scripts,
        "metas": sum(1 for m in root.iter("meta") if m.get("http-equiv", "").lower() != "content-security-policy"),
        "policies": [m.get("content") for m in root.iter("meta") if m.get("http-equiv", "").lower() == "content-security-policy"],
        "bases": sum(1 for _ in root.iter("base")),
        "iframes": sum(1 for _ in root.iter("iframe")),
        "styles": [text_of(s) for s in root.iter("style")],
        "textarea": text_of(root.find(".//textarea")),
    }
    for ident in ("pageHeader", "pageFooter", "content", "paragraph", "mytextarea", "contentDiv"):
        element = find_id(root, ident)
        report[ident] = None if element is None else {"text": text_of(element), "attributes": dict(element.attrib)}
    body = root.find("body")
    report["bodyStyle"] = body.get("style") if body is not None else None
    return report


print(json.dumps({path: inspect(path) for path in sys.argv[1:]}))
