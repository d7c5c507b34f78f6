// Outputs and external links: reports, sounds, plug-ins, editors, synchronisation.
// The library is built from the first module on; this file keeps the target whole until then.
