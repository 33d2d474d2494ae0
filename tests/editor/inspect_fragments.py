#!/usr/bin/python3
"""Reads HTML fragments as a browser reads markup inserted into a page (html5lib, an independent
HTML5 parser, in a div) and reports, as JSON on standard output, per file: the elements, the
attributes as [element, name, value] and the text. Usage: inspect_fragments.py FILE..."""
import json
import sys

import html5lib


def inspect(path):
    with open(path, "rb") as handle:
        fragment = html5lib.parseFragment(handle.read().decode("utf-8"), container="div", namespaceHTMLElements=False)
    elements, attributes = [], []
    for element in fragment.iter():
        if not isinstance(element.tag, str) or element is fragment:
            continue
        elements.append(element.tag)
        for name, value in element.attrib.items():
            attributes.append([element.tag, name, value])
    return {"elements": elements, "attributes": attributes, "text": "".join(fragment.itertext())}


print(json.dumps({path: inspect(path) for path in sys.argv[1:]}))
