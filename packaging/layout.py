#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
"""layout - the unsigned in-toto root layout of a release's rebuilds.

Shaped as apt-transport-in-toto's own default layout: one step "rebuild", whose link
metadata a THRESHOLD of the rebuilders' OpenPGP keys (each named by its full fingerprint,
in GNUPGHOME) must sign, each with the same .debs as products; and one inspection that
matches each .deb apt downloads with those products, and allows no other. It expires
DAYS days from now. It runs where in-toto 1.x is installed (Debian 12), whose own code
exports the keys; in-toto-sign signs it.

Usage: layout.py OUT THRESHOLD DAYS FINGERPRINT...
"""
import datetime
import sys

from in_toto.models.layout import Inspection, Layout, Step
from in_toto.models.metadata import Metablock


def main(out, threshold, days, *fingerprints):
    """Writes the layout to OUT."""
    layout = Layout()
    expires = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=int(days))
    layout.expires = expires.strftime("%Y-%m-%dT%H:%M:%SZ")
    rebuild = Step(name="rebuild")
    rebuild.pubkeys = [layout.add_functionary_key_from_gpg_keyid(fpr.lower())["keyid"]
                       for fpr in fingerprints]
    rebuild.threshold = int(threshold)
    rebuild.expected_products = [["CREATE", "*.deb"], ["DISALLOW", "*.deb"]]
    inspection = Inspection(name="verify-reprobuilds")
    inspection.run = ["/usr/bin/true"]
    inspection.expected_materials = [["MATCH", "*.deb", "WITH", "PRODUCTS", "FROM", "rebuild"],
                                     ["DISALLOW", "*.deb"]]
    layout.steps = [rebuild]
    layout.inspect = [inspection]
    layout.validate()
    Metablock(signed=layout).dump(out)


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    main(*sys.argv[1:])
