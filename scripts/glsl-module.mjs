// glsl-module.mjs - the looks' shaders of src/picture/glsl/ as a module for the page
// (looks-glsl.mjs, which web/gl_looks.mjs imports): one export a file, named as the file in
// camel case (glow_rows.glsl: glowRows), without its #version line, as the window's build has
// them (cmake/glsl_header.cmake).
// Usage: node scripts/glsl-module.mjs FILE.glsl... > looks-glsl.mjs
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';

const lines = ['// Made by scripts/glsl-module.mjs from src/picture/glsl/*.glsl: edit those.'];
for (const file of process.argv.slice(2)) {
    const name = basename(file, '.glsl').replace(/_(.)/g, (_, letter) => letter.toUpperCase());
    lines.push(`export const ${name} = ${JSON.stringify(readFileSync(file, 'utf8'))};`);
}
console.log(lines.join('\n'));
