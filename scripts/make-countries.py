#!/usr/bin/env python3
"""Writes the countries dictionary (src/resources/dictionaries/dict_country)
from Debian's iso-codes package: one line per name of a country, as
"alpha-3 code;Russian name;English name", UTF-8 with a byte-order mark. The
first line of a code carries the short name; the official and common names,
where iso-codes has them, follow as further lines of the same code. Russian
names come from the package's Russian catalogue; a name it does not translate
stays in English. Two names the guests' records use follow their code's
lines: the short "Россия", and the withdrawn USSR (iso-codes' former
countries) as "СССР", which the migration-service notice writes as the
country of birth of those born in Russia before 27.12.1991. The output is
committed; run this after an iso-codes update:

    apt-get install iso-codes && scripts/make-countries.py
"""
import gettext
import json
import os
import sys

ISO_JSON = "/usr/share/iso-codes/json/iso_3166-1.json"
ISO_FORMER_JSON = "/usr/share/iso-codes/json/iso_3166-3.json"
# Former countries that are kept, by alpha-3 code.
FORMER = {"SUN"}
# Further names after a code's own lines: (Russian, English).
EXTRA = {"RUS": [("Россия", "Russia")], "SUN": [("СССР", "USSR")]}
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources",
                   "dictionaries", "dict_country")


def main():
    try:
        with open(ISO_JSON, encoding="utf-8") as f:
            countries = json.load(f)["3166-1"]
        with open(ISO_FORMER_JSON, encoding="utf-8") as f:
            former = [c for c in json.load(f)["3166-3"] if c.get("alpha_3") in FORMER]
    except OSError as e:
        sys.exit(f"make-countries: {e} (install the iso-codes package)")
    ru = gettext.translation("iso_3166-1", localedir="/usr/share/locale", languages=["ru"])
    ru_former = gettext.translation("iso_3166-3", localedir="/usr/share/locale",
                                    languages=["ru"])
    for c in former:
        c["catalogue"] = ru_former
    lines = []
    for c in sorted(countries + former, key=lambda c: c["alpha_3"]):
        seen = set()
        names = [(c.get("catalogue", ru).gettext(c[key]), c[key])
                 for key in ("name", "official_name", "common_name") if c.get(key)]
        for russian, english in names + EXTRA.get(c["alpha_3"], []):
            row = (russian, english)
            if row in seen:
                continue
            seen.add(row)
            if ";" in russian + english:
                sys.exit(f"make-countries: a name holds ';': {english}")
            lines.append(f"{c['alpha_3']};{russian};{english}")
    with open(OUT + ".tmp", "w", encoding="utf-8-sig", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(OUT + ".tmp", OUT)
    print(f"make-countries: {len(lines)} lines")


if __name__ == "__main__":
    main()
