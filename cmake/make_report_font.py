#!/usr/bin/env python3
"""Makes the printed report's face: the Simplified Chinese face of a Noto Serif CJK collection with
no character-map entries for the CJK radicals (U+2E80-U+2FDF) and the compatibility ideographs
(U+F900-U+FAFF, U+2F800-U+2FA1F), and with one code point per glyph, under a name of its own.

Those code points share their glyphs with the ordinary ideographs (见 and U+2EC5 draw the same
glyph). A PDF writer that turns glyphs back into text picks one code point per glyph, and picking
the radical makes the PDF read 超声所⻅ where the page shows 超声所见. The same happens outside those
ranges (／ U+FF0F shares its glyph with ∕ U+2215, ～ U+FF5E with 〜 U+301C), so every glyph keeps
only the code point a Chinese text uses: one of GB2312, else of GBK, else the lowest. A character
whose entry is dropped is drawn from a fallback face, and still reads right.

The font's licence (SIL OFL 1.1) asks a modified copy to carry a new name, hence "Usws Report Serif".

usage: make_report_font.py COLLECTION.ttc OUT.otf STYLE   (STYLE: Regular or Bold)
"""
import sys

from fontTools.ttLib import TTCollection

FAMILY = "Usws Report Serif"
DROPPED = [(0x2E80, 0x2FDF), (0xF900, 0xFAFF), (0x2F800, 0x2FA1F)]
UNMAPPED_FEATURES = {"locl", "calt", "liga", "ccmp"}


def dropped(cp):
    return any(lo <= cp <= hi for lo, hi in DROPPED)


def gbk_rank(cp):
    for rank, codec in enumerate(("gb2312", "gbk")):
        try:
            chr(cp).encode(codec)
            return rank
        except UnicodeEncodeError:
            pass
    return 2


def one_code_point_per_glyph(cmap):
    by_glyph = {}
    for cp, glyph in cmap.items():
        by_glyph.setdefault(glyph, []).append(cp)
    keep = {min(cps, key=lambda cp: (gbk_rank(cp), cp)) for cps in by_glyph.values()}
    return {cp: g for cp, g in cmap.items() if cp in keep}


def simplified_chinese_face(collection):
    for font in collection.fonts:
        if font["name"].getDebugName(1) == "Noto Serif CJK SC":
            return font
    raise SystemExit("no Noto Serif CJK SC face in the collection")


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in ("Regular", "Bold"):
        raise SystemExit(__doc__)
    source, out, style = sys.argv[1:]
    font = simplified_chinese_face(TTCollection(source, lazy=False))

    # The kept code points, decided once on the fullest map so every subtable agrees.
    best = font["cmap"].getBestCmap()
    kept = set(one_code_point_per_glyph({cp: g for cp, g in best.items() if not dropped(cp)}))
    for table in font["cmap"].tables:
        if table.format == 14:
            # Variation sequences on a dropped base character are dropped with it.
            table.uvsDict = {vs: [(cp, g) for cp, g in seqs if cp in kept]
                             for vs, seqs in table.uvsDict.items()}
        elif hasattr(table, "cmap"):
            table.cmap = {cp: g for cp, g in table.cmap.items() if cp in kept}

    # Localized forms, contextual alternates and ligatures are on in every shaper, and the glyphs
    # they put in (this face's other digits in a Latin run, composed forms) have no code point of
    # their own: the PDF then reads "ZY-" for "ZY-2024" and "cm" for "18cm". Without those
    # features each character keeps its own glyph.
    gsub = font["GSUB"].table
    records = gsub.FeatureList.FeatureRecord
    for script in gsub.ScriptList.ScriptRecord:
        for langsys in [script.Script.DefaultLangSys] + [r.LangSys for r in script.Script.LangSysRecord]:
            if langsys is None:
                continue
            langsys.FeatureIndex = [i for i in langsys.FeatureIndex if records[i].FeatureTag not in UNMAPPED_FEATURES]
            langsys.FeatureCount = len(langsys.FeatureIndex)

    full = FAMILY if style == "Regular" else f"{FAMILY} Bold"
    postscript = "UswsReportSerif-" + style
    names = {1: FAMILY, 2: style, 3: f"{postscript};usws", 4: full, 6: postscript,
             16: FAMILY, 17: style}
    name = font["name"]
    # Drop every localized family/full name of the original (they still say Noto) and write ours.
    name.names = [n for n in name.names if n.nameID not in (1, 2, 3, 4, 6, 16, 17, 18, 21, 22)]
    for nid, text in names.items():
        name.setName(text, nid, 3, 1, 0x409)
        name.setName(text, nid, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [postscript]
        top = cff.topDictIndex[0]
        top.FullName = full
        top.FamilyName = FAMILY
    font.save(out)


if __name__ == "__main__":
    main()
