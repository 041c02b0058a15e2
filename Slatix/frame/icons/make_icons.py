#!/usr/bin/env python3
"""Writes the tool-bar faces as SVG, one file per button, in both looks.

Every face is drawn once on a 24x24 grid with colour slots; the two looks fill
the slots differently: the true-colour look (the `ui` setting on) in colour,
the standard look (off) in greys. Run it after changing a face:

    python3 make_icons.py

Folders are named after the image-list resources: main tool bar 241 (true
colour) and 128 (standard), drawing tools 293 and 201; the lists that have a
single resource number (209 common tools, 104 recording bar, 105 web bar, 356
button bar, 357 document tab bar) keep the standard look in a "std" sub-folder.
"""

import os

LOOKS = {
    "colour": dict(I="#22324a", P="#ffffff", B="#2f7cf6", O="#f59e0b", G="#12a87a", R="#e5484d",
                   Y="#fcc93a", V="#8b5cf6", S="#d7e6fd", W="#ffffff", K="#9aa7b8"),
    "standard": dict(I="#3d3d3d", P="#ffffff", B="#626262", O="#8a8a8a", G="#5c5c5c", R="#4a4a4a",
                     Y="#d9d9d9", V="#6e6e6e", S="#e8e8e8", W="#ffffff", K="#a0a0a0"),
}

# Main tool bar: 128 / 241.
MAIN = {
    32795: [  # new page
        '<path d="M5 2.5h9l4.5 4.5v14.5H5z" fill="{P}"/>', '<path d="M14 2.5V7h4.5"/>',
        '<circle cx="17" cy="17" r="5" fill="{G}" stroke="{G}"/>',
        '<path d="M17 14.2v5.6M14.2 17h5.6" stroke="{W}" stroke-width="1.8"/>'],
    32829: [  # open document
        '<path d="M2.5 6.5V19a1.5 1.5 0 0 0 1.5 1.5h14.5l3-9H7.5l-3 9" fill="{Y}"/>',
        '<path d="M2.5 6.5v-2h6l2 2h7v5"/>', '<path d="M10 3.5h6.5" stroke="{B}"/>'],
    32869: [  # slide show recording
        '<rect x="2.5" y="3.5" width="19" height="12.5" rx="1.5" fill="{S}"/>',
        '<path d="M12 16v3.5M8 21l4-1.5 4 1.5"/>', '<path d="M6 12.5l3-3.5 2.5 2.5 3-4 3.5 5" stroke="{B}"/>',
        '<circle cx="18.5" cy="6.5" r="2.6" fill="{R}" stroke="{R}"/>'],
    32880: [  # camera
        '<path d="M3 7.5h3.5l1.8-2.5h7.4l1.8 2.5H21v12H3z" fill="{S}"/>',
        '<circle cx="12" cy="13.2" r="4" fill="{P}"/>', '<circle cx="12" cy="13.2" r="1.8" fill="{B}" stroke="{B}"/>',
        '<circle cx="18" cy="10" r=".6" fill="{R}" stroke="{R}"/>'],
    32881: [  # region recording
        '<rect x="3" y="4" width="18" height="14" rx="1" stroke-dasharray="2.4 2.2"/>',
        '<path d="M3 8V4h4M17 4h4v4M21 14v4h-4M7 18H3v-4" stroke="{B}" stroke-width="2"/>',
        '<circle cx="12" cy="11" r="3.2" fill="{R}" stroke="{R}"/>'],
    32819: [  # insert picture
        '<rect x="2.5" y="4.5" width="19" height="15" rx="1.5" fill="{P}"/>',
        '<path d="M4.5 17.5l5-6 3.5 4 2.5-2.8 4 4.8z" fill="{G}" stroke="{G}"/>',
        '<circle cx="16.5" cy="8.8" r="1.8" fill="{O}" stroke="{O}"/>'],
    32801: [  # screen capture
        '<path d="M6.5 2.5v15h15"/>', '<path d="M2.5 6.5h15v15"/>',
        '<rect x="9" y="9" width="6" height="6" fill="{S}" stroke="{B}"/>'],
    32802: [  # clear screen
        '<path d="M14.5 3.5l-4 9" stroke-width="2"/>',
        '<path d="M6.5 12.5h9l2 8.5H4.5z" fill="{Y}"/>', '<path d="M8.5 16v5M12 16v5M15 16v5"/>',
        '<path d="M18.5 5.5l1.2 1.2M20.5 10h1.5M17.5 2.5v1.5" stroke="{B}"/>'],
    32806: [  # page preview
        '<rect x="3" y="3" width="8" height="8" rx="1" fill="{S}"/>',
        '<rect x="13" y="3" width="8" height="8" rx="1" fill="{P}"/>',
        '<rect x="3" y="13" width="8" height="8" rx="1" fill="{P}"/>',
        '<rect x="13" y="13" width="8" height="8" rx="1" fill="{S}"/>'],
    32839: [  # full screen
        '<rect x="5.5" y="6.5" width="13" height="11" rx="1" fill="{S}" stroke="{S}"/>',
        '<path d="M3 8V3h5M16 3h5v5M21 16v5h-5M8 21H3v-5" stroke="{B}" stroke-width="2"/>'],
    32840: [  # full screen for everyone
        '<path d="M3 8V3h5M16 3h5v5M21 16v5h-5M8 21H3v-5" stroke="{B}" stroke-width="2"/>',
        '<circle cx="9.5" cy="10" r="2.3" fill="{O}" stroke="{O}"/>',
        '<circle cx="15" cy="10.5" r="2" fill="{G}" stroke="{G}"/>',
        '<path d="M5.8 17c.4-2.4 1.8-3.6 3.7-3.6s3.3 1.2 3.7 3.6"/>', '<path d="M13 14.2c.6-.6 1.2-.8 2-.8 1.7 0 2.9 1.1 3.2 3.2"/>'],
    32868: [  # synchronise
        '<path d="M19.5 10A7.8 7.8 0 0 0 5.8 6.5"/>', '<path d="M4.5 14a7.8 7.8 0 0 0 13.7 3.5"/>',
        '<path d="M19.8 4.5v5.5h-5.5" stroke="{B}"/>', '<path d="M4.2 19.5V14h5.5" stroke="{G}"/>'],
}

# Drawing tools: 201 / 293.
TOOLS = {
    32768: ['<path d="M6 3l12 11.2-5.4.4 3.4 6.4-2.6 1.2-3.2-6.6L6 19.3z" fill="{P}"/>'],  # pick
    32769: ['<path d="M19 12a7 7 0 1 1-2.1-5" />', '<path d="M18 3.5v4.4h-4.4" stroke="{B}"/>',
            '<rect x="9" y="9" width="6" height="6" fill="{S}" stroke="{B}"/>'],  # rotate
    32770: ['<path d="M14.5 4l6 6-9.5 9.5H6.5L3.5 16.5z" fill="{V}" stroke="{I}"/>',
            '<path d="M9.5 9l6 6" />', '<path d="M11 19.5h9.5"/>'],  # free erase
    32771: ['<rect x="2.5" y="2.5" width="19" height="19" stroke-dasharray="2.4 2" stroke="{B}"/>',
            '<path d="M14 6.5l4.5 4.5-6.8 6.8H8.3l-2.1-2.1z" fill="{V}"/>', '<path d="M10.2 10.3l4.5 4.5"/>'],
    32772: ['<path d="M16.2 3.8l4 4L8.5 19.5 3 21l1.5-5.5z" fill="{Y}"/>', '<path d="M13.7 6.3l4 4"/>',
            '<path d="M4.5 15.5l4 4" />', '<path d="M3 21l1.6-.4-1.2-1.2z" fill="{I}"/>'],  # pencil
    32773: ['<path d="M19.8 2.8l1.4 1.4-8.4 10.3-3.3-3.3z" fill="{K}"/>',
            '<path d="M9.5 11.2l3.3 3.3c-.3 3.5-3 5.6-8.8 6 1.8-1.4 1.6-3.3 2-5.2.4-2.1 1.8-3.7 3.5-4.1z" fill="{B}"/>'],
    32774: ['<path d="M4 20L20 4" stroke-width="2"/>', '<circle cx="4" cy="20" r="1.6" fill="{B}" stroke="{B}"/>',
            '<circle cx="20" cy="4" r="1.6" fill="{B}" stroke="{B}"/>'],  # line
    32775: ['<path d="M12 3.5l9 16.5H3z" fill="{S}"/>'],  # triangle
    32776: ['<rect x="3.5" y="5.5" width="17" height="13" rx=".5" fill="{S}"/>'],  # quadrilateral
    32777: ['<circle cx="12" cy="12" r="8.5" fill="{S}"/>', '<circle cx="12" cy="12" r="1" fill="{B}" stroke="{B}"/>'],
    32778: ['<ellipse cx="12" cy="12" rx="9.5" ry="6.2" fill="{S}"/>'],  # ellipse
    32779: ['<path d="M12 3l8.6 6.2-3.3 10.3H6.7L3.4 9.2z" fill="{S}"/>'],  # polygon
    32780: ['<path d="M11 3.5l8 8-6.8 6.8a2 2 0 0 1-2.8 0l-5.2-5.2a2 2 0 0 1 0-2.8z" fill="{P}"/>',
            '<path d="M4.5 11.5h14" />', '<path d="M5.2 11.5l4.3 4.3a2 2 0 0 0 2.8 0l4.3-4.3z" fill="{B}" stroke="{B}"/>',
            '<path d="M20.5 14.5s1.8 2.4 1.8 3.7a1.8 1.8 0 0 1-3.6 0c0-1.3 1.8-3.7 1.8-3.7z" fill="{B}" stroke="{B}"/>'],
    32781: ['<path d="M13.5 7.5l3 3-8.8 8.8-3.2.3.3-3.2z" fill="{S}"/>',
            '<path d="M15.5 3.8a2.3 2.3 0 0 1 3.2 0l1.5 1.5a2.3 2.3 0 0 1 0 3.2l-2.2 2.2-4.7-4.7z" fill="{I}"/>',
            '<path d="M12 6l6 6"/>'],  # eyedropper
    32782: ['<path d="M5 20L11.2 4h1.6L19 20"/>', '<path d="M7.7 14h8.6" />',
            '<path d="M3 20h4.2M16.8 20H21" stroke="{B}"/>'],  # text
}

# Common tools: 209 (and the pointer that shares their bar).
COMMON = {
    32812: ['<path d="M8 3.5h8l-1.5 6h-5z" fill="{K}"/>', '<path d="M9.5 9.5L4 21h16L14.5 9.5z" fill="{Y}" stroke="{Y}" opacity=".75"/>',
            '<path d="M8 3.5h8l-1.5 6h-5z"/>'],  # spotlight
    32814: ['<circle cx="12" cy="12" r="9" fill="{S}"/>', '<path d="M10 8.2v7.6l6-3.8z" fill="{G}" stroke="{G}"/>'],  # playback
    32816: ['<path d="M12 3v18M3 12h18"/>', '<path d="M9.5 5.5L12 3l2.5 2.5M9.5 18.5L12 21l2.5-2.5M5.5 9.5L3 12l2.5 2.5M18.5 9.5L21 12l-2.5 2.5" stroke="{B}"/>'],
    32804: ['<path d="M4.5 19.5L17 7" stroke="{O}" stroke-width="2.6"/>', '<path d="M4.5 19.5L17 7"/>',
            '<circle cx="18.5" cy="5.5" r="2.4" fill="{R}" stroke="{R}"/>'],  # pointer
}

# Recording bar (104): buttons by control id.
SUB = {
    1001: ['<path d="M4 5.5h10M9 5.5V19"/>', '<path d="M13.5 12h7M17 12v7" stroke="{B}"/>'],  # font
    1008: ['<path d="M8 12.5V6a1.5 1.5 0 0 1 3 0v5.5M11 11V4.5a1.5 1.5 0 0 1 3 0V11M14 11V5.8a1.5 1.5 0 0 1 3 0V12.5M17 9.5a1.5 1.5 0 0 1 3 0V14c0 4-2.7 7-6.5 7h-1.2c-2.3 0-3.7-1-5-2.8L4.2 14.5a1.5 1.5 0 0 1 2.3-1.9L8 14.2" fill="{P}"/>'],
    1064: ['<circle cx="10.5" cy="10.5" r="6.5" fill="{S}"/>', '<path d="M15.3 15.3L21 21" stroke-width="2.4"/>',
           '<path d="M10.5 7.5v6M7.5 10.5h6" stroke="{B}" stroke-width="1.8"/>'],
    1065: ['<circle cx="10.5" cy="10.5" r="6.5" fill="{S}"/>', '<path d="M15.3 15.3L21 21" stroke-width="2.4"/>',
           '<path d="M7.5 10.5h6" stroke="{B}" stroke-width="1.8"/>'],
    1007: ['<circle cx="12" cy="12" r="8.5" fill="{P}"/>', '<circle cx="12" cy="12" r="4.6" fill="{R}" stroke="{R}"/>'],
    1010: ['<circle cx="12" cy="12" r="8.5" fill="{P}"/>', '<path d="M10 8.5v7M14 8.5v7" stroke="{B}" stroke-width="2.2"/>'],
    1009: ['<circle cx="12" cy="12" r="3" fill="{S}"/>',
           '<path d="M12 2.8l1.6 2.6 3-.7.7 3 2.6 1.6-1.5 2.7 1.5 2.7-2.6 1.6-.7 3-3-.7L12 21.2l-1.6-2.6-3 .7-.7-3-2.6-1.6L5.6 12 4.1 9.3l2.6-1.6.7-3 3 .7z"/>'],
}

# Web bar (105).
WEB = {
    1009: ['<circle cx="12" cy="12" r="9" fill="{S}"/>', '<path d="M7.5 12h9M13 8.5l3.5 3.5-3.5 3.5" stroke="{B}" stroke-width="1.8"/>'],
    1010: ['<path d="M20 12H4.5M10 6l-6 6 6 6" stroke-width="1.8"/>'],
    1011: ['<path d="M4 12h15.5M14 6l6 6-6 6" stroke-width="1.8"/>'],
    1012: ['<circle cx="12" cy="12" r="9" fill="{S}"/>', '<path d="M8.5 8.5l7 7M15.5 8.5l-7 7" stroke="{R}" stroke-width="1.8"/>'],
    1013: ['<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3"/>', '<path d="M19 3.5v4.5h-4.5" stroke="{B}" stroke-width="1.8"/>'],
    1014: ['<rect x="3" y="3" width="14" height="17" rx="1" fill="{P}"/>', '<path d="M6 7.5h8M6 11h5" stroke="{K}"/>',
           '<path d="M19.5 8.5l2 2-8 8-2.8.8.8-2.8z" fill="{O}"/>'],
}

# Button bar (356).
BUTTONS = {
    208: ['<path d="M4 3.5h13l3.5 3.5v13.5H4z" fill="{S}"/>', '<rect x="7.5" y="3.5" width="8" height="5.5" fill="{P}"/>',
          '<rect x="7" y="13" width="10" height="7.5" fill="{P}"/>'],
    209: ['<path d="M2.5 6.5V19a1.5 1.5 0 0 0 1.5 1.5h14.5l3-9H7.5l-3 9" fill="{Y}"/>', '<path d="M2.5 6.5v-2h6l2 2h7v5"/>'],
    210: ['<rect x="6.5" y="3" width="11" height="6"/>', '<rect x="3" y="9" width="18" height="8" rx="1.5" fill="{S}"/>',
          '<rect x="6.5" y="14" width="11" height="7" fill="{P}"/>'],
    211: ['<path d="M5 2.5h9.5l4.5 4.5v14.5H5z" fill="{P}"/>', '<path d="M14.5 2.5V7H19"/>',
          '<rect x="3" y="11" width="14" height="7" rx="1" fill="{R}" stroke="{R}"/>',
          '<path d="M5.5 16.5v-4h1.6a1.1 1.1 0 0 1 0 2.2H5.5M9.5 12.5v4h1a2 2 0 0 0 0-4zM14.5 16.5v-4h2M14.5 14.5h1.6"'
          ' stroke="{W}" stroke-width="1.1"/>'],
    220: ['<circle cx="12" cy="12" r="9" fill="{S}"/>', '<path d="M12 11v6" stroke="{B}" stroke-width="2"/>',
          '<circle cx="12" cy="7.5" r=".9" fill="{B}" stroke="{B}"/>'],
}

# Document tab bar (357).
DOC = {
    204: ['<path d="M14.5 6l-6 6 6 6" stroke-width="2"/>'],
    1052: ['<path d="M9.5 6l6 6-6 6" stroke-width="2"/>'],
}

GROUPS = [
    (MAIN, {"colour": "241", "standard": "128"}),
    (TOOLS, {"colour": "293", "standard": "201"}),
    (COMMON, {"colour": "209", "standard": "209/std"}),
    (SUB, {"colour": "104", "standard": "104/std"}),
    (WEB, {"colour": "105", "standard": "105/std"}),
    (BUTTONS, {"colour": "356", "standard": "356/std"}),
    (DOC, {"colour": "357", "standard": "357/std"}),
]


def svg(parts, palette):
    body = "\n    ".join(p.format(**palette) for p in parts)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">\n'
            '  <g fill="none" stroke="{I}" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">\n'
            '    {body}\n  </g>\n</svg>\n').format(I=palette["I"], body=body)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    names = []
    for faces, folders in GROUPS:
        for look, folder in folders.items():
            os.makedirs(os.path.join(here, folder), exist_ok=True)
            for ident, parts in faces.items():
                rel = "%s/%d.svg" % (folder, ident)
                with open(os.path.join(here, rel), "w") as out:
                    out.write(svg(parts, LOOKS[look]))
                names.append(rel)
    with open(os.path.join(here, "icons.cmake"), "w") as out:
        out.write("# Written by make_icons.py.\nset(SLATIX_FRAME_ICONS\n")
        for rel in sorted(names):
            out.write("    icons/%s\n" % rel)
        out.write(")\n")


if __name__ == "__main__":
    main()
