// NC interpreter: NC programs into elementary moves.
// The library is built from the first module on; this file keeps the target whole until then.
