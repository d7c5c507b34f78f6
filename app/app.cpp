// Application shell: start-up, main window, commands and dialogs.
// The library is built from the first module on; this file keeps the target whole until then.
