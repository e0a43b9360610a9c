#!/usr/bin/python3
"""Composes pairs of sample documents with docxcompose and with zorvik-cli and compares
the text LibreOffice gives for both results (list numbers included).

    tools/compare_docxcompose.py [--docs DIR] [--cli PATH] [--keep DIR] [-v] [NAME ...]

DIR holds docxcompose's test documents (default: its tests/docs checkout under
/work/ext). Each pair is composed as docxcompose's own tests do: the first document
is the master, the second is appended without a page break. Prints one line per pair:
"same", "differs" (with a diff under -v) or "failed" (with the reason), and whether
the sections agree: how each starts and the header and footer it shows (the text
LibreOffice gives has neither). Needs /usr/bin/python3 with python-docx and
docxcompose, and soffice on the PATH.
"""
import argparse
import difflib
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PR = "{http://schemas.openxmlformats.org/package/2006/relationships}"

PAIRS = [
    ("master.docx", "embedded_excel_chart.docx"),
    ("master.docx", "footnote.docx"),
    ("master.docx", "footnotes_with_hyperlinks.docx"),
    ("master_header_footer.docx", "header_footer_sections.docx"),
    ("header_footer.docx", "header_footer.docx"),
    ("header_footer_sections.docx", "header_footer_sections.docx"),
    ("master.docx", "header_footer_sections.docx"),
    ("master.docx", "hyperlinks.docx"),
    ("master.docx", "images.docx"),
    ("master.docx", "embedded_and_external_image.docx"),
    ("header_with_image.docx", "image.docx"),
    ("common_stylename_different_id1.docx", "common_stylename_different_id2.docx"),
    ("numberings.docx", "numberings.docx"),
    ("numberings_restart.docx", "numberings_restart.docx"),
    ("numberings_styles.docx", "numberings_styles.docx"),
    ("master.docx", "numberings_styles.docx"),
    ("numbering_reference_to_numbering_zero.docx", "numbering_reference_to_numbering_zero.docx"),
    ("numbering_with_paragraphs_in_between.docx", "numbering_with_paragraphs_in_between.docx"),
    ("master.docx", "numbering_with_paragraphs_in_between.docx"),
    ("master.docx", "custom_list_style.docx"),
    ("broken_listing_master.docx", "broken_listing.docx"),
    ("broken_listing_master.docx", "broken_listing_many.docx"),
    ("broken_listing_master.docx", "broken_listing_nested.docx"),
    ("master_switched_listing_style.docx", "switched_listing_style.docx"),
    ("continous_section_break.docx", "continous_section_break.docx"),
    ("continous_section_break.docx", "odd_section_break.docx"),
    ("next_page_section_break.docx", "legacy_empty.docx"),
    ("master.docx", "next_page_section_break_empty.docx"),
    ("master.docx", "embedded_visio.docx"),
    ("master.docx", "smart_art.docx"),
    ("styles_en.docx", "styles_de.docx"),
    ("styles_de.docx", "styles_en.docx"),
    ("aatmay.docx", "aatmay.docx"),
    ("styles_preserve1.docx", "styles_preserve2.docx"),
    ("master.docx", "table.docx"),
]

DOCXCOMPOSE = """
import sys
from docx import Document
from docxcompose.composer import Composer
out, master, *rest = sys.argv[1:]
composer = Composer(Document(master))
for name in rest:
    composer.append(Document(name))
composer.save(out)
"""


def sections(path):
    """Each section of a .docx as "type: header / footer" (the default ones, inherited
    from the section before where a section names none)."""
    with zipfile.ZipFile(path) as z:
        body = ET.fromstring(z.read("word/document.xml")).find(W + "body")
        rels = {r.get("Id"): r.get("Target")
                for r in ET.fromstring(z.read("word/_rels/document.xml.rels")).iter(PR + "Relationship")}

        def text(rid):
            target = rels.get(rid, "")
            name = target.lstrip("/") if target.startswith("/") else "word/" + target
            try:
                part = ET.fromstring(z.read(name))
            except KeyError:
                return "?"
            return " ".join("".join(t.text or "" for t in p.iter(W + "t")) for p in part.iter(W + "p")).strip()

        out, shown = [], {"header": "", "footer": ""}
        sects = [p.find(W + "pPr/" + W + "sectPr") for p in body.findall(W + "p")]
        sects = [s for s in sects if s is not None] + body.findall(W + "sectPr")
        for sect in sects:
            for kind in ("header", "footer"):
                for ref in sect.findall(W + kind + "Reference"):
                    if ref.get(W + "type", "default") == "default":
                        shown[kind] = text(ref.get(R + "id"))
            t = sect.find(W + "type")
            out.append("%s: %s / %s" % (t.get(W + "val") if t is not None else "nextPage",
                                        shown["header"], shown["footer"]))
        return out


def soffice_text(files, outdir, profile):
    subprocess.run(
        ["soffice", "--headless", f"-env:UserInstallation=file://{profile}",
         "--convert-to", "txt:Text", "--outdir", outdir] + files,
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)


def read_text(path):
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8-sig", errors="replace") as f:
        return [line.rstrip() for line in f.read().splitlines()]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--docs", default="/work/ext/4teamwork+docxcompose/tests/docs")
    parser.add_argument("--cli", default=os.path.join(here, "..", "build", "cli", "zorvik-cli"))
    parser.add_argument("--keep", help="folder to keep the composed documents and texts in")
    parser.add_argument("-v", "--verbose", action="store_true")
    parser.add_argument("names", nargs="*", help="only pairs whose file names contain these")
    args = parser.parse_args()

    pairs = [p for p in PAIRS if not args.names or any(n in a or n in b for n in args.names
                                                        for a, b in [p])]
    work = args.keep or tempfile.mkdtemp(prefix="compare-docxcompose-")
    os.makedirs(work, exist_ok=True)
    profile = os.path.join(tempfile.gettempdir(), "lo-compare-docxcompose")

    failures = {}
    composed = []
    for i, (master, appended) in enumerate(pairs):
        paths = [os.path.join(args.docs, master), os.path.join(args.docs, appended)]
        theirs = os.path.join(work, f"{i:02d}-theirs.docx")
        ours = os.path.join(work, f"{i:02d}-ours.docx")
        r = subprocess.run(["/usr/bin/python3", "-c", DOCXCOMPOSE, theirs] + paths,
                           capture_output=True, text=True)
        if r.returncode != 0:
            failures[(i, "theirs")] = r.stderr.strip().splitlines()[-1:]
        else:
            composed.append(theirs)
        r = subprocess.run([args.cli, "compose", "--no-page-breaks", "--out", ours] + paths,
                           capture_output=True, text=True)
        if r.returncode != 0:
            failures[(i, "ours")] = (r.stdout + r.stderr).strip().splitlines()
        else:
            composed.append(ours)
    soffice_text(composed, work, profile)

    same = same_sections = 0
    for i, (master, appended) in enumerate(pairs):
        label = f"{master} + {appended}"
        if (i, "theirs") in failures or (i, "ours") in failures:
            reasons = failures.get((i, "theirs"), []) + failures.get((i, "ours"), [])
            who = "docxcompose" if (i, "theirs") in failures else "ours"
            print(f"failed   {label} ({who}: {' '.join(reasons)})")
            continue
        theirs = read_text(os.path.join(work, f"{i:02d}-theirs.txt"))
        ours = read_text(os.path.join(work, f"{i:02d}-ours.txt"))
        if theirs is None or ours is None:
            print(f"failed   {label} (LibreOffice gave no text)")
            continue
        their_sections = sections(os.path.join(work, f"{i:02d}-theirs.docx"))
        our_sections = sections(os.path.join(work, f"{i:02d}-ours.docx"))
        same += theirs == ours
        same_sections += their_sections == our_sections
        print("%-8s %-16s %s" % ("same" if theirs == ours else "differs",
                                 "sections same" if their_sections == our_sections
                                 else "sections differ", label))
        if args.verbose and theirs != ours:
            for line in difflib.unified_diff(theirs, ours, "docxcompose", "zorvik", lineterm="",
                                             n=1):
                print("    " + line)
        if args.verbose and their_sections != our_sections:
            print("    sections, docxcompose: " + " | ".join(their_sections))
            print("    sections, zorvik:      " + " | ".join(our_sections))
    print(f"text: {same} of {len(pairs)} the same; sections: {same_sections} the same")
    if not args.keep:
        print(f"(documents and texts in {work})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
