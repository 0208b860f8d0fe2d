#!/usr/bin/env python3
"""Compares the `ostrel-mcp` search_meetings replies of two builds, byte for
byte, over generated queries (single words, several words, quoted phrases,
words beyond ASCII in both precomposed and decomposed form, with and without
relevance order, paging, participant and date filters), and a fixed set of
words beyond ASCII, on each folder given.
Both servers are started once per folder as a connection probe, so nothing is
recorded, and are sent the same request lines. Prints the count of queries and
of differences per folder and lists each query that differs on stderr.

usage: search_reply_compare.py BEFORE AFTER FOLDER... [--count N] [--seed S]"""
import json, os, random, subprocess, sys, tempfile, unicodedata

args = sys.argv[1:]
count, seed = 200, 1
for flag in ("--count", "--seed"):
    if flag in args:
        i = args.index(flag)
        value = int(args[i + 1])
        del args[i:i + 2]
        if flag == "--count":
            count = value
        else:
            seed = value
before, after, folders = args[0], args[1], args[2:]

WORDS = ("pricing budget roadmap launch customer design review hiring quarter metrics decision risk owner deadline "
         "release sprint contract renewal churn onboarding dashboard pipeline forecast revenue vendor security audit "
         "migration database incident support partner campaign feedback planning").split()
RARE = ["zephyrine", "quillwort", "nothingatall", "kubernetes", "café", "cafe\u0301"]
GERMAN = ["Größe", "grosse", "GRÖSSE", "Änderung", "anderung", "Prüfung", "Übersicht", "uber", "für", "fur", "Straße",
          "strasse", "STRASSE", "Maßnahme", "massnahme", "Budgetplanung", "Kündigung", "Rückmeldung", "rueckmeldung"]
MIXED = ["İstanbul", "istanbul", "ılık", "ilik", "şirket", "sirket", "çalışma", "calisma", "IŞIK", "isik", "λόγος",
         "λογος", "ΣΟΦΟΣ", "σοφος", "σοφός", "σοφοσ", "бюджет", "БЮДЖЕТ", "Москва", "проект", "会議", "予算",
         "ミーティング", "बजट", "बैठक", "निर्णय", "निर"]
PEOPLE = ["dana", "lee", "zoë", "zoe", "jose", "priya", "müller", "ö"]
rng = random.Random(seed)


def word():
    r = rng.random()
    pool = WORDS if r < 0.4 else RARE if r < 0.5 else GERMAN if r < 0.75 else MIXED
    w = rng.choice(pool)
    return unicodedata.normalize("NFD", w) if rng.random() < 0.1 else w


def arguments():
    n = rng.choice([1, 1, 1, 2, 2, 3])
    terms = [word() for _ in range(n)]
    if rng.random() < 0.15:
        terms = ['"' + " ".join(word() for _ in range(2)) + '"'] + terms[1:]
    out = {"query": " ".join(terms)}
    if rng.random() < 0.4:
        out["sort"] = "relevance"
    if rng.random() < 0.2:
        out["offset"] = rng.choice([0, 5, 50, 1000])
    if rng.random() < 0.2:
        out["limit"] = rng.choice([1, 20, 100])
    if rng.random() < 0.1:
        out["participant"] = rng.choice(PEOPLE)
    if rng.random() < 0.1:
        out["date_from"] = rng.choice(["2025-01-01", "2026-06-01"])
    return out


queries = [arguments() for _ in range(count)]
# Words beyond ASCII that fold to ASCII or stand beside it, given whatever the
# seed: each alone, newest first and by relevance, and one page in.
FIXED = ["Stra\u00dfe", "STRASSE", "stra\u00dfe", "\u00df", "\u03a9\u03bc\u03ad\u03b3\u03b1", "\u0130stanbul",
         "\ufb01le", "\ufb01nal", "Ma\u00dfnahme strasse", '"die Stra\u00dfe"', "Stra\u00dfe pricing", "Strasse\u0301"]
for w in FIXED:
    queries += [{"query": w}, {"query": w, "sort": "relevance"}, {"query": w, "sort": "relevance", "offset": 50}]
lines = [json.dumps({"jsonrpc": "2.0", "id": i, "method": "tools/call",
                     "params": {"name": "search_meetings", "arguments": q}}, ensure_ascii=False)
         for i, q in enumerate(queries)]


def replies(binary, folder):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, OSTREL_CONNECT_PROBE="1")
        done = subprocess.run([binary, "--transcripts-folder", folder], input=("\n".join(lines) + "\n").encode(),
                              capture_output=True, env=env, check=False)
    return done.stdout.split(b"\n")


differences = 0
for folder in folders:
    a, b = replies(before, folder), replies(after, folder)
    differ = [i for i in range(len(lines)) if i >= len(a) or i >= len(b) or a[i] != b[i]]
    def total(reply):
        try:
            return json.loads(reply)["result"]["structuredContent"]["total"]
        except (ValueError, KeyError, TypeError):
            return 0
    hits = sum(1 for reply in a[:len(lines)] if total(reply) > 0)
    for i in differ:
        print(f"{folder}: {json.dumps(queries[i], ensure_ascii=False)}", file=sys.stderr)
    print(f"{folder}: {len(lines)} queries ({hits} with hits), {len(differ)} differences")
    differences += len(differ)
sys.exit(1 if differences else 0)
