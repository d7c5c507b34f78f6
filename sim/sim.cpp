// Cutting simulation: run drivers, cutting kernel and worker pool.
// The library is built from the first module on; this file keeps the target whole until then.
