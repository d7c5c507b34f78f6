// velmor-inspect cutdata: a binary cut-data file printed as the text cut-data lines of its steps.
#include <cstdio>
#include <string_view>
#include <vector>

#include "links/opt_output.h"
#include "platform/file_io.h"
#include "tools/inspect.h"

int inspect_cutdata(int argc, char** argv)
{
    if (argc != 3) return 2;
    std::vector<uint8_t> bytes;
    if (file_read_all(argv[2], uint64_t(1) << 32, bytes) != kFileOk) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    OptVec head{};
    std::vector<CutDataRecord> records;
    const bool whole = out_read_cutdata(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), head, records);
    // The records carry no step number: steps are counted along records of one line and motion.
    int32_t step = 0;
    const CutDataRecord* before = nullptr;
    for (const CutDataRecord& r : records) {
        step = before && before->line == r.line && before->motion == r.motion ? step + 1 : 1;
        before = &r;
        OptStep s;
        s.motion = r.motion;
        s.feed = r.feed;
        s.blockLine = r.line;
        s.point = {double(r.x), double(r.y), double(r.z)};
        s.cutClass = r.cutClass <= 3 ? r.cutClass : -1;
        s.area = double(r.load);
        const std::string line = out_cutdata_text_line(s, step, r.outputFeed);
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    if (!whole) {
        std::fprintf(stderr, "%s ends inside a record\n", argv[2]);
        return 1;
    }
    return 0;
}
