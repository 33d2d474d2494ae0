// Runs paste's insert scripts against a stand-in page and prints, as JSON on standard output,
// per file, each editing command the script gave: [command, HTML]. A script that does not run
// gives ["error", message]. Usage: node insert_scripts.js FILE...
'use strict';
const fs = require('fs');
const out = {};
for (const path of process.argv.slice(2)) {
  const commands = [];
  const record = (command, ui, html) => commands.push([command, html]);
  const document = { execCommand: record };
  const tinymce = { activeEditor: { execCommand: record } };
  try {
    new Function('document', 'tinymce', fs.readFileSync(path, 'utf8'))(document, tinymce);
  } catch (error) {
    commands.push(['error', String(error)]);
  }
  out[path] = commands;
}
console.log(JSON.stringify(out));
