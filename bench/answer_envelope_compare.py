#!/usr/bin/env python3
"""Compares the `ostrel-cli answer` envelopes of two builds over generated
questions (plain, time-scoped with --now, last-N, and skill asks, in English
and in the German and mixed-script folders' own words) on the
folder a support directory names; only generatedAt may differ. Prints the
count of differences and lists each question that differs on stderr.

usage: answer_envelope_compare.py BEFORE AFTER SUPPORT_DIR [COUNT] [SEED]"""
import random, re, subprocess, sys
before, after, support = sys.argv[1:4]
count = int(sys.argv[4]) if len(sys.argv) > 4 else 300
rng = random.Random(int(sys.argv[5]) if len(sys.argv) > 5 else 1)
WORDS = ("roadmap budget pricing launch customer churn hiring onboarding security audit release migration latency "
         "dashboard contract renewal feedback design review sprint backlog invoice forecast quarter vendor support "
         "incident postmortem metrics retention partner demo pipeline deadline follow up decision owner risk scope "
         "estimate draft proposal").split()
RARE = ["zephyrine", "quillwort", "café", "naive", "résumé", "zoë", "straße", "finance", "kestrel", "priya",
        "hannah", "budgets", "launched", "pricing's", "1:1", "one-on-one", "nothingatall", "déjà", "istanbul", "board"]
PEOPLE = ["Dana", "Omar", "Lena", "Kenji", "Priya", "Tomás", "Zoë", "Ana", "Hannah", "Marcus"]
NOW = ["2026-12-31", "2026-12-14", "2026-11-20", "2025-06-01", "2027-03-01"]
# The German and mixed-script folders' own words, as their users write them.
GERMAN = ["Größe", "grosse", "GRÖSSE", "Änderung", "Prüfung", "Übersicht", "über", "für", "Straße", "STRASSE",
          "Maßnahme", "Budgetplanung", "Kündigung", "Rückmeldung", "Lösung", "Grüße", "ẞ"]
MIXED = ["İstanbul", "istanbul", "ılık", "şirket", "çalışma", "IŞIK", "ışık", "λόγος", "ΣΟΦΟΣ", "σοφός", "σοφοσ",
         "Ωμέγα", "бюджет", "БЮДЖЕТ", "Москва", "проект", "ПРОЕКТ", "会議", "予算", "予算案", "ミーティング", "बजट",
         "बैठक", "निर्णय"]
def words(n):
    def one():
        r = rng.random()
        return rng.choice(WORDS if r < 0.4 else RARE if r < 0.5 else GERMAN if r < 0.75 else MIXED)
    return " ".join(one() for _ in range(n))
def question():
    r = rng.random()
    w = words(rng.randint(1, 4))
    forms = [
        lambda: w,
        lambda: f"what did we decide about {w}",
        lambda: f"what did {rng.choice(PEOPLE)} say about the {w}",
        lambda: f"what did I commit to about {w}",
        lambda: f"what do I owe {rng.choice(PEOPLE)}",
        lambda: f"what does {rng.choice(PEOPLE)} owe me",
        lambda: f"{w} last week",
        lambda: f"{w} in the last {rng.randint(1, 30)} days",
        lambda: f"{w} in my last {rng.randint(1, 12)} meetings",
        lambda: f"what happened with {w} this month",
        lambda: f"\"{words(2)}\" {w}",
        lambda: f"prep me for my meeting with {rng.choice(PEOPLE)} about {w}",
        lambda: f"/prep my last {rng.randint(1, 4)} meetings",
        lambda: f"/slack-recap my last {rng.randint(1, 4)} {rng.choice(WORDS)} meetings",
        lambda: f"/prep {rng.choice(PEOPLE)} {w}",
        lambda: f"timeline of {w} since October",
        lambda: f"who owns the {w}",
        lambda: f"what did I say about {w} in my last {rng.randint(1, 6)} meetings",
        lambda: f"what did we decide in my last {rng.randint(1, 40)} meetings",
        lambda: f"{w} yesterday",
    ]
    return rng.choice(forms)()
def run(binary, q, now, limit):
    args = [binary, "answer", q, "--support-dir", support, "--json", "--now", now]
    if limit: args += ["--limit", str(limit)]
    p = subprocess.run(args, capture_output=True)
    out = p.stdout.decode("utf-8", "replace")
    body = re.sub(r'"generatedAt" : "[^"]*"', '"generatedAt" : ""', out)
    return p.returncode, body, p.stderr
diffs = 0
for i in range(count):
    q = question(); now = rng.choice(NOW); limit = rng.choice([None, None, 1, 3, 8])
    a = run(before, q, now, limit); b = run(after, q, now, limit)
    if a != b:
        diffs += 1
        print("DIFF:", repr(q), now, limit, file=sys.stderr)
print(f"{support}: {count} questions, {diffs} differences")
sys.exit(1 if diffs else 0)
