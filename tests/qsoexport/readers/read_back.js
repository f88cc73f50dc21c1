// Reads an ADI export with an independent ADIF reader from npm and checks
// that every value the reader keeps comes back exactly as written.
//
//   node read_back.js READER FILE.adi EXPECTED.json
//
// READER is "adif-parser-ts" or "tcadif". EXPECTED.json holds
// {"header": [[name, value], ...], "records": [[[name, value], ...], ...]}
// with the names as the ADI file has them. The file is read as bytes: each
// byte becomes one character (latin1), so that the declared lengths, which
// count bytes, frame the values; each value read is turned back into its
// bytes and decoded as UTF-8 before the comparison.
'use strict';

const fs = require('fs');
const path = require('path');

const [reader, file, expectedFile] = process.argv.slice(2);
const modules = path.join(__dirname, 'node_modules');
const text = fs.readFileSync(file).toString('latin1');
const expected = JSON.parse(fs.readFileSync(expectedFile, 'utf8'));
const asUtf8 = (v) => Buffer.from(v, 'latin1').toString('utf8');

let failures = 0;
const fail = (what) => {
    if (++failures <= 20) console.error(what);
};

function compareRecord(i, got, want, sameValue) {
    const seen = new Set();
    for (const [name, value] of want) {
        seen.add(name);
        if (!(name in got)) {
            fail(`record ${i}: ${name} missing (want ${JSON.stringify(value)})`);
        } else if (!sameValue(name, got[name], value)) {
            fail(`record ${i}: ${name} is ${JSON.stringify(got[name])}, want ${JSON.stringify(value)}`);
        }
    }
    for (const name of Object.keys(got)) {
        if (!seen.has(name)) fail(`record ${i}: ${name} was not written (${JSON.stringify(got[name])})`);
    }
}

if (reader === 'adif-parser-ts') {
    const { AdifParser } = require(path.join(modules, 'adif-parser-ts'));
    const parsed = AdifParser.parseAdi(text);
    const header = {};
    for (const [k, v] of Object.entries(parsed.header || {})) if (k !== 'text') header[k.toUpperCase()] = asUtf8(v);
    compareRecord('header', header, expected.header, (n, a, b) => a === b);
    const records = parsed.records || [];
    if (records.length !== expected.records.length)
        fail(`${records.length} records read, ${expected.records.length} written`);
    records.forEach((r, i) => {
        const got = {};
        for (const [k, v] of Object.entries(r)) got[k.toUpperCase()] = asUtf8(v);
        if (i < expected.records.length) compareRecord(i, got, expected.records[i], (n, a, b) => a === b);
    });
} else if (reader === 'tcadif') {
    const { ADIF } = require(path.join(modules, 'tcadif'));
    // tcadif checks every field against the standard's data types and
    // enumerations and throws at the first it refuses; it keeps the standard
    // fields only (no APP_ fields) and upper-cases the values of these:
    const upperCased = new Set(['BAND', 'CALL', 'GRIDSQUARE', 'MODE', 'OPERATOR', 'QSL_RCVD', 'QSL_SENT']);
    let parsed;
    try {
        parsed = ADIF.parse(text).toObject();
    } catch (e) {
        fail(`tcadif refused the file: ${e.message} ${JSON.stringify(e.field ?? '')} ${JSON.stringify(e.value ?? '')}`);
        process.exit(1);
    }
    const records = parsed.qsos || [];
    if (records.length !== expected.records.length)
        fail(`${records.length} records read, ${expected.records.length} written`);
    records.forEach((r, i) => {
        const got = {};
        for (const [k, v] of Object.entries(r)) got[k] = asUtf8(v);
        const want = expected.records[i].filter(([name]) => !name.startsWith('APP_'));
        compareRecord(i, got, want, (n, a, b) => a === b || (upperCased.has(n) && a === b.toUpperCase()));
    });
} else {
    fail(`unknown reader ${reader}`);
}

if (failures > 0) {
    console.error(`${failures} differences`);
    process.exit(1);
}
console.log(`${reader}: ${expected.records.length} records, every value as written`);
