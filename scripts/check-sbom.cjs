#!/usr/bin/env node
// check-sbom - validates CycloneDX 1.5 JSON bills of materials against the schema, strictly.
//
// Usage: NODE_PATH=<node_modules of scripts/package.json, as npm ci installs it> \
//        node scripts/check-sbom.cjs FILE...
// Prints each file's verdict; exits 1 if any is invalid.
//
// SPDX-FileCopyrightText: 2026 the tribonacci authors
// SPDX-License-Identifier: MIT
'use strict';
const fs = require('fs');
const { Spec, Validation } = require('@cyclonedx/cyclonedx-library');

// Validates each of FILES; returns the exit status.
async function main(files) {
  const validator = new Validation.JsonStrictValidator(Spec.Version.v1dot5);
  let failed = false;
  for (const file of files) {
    const errors = await validator.validate(fs.readFileSync(file, 'utf8'));  // null: valid
    if (errors === null) {
      console.log(`sbom: ${file}: valid CycloneDX 1.5`);
    } else {
      console.error(`sbom: ${file}: invalid CycloneDX 1.5:\n${JSON.stringify(errors, null, 2)}`);
      failed = true;
    }
  }
  return failed ? 1 : 0;
}

main(process.argv.slice(2)).then((status) => process.exit(status), (error) => {
  console.error(`sbom: ${error}`);
  process.exit(2);
});
