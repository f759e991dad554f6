// A headless run of the program off the page's thread, so that the game shown goes on
// at its pace while a clip is made. The page posts the program (its script's text and
// its compiled WebAssembly module, as loading.js keeps them), the run's arguments and
// its input files; the worker posts back the output file's bytes and the run's stderr,
// or why it failed.
"use strict";
onmessage = async ({ data: { source, program, args, inputs, output } }) => {
  try {
    importScripts(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
    const errors = [];
    const run = await createZwirbel({
      arguments: args,
      print: () => {},
      printErr: text => errors.push(text),
      onEnded: () => {},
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
    const bytes = run.FS.readFile(output);
    postMessage({ bytes, errors }, [bytes.buffer]);
  } catch (error) {
    postMessage({ failed: String(error && error.message || error), short: error instanceof RangeError });
  }
};
