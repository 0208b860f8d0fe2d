#!/usr/bin/env python3
"""Turn a folder written by gen_corpus.py into one written in other languages, in place, deterministically.

usage: localise_corpus.py FOLDER german|mixed

One word of every turn is replaced by a word of the chosen set, so that nearly
every turn holds text beyond ASCII while the generator's vocabulary (and its
planted words, whose turns are left alone) stays findable:
  german  Größe Änderung Prüfung Übersicht Lösung Straße für über Maßnahme
          Budgetplanung Kündigung Rückmeldung
  mixed   Turkish (İ, ı, ş, ç), Greek (with a final sigma), Russian, Japanese
          and Hindi words
"""
import os, random, re, sys

SETS = {
    "german": ["Größe", "Änderung", "Prüfung", "Übersicht", "Lösung", "Straße", "für", "über", "Maßnahme",
               "Budgetplanung", "Kündigung", "Rückmeldung"],
    "mixed": ["İstanbul", "ılık", "şirket", "çalışma", "IŞIK", "λόγος", "ΣΟΦΟΣ", "σοφός", "бюджет", "Москва",
              "ПРОЕКТ", "会議", "予算", "ミーティング", "बजट", "बैठक", "निर्णय"],
}
PLANTED = ("zephyrine", "quillwort")
TURN = re.compile(r"^(\*\*[^*]+:\*\* )(.*)$")


def localise(text, rng, words):
    out = []
    for line in text.split("\n"):
        m = TURN.match(line)
        if m and not any(p in line.lower() for p in PLANTED):
            parts = m.group(2).split(" ")
            i = rng.randrange(len(parts))
            tail = parts[i][-1] if parts[i] and parts[i][-1] in ".?!," else ""
            parts[i] = rng.choice(words) + tail
            line = m.group(1) + " ".join(parts)
        out.append(line)
    return "\n".join(out)


def main():
    folder, kind = sys.argv[1], sys.argv[2]
    words = SETS[kind]
    rng = random.Random(20261216)
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(".md"):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            with open(path, "w", encoding="utf-8") as f:
                f.write(localise(text, rng, words))


if __name__ == "__main__":
    main()
