// Loading the program once per page: zwirbel.js and zwirbel.wasm fetched side by
// side, the share of their bytes loaded said as it grows, the wasm compiled while
// it streams in. Every run of the page (a new start) is then made from the same
// compiled program, fetching nothing, and so is a headless run in a worker (a clip, the
// study of a replay).

// Fetches `file`, counting its bytes into `count` as they arrive; the response
// keeps the type the program needs.
async function countedResponse(file, type, count) {
  const response = await fetch(file);
  if (!response.ok) throw new Error(`${file}: ${response.status} ${response.statusText}`);
  const reader = response.body.getReader();
  const body = new ReadableStream({
    async pull(controller) {
      const { done, value } = await reader.read();
      if (done) {
        controller.close();
        return;
      }
      count(value.length);
      controller.enqueue(value);
    },
  });
  return new Response(body, { headers: { "Content-Type": type } });
}

// Loads the program, whose two files hold `bytes` in all (as the site was built),
// calling progress(share) from 0 to 1 as they come; then createZwirbel(options)
// makes a run of it.
export async function loadProgram(bytes, progress) {
  let loaded = 0;
  const count = length => {
    loaded += length;
    progress(Math.min(1, loaded / bytes));
  };
  const [source, program] = await Promise.all([
    countedResponse("zwirbel.js", "text/javascript", count).then(response => response.text()),
    countedResponse("zwirbel.wasm", "application/wasm", count).then(response => WebAssembly.compileStreaming(response)),
  ]);
  const script = document.createElement("script");
  script.textContent = source;
  document.head.append(script);
  const create = globalThis.createZwirbel;
  // The options become the run's module, as they are.
  globalThis.createZwirbel = options => new Promise((resolve, reject) => {
    options.instantiateWasm = (imports, receive) => {
      WebAssembly.instantiate(program, imports).then(instance => receive(instance, program), reject);
      return {};
    };
    create(options).then(resolve, reject);
  });
  // A headless run with `args` in a worker (headless_worker.js), its input files given
  // as { path: bytes }; resolves to { exitCode, facts, errors, bytes }: its exit code,
  // what it replayed (zw_replay_facts), its stderr and the bytes of `output` (null
  // without one).
  globalThis.runZwirbelInWorker = (args, inputs, output) => new Promise((resolve, reject) => {
    const worker = new Worker("headless_worker.js");
    const finish = () => worker.terminate();
    worker.onmessage = ({ data }) => {
      finish();
      if (data.failed) reject(data.short ? new RangeError(data.failed) : new Error(data.failed));
      else resolve(data);
    };
    worker.onerror = event => {
      finish();
      event.preventDefault();
      reject(new Error(event.message || "the worker failed"));
    };
    worker.postMessage({ source, program, args, inputs, output });
  });
}
