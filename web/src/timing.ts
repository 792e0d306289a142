// How long each step of the page takes, recorded as performance measures
// ("torvane:open" and so on) that the page's benchmark reads.
export async function timed<T>(step: string, work: () => Promise<T> | T): Promise<T> {
  const start = performance.now();
  try {
    return await work();
  } finally {
    performance.measure(`torvane:${step}`, { start });
  }
}
