// Formats value x code pairs with the two reference formatters, for the host's
// differential test: reads a JSON array of [value, code, date1904] from the file named
// first, writes a JSON array of [numfmt, ssf] to the file named second.
'use strict';
const fs = require('fs');
const path = require('path');
const ssf = require('ssf');
// numfmt's package names a CommonJS entry it does not ship; its file is loaded directly.
const numfmt = require(path.join(__dirname, 'node_modules', 'numfmt', 'dist', 'index.js'));

const [input, output] = process.argv.slice(2);
const cases = JSON.parse(fs.readFileSync(input, 'utf8'));
const options = { locale: 'en-US', dateErrorNumber: false, throws: false, invalid: '<invalid>' };

function run(f) {
  try {
    return String(f());
  } catch (e) {
    return '<error>';
  }
}

const results = cases.map(([value, code, date1904]) => {
  // numfmt counts from 1900 only: a 1904 serial is 1462 days later in its count.
  const shifted = date1904 && numfmt.isDateFormat(code) ? value + 1462 : value;
  return [
    run(() => numfmt.format(code, shifted, options)),
    run(() => ssf.format(code, value, { date1904: !!date1904 })),
  ];
});
fs.writeFileSync(output, JSON.stringify(results));
