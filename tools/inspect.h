// Subcommands of velmor-inspect. Each takes the whole argument vector (argv[1] is its name) and
// returns the process exit code: 0 on success, 1 when the input could not be read, 2 for a
// usage error.
#pragma once

int inspect_settings(int argc, char** argv);
int inspect_work(int argc, char** argv);
int inspect_ctl(int argc, char** argv);
int inspect_cmdline(int argc, char** argv);
int inspect_ttl(int argc, char** argv);
int inspect_mtl(int argc, char** argv);
int inspect_ctc(int argc, char** argv);
int inspect_tool(int argc, char** argv);
int inspect_nc(int argc, char** argv);
