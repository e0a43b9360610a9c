#!/usr/bin/python3
"""Renders the public test templates of the docxtpl project with docxtpl and with our
command line, and compares the text LibreOffice reads from both results.

    tools/compare_docxtpl.py DOCXTPL_CHECKOUT ZORVIK_CLI [--work DIR] [--keep]

Each test script of the checkout (tests/*.py) runs as it is, in a scratch copy of its
folder, with docxtpl's render() and save() watched: every render whose context is plain
data (text, numbers, lists, mappings) and that uses no custom Jinja environment is
repeated with `zorvik-cli render`. Renders with RichText, images, sub-documents, custom
filters or autoescaping are reported as not comparable; with --rich-as-plain, RichText
and Listing values reach us as their plain text (formatting and paragraph marks aside,
the text should then agree). Needs docxtpl's own
dependencies in the Python that runs this script (/usr/bin/python3) and soffice; when
the checkout's package does not import there, the installed docxtpl renders.

Not part of the test suite: it reads files of another project that are never copied
into this repository.
"""

import argparse
import difflib
import json
import os
import shutil
import subprocess
import sys
import tempfile

WATCHER = r"""
import json, os, runpy, sys
sys.path.insert(0, sys.argv[1])
PLAIN_RICH = sys.argv[4] == "1"
try:
    import docxtpl
except Exception:  # the checkout needs a newer Python: use the installed release
    sys.path.pop(0)
    for name in [m for m in sys.modules if m.startswith("docxtpl")]:
        del sys.modules[name]
    import docxtpl
from docxtpl import template as _t
records = []
_init, _render, _save = _t.DocxTemplate.__init__, _t.DocxTemplate.render, _t.DocxTemplate.save

import html, re
rich = []  # set when a rich value was read as its plain text

def rich_text(value):
    # The text of a RichText, R or Listing value: what a plain value would print.
    xml = re.sub(r"<w:br/>", "\n", value.xml)
    xml = re.sub(r"<w:tab/>", "\t", xml)
    xml = re.sub(r"</w:p>\s*<w:p[ >]", "\a", xml)
    return html.unescape(re.sub(r"<[^>]*>", "", xml))

def plain(value):
    if isinstance(value, (str, int, float, bool)) or value is None:
        return value
    if PLAIN_RICH and type(value).__name__ in ("RichText", "Listing") and hasattr(value, "xml"):
        rich.append(True)
        return rich_text(value)
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dict) and all(isinstance(k, str) for k in value):
        return {k: plain(v) for k, v in value.items()}
    raise TypeError(type(value).__name__)

def init(self, template_file, *a, **k):
    self._watched_template = os.path.abspath(str(template_file))
    return _init(self, template_file, *a, **k)

def render(self, context=None, jinja_env=None, autoescape=False):
    record = {"template": self._watched_template, "context": None, "why": None}
    try:
        if jinja_env is not None:
            raise TypeError("custom Jinja environment")
        if autoescape:
            raise TypeError("autoescape")
        del rich[:]
        record["context"] = plain(context or {})
        record["rich"] = bool(rich)
    except TypeError as e:
        record["why"] = "context not plain data: " + str(e)
    records.append(record)
    self._watched_record = record
    try:
        return _render(self, context, jinja_env, autoescape)
    except Exception as e:
        record["raised"] = type(e).__name__ + ": " + str(e)
        raise

def save(self, filename, *a, **k):
    record = getattr(self, "_watched_record", None)
    if record is not None and isinstance(filename, (str, os.PathLike)):
        record["output"] = os.path.abspath(str(filename))
    return _save(self, filename, *a, **k)

_t.DocxTemplate.__init__, _t.DocxTemplate.render, _t.DocxTemplate.save = init, render, save
try:
    runpy.run_path(sys.argv[2], run_name="__main__")
finally:
    with open(sys.argv[3], "w") as f:
        json.dump(records, f)
"""


def soffice_text(files, outdir, profile):
    """Converts .docx files to text with LibreOffice; returns {docx: text or None}."""
    os.makedirs(outdir, exist_ok=True)
    if files:
        subprocess.run(
            ["soffice", "-env:UserInstallation=file://" + profile, "--headless",
             "--convert-to", "txt:Text", "--outdir", outdir] + files,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    texts = {}
    for f in files:
        txt = os.path.join(outdir, os.path.splitext(os.path.basename(f))[0] + ".txt")
        texts[f] = open(txt, encoding="utf-8-sig").read() if os.path.exists(txt) else None
    return texts


def normalise(text):
    # Trailing blanks of lines and trailing empty lines are not compared.
    lines = [line.rstrip() for line in text.replace("\r\n", "\n").split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("checkout")
    parser.add_argument("cli")
    parser.add_argument("--work", help="scratch folder (default: a temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--only", nargs="*", help="test script names to run")
    parser.add_argument("--rich-as-plain", action="store_true",
                        help="give us the plain text of RichText and Listing values")
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    work = os.path.abspath(args.work or tempfile.mkdtemp(prefix="compare-docxtpl-"))
    tests = os.path.join(work, "tests")
    shutil.rmtree(tests, ignore_errors=True)
    shutil.copytree(os.path.join(args.checkout, "tests"), tests)
    os.makedirs(os.path.join(tests, "output"), exist_ok=True)
    watcher = os.path.join(work, "watcher.py")
    with open(watcher, "w") as f:
        f.write(WATCHER)
    ours_dir = os.path.join(work, "ours")
    os.makedirs(ours_dir, exist_ok=True)

    scripts = sorted(n for n in os.listdir(tests)
                     if n.endswith(".py") and n not in ("runtests.py", "__init__.py"))
    if args.only:
        scripts = [s for s in scripts if s[:-3] in args.only or s in args.only]
    rows = []  # (script, status, detail, theirs, ours)
    refusals = 0  # templates both refuse with a syntax error
    for script in scripts:
        records_file = os.path.join(work, script + ".json")
        run = subprocess.run([sys.executable, watcher, os.path.abspath(args.checkout), script,
                              records_file, "1" if args.rich_as_plain else "0"], cwd=tests,
                             capture_output=True, text=True, timeout=300)
        records = json.load(open(records_file)) if os.path.exists(records_file) else []
        if run.returncode != 0 and not records:
            rows.append((script, "docxtpl failed", run.stderr.strip().splitlines()[-1:], None,
                         None))
            continue
        if not records:
            rows.append((script, "no render", "", None, None))
        for n, rec in enumerate(records):
            name = "%s#%d" % (script[:-3], n + 1)
            if rec.get("why") or not rec.get("output"):
                rows.append((name, "not comparable", rec.get("why") or "not saved", None, None))
                continue
            context = os.path.join(ours_dir, name.replace("#", "_") + ".json")
            ours = os.path.join(ours_dir, name.replace("#", "_") + ".docx")
            with open(context, "w") as f:
                json.dump(rec["context"], f, ensure_ascii=False)
            mine = subprocess.run([cli, "render", "--template", rec["template"], "--context",
                                   context, "--out", ours], capture_output=True, text=True)
            if rec.get("raised"):
                refused = mine.returncode != 0 and not os.path.exists(ours)
                rows.append((name, "both refuse" if refused else "docxtpl refuses",
                             rec["raised"][:120], None, None))
                if refused:
                    refusals += 1
                continue
            if mine.returncode != 0 or not os.path.exists(ours):
                rows.append((name, "ours failed", (mine.stdout + mine.stderr).strip()[:300],
                             None, None))
                continue
            rows.append((name, "compare", "rich text as plain" if rec.get("rich") else "",
                         rec["output"], ours))

    pairs = [r for r in rows if r[1] == "compare"]
    profile = os.path.join(work, "lo-profile")
    theirs_text = soffice_text(sorted({r[3] for r in pairs}), os.path.join(work, "theirs-txt"),
                               profile)
    ours_text = soffice_text([r[4] for r in pairs], os.path.join(work, "ours-txt"), profile)
    agree = 0
    for name, status, detail, theirs, ours in rows:
        if status != "compare":
            print("%-34s %s %s" % (name, status.upper(), detail))
            continue
        a, b = theirs_text.get(theirs), ours_text.get(ours)
        if a is None or b is None:
            print("%-34s NO TEXT (%s)" % (name, "theirs" if a is None else "ours"))
            continue
        if normalise(a) == normalise(b):
            agree += 1
            print("%-34s SAME %s" % (name, detail))
        else:
            print("%-34s DIFFERENT %s" % (name, detail))
            for line in list(difflib.unified_diff(normalise(a), normalise(b), "docxtpl", "ours",
                                                  lineterm="", n=0))[2:14]:
                print("    " + line)
    print("\n%d of %d comparable renders give the same text; %d refused by both; "
          "%d renders not comparable." %
          (agree, len(pairs), refusals, len(rows) - len(pairs) - refusals))
    if not args.keep and not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
