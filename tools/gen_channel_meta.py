#!/usr/bin/env python3
"""Builds assets/data/channel_meta.json.gz.

Language and country names come from the iso-codes package (ISO 639-3 and
ISO 3166-1 JSON files); flags are the regional-indicator pair of the country
code. The languages of channel ids come from channel_meta/channel_languages.json
beside this script. The output is deterministic (sorted keys inside each map,
gzip header without time stamp), so re-running it only changes the asset when
an input changed.

Usage: gen_channel_meta.py [--iso-codes DIR] [--out FILE]
"""
import argparse
import gzip
import io
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_ISO = "/usr/share/iso-codes/json"
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "assets", "data", "channel_meta.json.gz"))

# Codes that playlists use although ISO 3166-1 does not assign them:
# "UK" (tvg ids such as BBCOne.uk) and the user-assigned "XK" for Kosovo.
EXTRA_COUNTRIES = {"UK": ("United Kingdom", "GB"), "XK": ("Kosovo", "XK")}


def flag(code):
    return "".join(chr(0x1F1E6 + ord(c) - ord("A")) for c in code.upper())


def lang_names(iso_dir):
    with open(os.path.join(iso_dir, "iso_639-3.json"), encoding="utf-8") as f:
        rows = json.load(f)["639-3"]
    return {r["alpha_3"]: r["name"] for r in sorted(rows, key=lambda r: r["alpha_3"])}


def countries(iso_dir):
    with open(os.path.join(iso_dir, "iso_3166-1.json"), encoding="utf-8") as f:
        rows = json.load(f)["3166-1"]
    out = {}
    for r in rows:
        code = r["alpha_2"].upper()
        out[code] = [r.get("common_name", r["name"]), flag(code)]
    for code, (name, flag_code) in EXTRA_COUNTRIES.items():
        out.setdefault(code, [name, flag(flag_code)])
    return {k: out[k] for k in sorted(out)}


def channel_languages(names):
    with open(os.path.join(HERE, "channel_meta", "channel_languages.json"), encoding="utf-8") as f:
        seed = json.load(f)
    lang = {}
    for code in sorted(k for k in seed if not k.startswith("_")):
        if code not in names:
            sys.exit(f"unknown language code in channel_languages.json: {code}")
        ids = []
        for cid in seed[code]:
            cid = cid.strip().lower()
            if cid and cid not in ids:
                ids.append(cid)
        lang[code] = ids
    return lang


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--iso-codes", default=DEFAULT_ISO)
    ap.add_argument("--out", default=DEFAULT_OUT)
    args = ap.parse_args()

    names = lang_names(args.iso_codes)
    doc = {"lang": channel_languages(names), "langNames": names,
           "countries": countries(args.iso_codes)}
    text = json.dumps(doc, ensure_ascii=False, separators=(",", ":")).encode("utf-8")

    buf = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=buf, compresslevel=9, mtime=0) as gz:
        gz.write(text)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "wb") as f:
        f.write(buf.getvalue())
    print(f"{args.out}: {len(doc['lang'])} languages with channels, "
          f"{len(names)} language names, {len(doc['countries'])} countries, "
          f"{len(buf.getvalue())} bytes")


if __name__ == "__main__":
    main()
