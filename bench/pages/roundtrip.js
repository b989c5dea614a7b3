// Times awaited round trips inside the page and reports them to the benchmark's loopback server.
// Shared by the client's bench page and the bare baseline page, so both are measured alike.
const roundTripReport = "http://127.0.0.1:47611/report";
const roundTripStart = "http://127.0.0.1:47611/start";

// callOnce() starts one round trip and returns its promise. After `warmup` calls, `batches` times:
// `iterations` calls one after another, each awaited before the next; the time of a batch is
// taken with performance.now() around the whole batch (its resolution is too coarse for one call).
async function measureRoundTrips(kind, callOnce, { warmup = 200, iterations = 2000, batches = 3 } = {}) {
  const result = { kind, warmup, iterations, batches: [] };
  try {
    result.sample = await callOnce();
    for (let i = 0; i < warmup; i++) await callOnce();
    // The benchmark counts the CPU time of the process tree from here to the report.
    await fetch(roundTripStart, { method: "POST", body: kind });
    for (let b = 0; b < batches; b++) {
      const start = performance.now();
      for (let i = 0; i < iterations; i++) await callOnce();
      result.batches.push((performance.now() - start) / iterations);
    }
  } catch (error) {
    result.error = String(error);
  }
  await fetch(roundTripReport, { method: "POST", body: JSON.stringify(result) });
}
