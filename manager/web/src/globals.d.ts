// Style sheets are bundled by esbuild.
declare module '*.css';
// Set by the test build's bundle (build.mjs --test-hooks).
declare const QZ_TEST_HOOKS: boolean;
