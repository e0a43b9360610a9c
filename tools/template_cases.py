#!/usr/bin/python3
"""Recomputes the expected results of a template case table with Jinja2.

Each line of the table is a JSON object with "name", "template" and "context"; this
script renders the template with the context and writes "expected" (the output) or
"error" ("syntax" when the template does not compile, "render" when rendering fails).
The environment is the engine's reference: keep_trailing_newline=True, autoescape off,
the default Undefined.

    /usr/bin/python3 tools/template_cases.py [TABLE]          # rewrite the table
    /usr/bin/python3 tools/template_cases.py --check [TABLE]  # exit 1 if it differs

To add a case, append a line with its name, template and context to the table and run
the script: it fills in the result.

A template that would read another file (include, extends, import) fails in Jinja
without a loader when it renders; the engine refuses it when it is parsed, so such a
case is "syntax".

Where Jinja fails on a missing value (UndefinedError) the engine renders it empty, as
the shared cases' README says; such a case keeps the result written in the table and
is listed on stderr.
"""
import argparse
import copy
import json
import pathlib
import sys

import jinja2

DEFAULT_TABLE = pathlib.Path(__file__).resolve().parent.parent / "tests/data/template-cases/language.jsonl"


def outcome(env, case):
    try:
        template = env.from_string(case["template"])
    except (jinja2.TemplateSyntaxError, SyntaxError):
        # Jinja leaves some misplaced statements to Python's compiler (a {% continue %}
        # in a macro inside a loop): refused when the template is read all the same.
        return {"error": "syntax"}
    try:
        # A copy: a template may change the lists it is given (items.append(x)), and the
        # table keeps the context as written.
        return {"expected": template.render(copy.deepcopy(case["context"]))}
    except jinja2.UndefinedError:
        return None
    except TypeError as error:
        if "no loader" in str(error):
            return {"error": "syntax"}
        return {"error": "render"}
    except Exception:  # any failure while rendering
        return {"error": "render"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("table", nargs="?", default=str(DEFAULT_TABLE))
    parser.add_argument("--check", action="store_true", help="only compare, do not rewrite")
    args = parser.parse_args()

    env = jinja2.Environment(keep_trailing_newline=True, autoescape=False,
                             extensions=["jinja2.ext.loopcontrols", "jinja2.ext.do"])
    path = pathlib.Path(args.table)
    lines = []
    differing = []
    names = set()
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip():
            continue
        case = json.loads(line)
        if case["name"] in names:
            sys.exit(f"{path}:{number}: the name {case['name']} is used twice")
        names.add(case["name"])
        result = outcome(env, case)
        if result is None:
            print(f"{case['name']}: Jinja fails on a missing value; kept as written", file=sys.stderr)
            result = {k: case[k] for k in ("expected", "error") if k in case}
        fresh = {"name": case["name"], "template": case["template"], "context": case["context"]}
        fresh.update(result)
        if fresh != case:
            differing.append(case["name"])
        lines.append(json.dumps(fresh, ensure_ascii=False))

    if args.check:
        for name in differing:
            print(f"{name}: differs from Jinja {jinja2.__version__}", file=sys.stderr)
        sys.exit(1 if differing else 0)
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    print(f"{len(lines)} cases, {len(differing)} changed", file=sys.stderr)


if __name__ == "__main__":
    main()
