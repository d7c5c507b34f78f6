// The traced path as a small NC program: it declares the tool's current position, moves above
// the first point in rapid traverse, feeds down and along every stroke, lifts between strokes
// and returns to the declared position. Numbers are integers in least increments.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "view/pick.h"

// The program of the first records of `points` with their pen bytes (`pens` as long as
// `points`): `startChar` opens and closes it unless it is a blank, `unitsPerMm` least increments
// a millimetre, `controlZ` the tool's current height. Lines end in LF. Empty without records.
std::string view_trace_nc_text(std::span<const TracePoint> points, std::span<const uint8_t> pens, char startChar,
                               int32_t unitsPerMm, double controlZ);

// Writes that program to `path`: a new file beside it, renamed over it only when complete, so a
// failed write leaves an older file whole. Returns kFileOk (platform/file_io.h), the failure
// code, or 0 without writing anything when there are no records.
int view_write_trace_nc(const std::string& path, std::span<const TracePoint> points, std::span<const uint8_t> pens,
                        char startChar, int32_t unitsPerMm, double controlZ);
