// Validates a glTF file with the glTF validator and prints its report as JSON on
// standard output: node validate_gltf.js FILE. Exit status 0 when the report holds no
// error, 1 when it does, 2 when the file cannot be read or the validator fails.
"use strict";
const fs = require("fs");
const path = require("path");
const validator = require(path.join(__dirname, "node_modules", "gltf-validator"));

const file = process.argv[2];
let bytes;
try {
  bytes = new Uint8Array(fs.readFileSync(file));
} catch (e) {
  console.error(`${file}: ${e.message}`);
  process.exit(2);
}
validator
  .validateBytes(bytes, { maxIssues: 100 })
  .then((report) => {
    console.log(JSON.stringify(report, null, 1));
    process.exit(report.issues.numErrors === 0 ? 0 : 1);
  })
  .catch((e) => {
    console.error(`${file}: the validator failed: ${e}`);
    process.exit(2);
  });
