// The replay reader, as a race meets a ghost file (an opponent's comes from a server): the
// bytes read as a run or are refused; a run that reads is walked by the ghost player over its
// whole time, and one that writes again must read back to the same bytes.

#include "FuzzSupport.h"

#include "replay/RepPlayer.h"
#include "replay/TurveloRepObj.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLog();
    TURVELO::CTurveloRepObj run;
    std::string error;
    if (!run.parse(data, size, error))
        return 0;

    std::vector<uint8_t> bytes;
    if (run.serialize(bytes, error))
    {
        TURVELO::CTurveloRepObj again;
        std::vector<uint8_t> bytesAgain;
        if (!again.parse(bytes.data(), bytes.size(), error) || !again.serialize(bytesAgain, error) ||
            bytesAgain != bytes)
            __builtin_trap();
    }

    const float duration = run.getDuration();
    CRepPlayer player(std::move(run), nullptr);
    for (int step = 0; step <= 64; ++step)
        player.updateRepFrame(duration * static_cast<float>(step) / 60.0f - 1.0f);
    return 0;
}
