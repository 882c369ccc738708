// ESLint's settings for the JavaScript of the web page and of the browser tests, run from the
// top of the tree by scripts/ci-checks.sh style:
//   tools/lint/node_modules/.bin/eslint --config tools/lint/eslint.config.mjs
import js from '@eslint/js';
import globals from 'globals';

export default [
    js.configs.recommended,
    {
        // const { name, ...options } = device: a copy without the name, which is not unused.
        rules: { 'no-unused-vars': ['error', { ignoreRestSiblings: true }] },
    },
    {
        // The page's modules run in the browser's window.
        files: ['web/*.mjs'],
        languageOptions: { globals: globals.browser },
    },
    {
        // The sound's processor runs in the AudioWorklet's scope (not among the globals' sets).
        files: ['web/sound-worklet.js'],
        languageOptions: {
            globals: Object.fromEntries(['AudioWorkletProcessor', 'registerProcessor', 'sampleRate',
                'currentFrame', 'currentTime'].map((name) => [name, 'readonly'])),
        },
    },
    {
        // The service worker (which names the `site` that scripts/build-web.sh puts before it).
        files: ['web/service-worker.js'],
        languageOptions: { globals: globals.serviceworker },
    },
    {
        // The tests and the scripts run in node; the functions they hand to the page
        // (page.evaluate) run in the page's window.
        files: ['tests/browser/*.mjs', 'scripts/*.mjs'],
        languageOptions: { globals: { ...globals.node, ...globals.browser } },
    },
];
