// A headless run of the program off the page's thread, so that the page goes on at its
// pace while a clip is made or a replay is studied. The page posts the program (its
// script's text and its compiled WebAssembly module, as loading.js keeps them), the
// run's arguments, its input files and the output file it wants, if any; the worker
// posts back the run's exit code, what it replayed (the difficulty of its last game and
// the name typed, as zw_replay_facts gives them), its stderr and the output's bytes, or
// why it failed.
"use strict";
onmessage = async ({ data: { source, program, args, inputs, output } }) => {
  try {
    importScripts(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
    const ended = { exitCode: 70, facts: "0\n" };
    const errors = [];
    const run = await createZwirbel({
      arguments: args,
      print: () => {},
      printErr: text => errors.push(text),
      onEnded(code) {
        ended.exitCode = code;
        ended.facts = this.UTF8ToString(this._zw_replay_facts());
      },
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(program, imports).then(instance => receive(instance, program));
        return {};
      },
      preRun: [run => {
        for (const [path, bytes] of Object.entries(inputs)) {
          run.FS.mkdirTree(path.replace(/\/[^/]*$/, ""));
          run.FS.writeFile(path, bytes);
        }
      }],
    });
    const bytes = output ? run.FS.readFile(output) : null;
    postMessage({ ...ended, errors, bytes }, bytes ? [bytes.buffer] : []);
  } catch (error) {
    postMessage({ failed: String(error && error.message || error), short: error instanceof RangeError });
  }
};
