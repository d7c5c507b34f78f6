// Display and interaction: projection, drawing and mouse interaction.
// The library is built from the first module on; this file keeps the target whole until then.
