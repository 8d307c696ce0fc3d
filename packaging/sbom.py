#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
"""sbom - the bill of materials of a release artifact that ships a static program.

From the scan that packaging/linkscan.py wrote of the program's link, writes CycloneDX 1.5
JSON: the program in the artifact, with its SHA-256; each Debian source package linked into
it, with its Package URL (qualified by the Debian release), licence and the archive members
it gave; and that Debian release as an operating-system component. Its time is EPOCH's
and its serial number derived from the artifact's name and the program's hash, so that two
builds give the same bytes.

Usage: sbom.py --scan SCAN --artifact NAME --program PROGRAM --version V --epoch SECONDS
               --output FILE
"""
import argparse
import datetime
import hashlib
import json
import sys
import urllib.parse
import uuid


def purl(source, version, release):
    """Returns the Package URL of Debian source package SOURCE at VERSION, of Debian release
    RELEASE ("12"): the distro qualifier is what lets a scanner pick that release's
    advisories."""
    return (f"pkg:deb/debian/{source}@{urllib.parse.quote(version, safe='')}"
            f"?arch=source&distro=debian-{release}")


def provenance(artifact, version):
    """Where ARTIFACT comes from: the release's source tarball, whose scripts/release.sh
    built it, and, for a .deb, the in-toto metadata of its rebuilds from that tarball, at
    each rebuilder the release's layout names."""
    refs = [{"type": "formulation", "url": f"tribonacci-{version}.tar.gz",
             "comment": "the source tarball it is built from, beside it in the release, "
                        "whose scripts/release.sh built it, reproducibly"}]
    if artifact.endswith(".deb"):
        refs.append({"type": "attestation", "url": f"sources/tribonacci/{version}/metadata",
                     "comment": "in-toto link metadata of its rebuild from that source, "
                                "under each rebuilder's address that tribonacci.layout names"})
    return refs


def sbom(scan, artifact, digest, version, epoch):
    """Returns a CycloneDX 1.5 bill of materials of ARTIFACT, which ships the program of
    SHA-256 DIGEST: the program, statically linked with one component per Debian source
    package of SCAN."""
    parts = {}  # one component per source package, though it makes several components
    for c in scan["components"]:
        for source, source_version in c["sources"]:
            part = parts.setdefault((source, source_version), {"names": [], "spdx": [],
                                                               "members": set(),
                                                               "builders": set()})
            part["names"].append(c["name"])
            part["spdx"].append(c["spdx"])
            part["members"].update(c["members"])
            part["builders"].update(tuple(b) for b in c["builders"])
    main_ref = f"tribonacci@{version}"
    release = scan["os"]["version"]
    components = []
    for (source, source_version), part in sorted(parts.items()):
        spdx = " AND ".join(f"({x})" if len(part["spdx"]) > 1 else x for x in part["spdx"])
        components.append({
            "type": "library",
            "bom-ref": purl(source, source_version, release),
            "name": source,
            "version": source_version,
            "description": "; ".join(part["names"]) + ", linked statically",
            "scope": "required",
            "licenses": [{"expression": spdx}],
            "purl": purl(source, source_version, release),
            # A cross toolchain's package that built this source into what was linked.
            "properties": [{"name": "tribonacci:built-by", "value": purl(*b, release)}
                           for b in sorted(part["builders"])]
                          + [{"name": "tribonacci:linked-member", "value": m}
                             for m in sorted(part["members"])],
        })
    # The Debian release the components are of, as scanners that match Debian packages read it.
    system = {
        "type": "operating-system",
        "bom-ref": f"os:{scan['os']['id']}@{release}",
        "name": scan["os"]["id"],
        "version": release,
        "description": scan["os"]["name"] + ", whose packages were linked in",
    }
    when = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
    bom = {
        "$schema": "http://cyclonedx.org/schema/bom-1.5.schema.json",
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        "serialNumber": uuid.uuid5(uuid.NAMESPACE_URL, f"{artifact}#{digest}").urn,
        "version": 1,
        "metadata": {
            "timestamp": when.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "component": {
                "type": "application",
                "bom-ref": main_ref,
                "name": "tribonacci",
                "version": version,
                "description": f"the program in {artifact}, linked statically",
                "licenses": [{"license": {"id": "MIT"}}],
                "hashes": [{"alg": "SHA-256", "content": digest}],
                "externalReferences": provenance(artifact, version),
            },
            "properties": [{"name": "tribonacci:artifact", "value": artifact}],
        },
        "components": components + [system],
        "dependencies": [{"ref": main_ref, "dependsOn": [c["bom-ref"] for c in components]}]
                        + [{"ref": c["bom-ref"], "dependsOn": []} for c in components + [system]],
    }
    return json.dumps(bom, indent=2, ensure_ascii=True) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for name in ("scan", "artifact", "program", "version", "epoch", "output"):
        parser.add_argument(f"--{name}", required=True)
    args = parser.parse_args()
    if not args.epoch.isdigit():
        parser.error("--epoch takes seconds since 1970")
    with open(args.scan, encoding="utf-8") as f:
        scan = json.load(f)
    with open(args.program, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(sbom(scan, args.artifact, digest, args.version, args.epoch))
    return 0


if __name__ == "__main__":
    sys.exit(main())
