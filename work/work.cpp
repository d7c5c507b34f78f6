// Work model: the height grid of the stock, its operations and work files.
// The library is built from the first module on; this file keeps the target whole until then.
