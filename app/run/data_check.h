// The data check of the current NC program as the shell runs it (the fitting of a work to a
// program and the report command VerificationReport rest on it), and command VerificationReport: the check, then its
// alarm shown or logged, or the verification report written and opened.
#pragma once
#include <cstdint>

struct App;

// Runs the check of the current program into App::check with the used-code marking on. Returns
// 1 when it ran (its alarm in nc.nc_alarm), 0 when the program did not open (told, and a batch
// step fails).
int app_data_check(App& app);

// The control point and the origin in use return to where the checked program starts.
void app_check_restore_start(App& app);

// Shows or logs the NC alarm of the check, as the unattended levels want it, and fails a batch
// step with the NC alarm exit.
void app_tell_check_alarm(App& app, bool log);

// Command VerificationReport; lParam 1 leaves the report closed.
int64_t app_verify_report_command(App& app, int64_t lParam);
