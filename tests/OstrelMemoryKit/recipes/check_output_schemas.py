"""Checks the stage output schemas with a real JSON Schema validator.

The schemas are read from the recipe files the library compiles in byte for
byte, so the check sees what the host sends to a model. Each schema must pass
the draft 2020-12 meta-schema, every sample under <stage>/valid/ must
validate, and every sample under <stage>/invalid/ must fail with exactly one
error whose keyword (itself or one of the alternatives it stands for) is the
one its name ends with, as in four-topics.maxItems.json, so a sample cannot
pass for the wrong reason.

Usage: check_output_schemas.py <recipes folder> <samples folder>
Exits 77 (skipped) when the jsonschema module is missing, unless CI is set.
"""
import json
import os
import sys

SKIPPED = 77
STAGES = ("land", "consolidate", "before", "prepare")


def keywords(error):
    found = {error.validator}
    for sub in error.context or []:
        found |= keywords(sub)
    return found


def samples(folder):
    if not os.path.isdir(folder):
        return []
    return sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".json"))


def main(argv):
    try:
        from jsonschema import Draft202012Validator
        from jsonschema.exceptions import SchemaError
    except ImportError as error:
        if os.environ.get("CI"):
            print(f"the jsonschema module is required in CI: {error}")
            return 1
        print(f"skipped: no jsonschema module with Draft202012Validator ({error})")
        return SKIPPED
    if len(argv) != 3:
        print(__doc__)
        return 2
    recipes, root = argv[1], argv[2]
    faults = []
    for stage in STAGES:
        with open(os.path.join(recipes, f"{stage}.schema.json"), encoding="utf-8") as f:
            schema = json.load(f)
        try:
            Draft202012Validator.check_schema(schema)
        except SchemaError as error:
            faults.append(f"{stage}: not a draft 2020-12 schema: {error.message}")
            continue
        validator = Draft202012Validator(schema)
        valid = samples(os.path.join(root, stage, "valid"))
        invalid = samples(os.path.join(root, stage, "invalid"))
        if not valid or not invalid:
            faults.append(f"{stage}: needs valid and invalid samples")
        for path in valid:
            with open(path, encoding="utf-8") as f:
                errors = list(validator.iter_errors(json.load(f)))
            for error in errors:
                faults.append(f"{path}: rejected at /{'/'.join(map(str, error.absolute_path))}: {error.message}")
        for path in invalid:
            expected = os.path.basename(path)[: -len(".json")].rsplit(".", 1)[-1]
            with open(path, encoding="utf-8") as f:
                errors = list(validator.iter_errors(json.load(f)))
            if not errors:
                faults.append(f"{path}: accepted")
            elif len(errors) > 1 or expected not in keywords(errors[0]):
                found = ", ".join(f"{e.validator} at /{'/'.join(map(str, e.absolute_path))}" for e in errors)
                faults.append(f"{path}: expected one {expected} error, got {found}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
