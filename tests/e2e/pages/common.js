// Shared by the local test pages: the plan from the loopback harness and reporting back to it.
const harness = "http://127.0.0.1:47611";

async function plan() {
  return (await fetch(harness + "/plan", { cache: "no-store" })).json();
}

function report(page, data) {
  return fetch(harness + "/report", { method: "POST", body: JSON.stringify({ page, ...data }) });
}

// Runs the calls one after another; each result is { command, ok, value } or { command, ok, error }.
async function runCalls(calls) {
  const results = [];
  for (const [command, args] of calls) {
    try {
      results.push({ command, ok: true, value: await window.yfNative.call(command, args) });
    } catch (error) {
      results.push({ command, ok: false, error });
    }
  }
  return results;
}
