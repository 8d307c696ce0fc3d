#!/usr/bin/env node
// check-sbom - validates CycloneDX 1.5 JSON bills of materials against the schema, strictly,
// and checks that a scanner can place each runtime component: its Package URL parses (with a
// Package URL library) as pkg:deb/debian/<name>@<version>?arch=source&distro=debian-<N>, N
// the Debian release of the bill's one operating-system component.
//
// Usage: NODE_PATH=<node_modules of scripts/package.json, as npm ci installs it> \
//        node scripts/check-sbom.cjs FILE...
// Prints each file's verdict; exits 1 if any is wrong.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
'use strict';
const fs = require('fs');
const { Spec, Validation } = require('@cyclonedx/cyclonedx-library');
const { PackageURL } = require('packageurl-js');

// Returns what is wrong with the components of BOM, a parsed bill of materials, for a scanner.
function placement(bom) {
  const problems = [];
  const systems = bom.components.filter((c) => c.type === 'operating-system');
  if (systems.length !== 1 || systems[0].name !== 'debian' || !/^\d+$/.test(systems[0].version)) {
    return [`not one operating-system component "debian" with a major version: ${JSON.stringify(systems)}`];
  }
  const distro = `debian-${systems[0].version}`;
  for (const c of bom.components.filter((c) => c.type === 'library')) {
    let purl;
    try {
      purl = PackageURL.fromString(c.purl);
    } catch (error) {
      problems.push(`${c.name}: ${c.purl} does not parse: ${error.message}`);
      continue;
    }
    const want = { type: 'deb', namespace: 'debian', name: c.name, version: c.version };
    for (const [part, value] of Object.entries(want)) {
      if (purl[part] !== value) problems.push(`${c.name}: its purl's ${part} is ${purl[part]}, not ${value}`);
    }
    const qualifiers = JSON.stringify(purl.qualifiers);
    if (qualifiers !== JSON.stringify({ arch: 'source', distro })) {
      problems.push(`${c.name}: its purl's qualifiers are ${qualifiers}, not arch=source&distro=${distro}`);
    }
  }
  return problems;
}

// Checks each of FILES; returns the exit status.
async function main(files) {
  const validator = new Validation.JsonStrictValidator(Spec.Version.v1dot5);
  let failed = false;
  for (const file of files) {
    const text = fs.readFileSync(file, 'utf8');
    const errors = await validator.validate(text);  // null: valid
    const problems = errors === null ? placement(JSON.parse(text)) : [];
    if (errors !== null) {
      console.error(`sbom: ${file}: invalid CycloneDX 1.5:\n${JSON.stringify(errors, null, 2)}`);
      failed = true;
    } else if (problems.length > 0) {
      console.error(`sbom: ${file}: a scanner cannot place its components:\n  ${problems.join('\n  ')}`);
      failed = true;
    } else {
      console.log(`sbom: ${file}: valid CycloneDX 1.5, every purl of ${placementRelease(text)}`);
    }
  }
  return failed ? 1 : 0;
}

// Returns the Debian release of the bill TEXT, for the verdict.
function placementRelease(text) {
  const system = JSON.parse(text).components.find((c) => c.type === 'operating-system');
  return `debian-${system.version}`;
}

main(process.argv.slice(2)).then((status) => process.exit(status), (error) => {
  console.error(`sbom: ${error}`);
  process.exit(2);
});
