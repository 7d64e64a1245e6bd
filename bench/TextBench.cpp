// Labels that show a changing number every frame (coins, distance, time).

#include "base/Ref.h"
#include "node/Label.h"
#include "render/Renderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{

/// setString with a new "%d" number each call: decoding, glyph look-up and layout.
void BM_LabelSetChangingNumber(benchmark::State& state)
{
    eng::Label* label = eng::Label::create("0", "", 24.0f);
    label->retain();
    eng::ReleasePool::getInstance()->drain();
    char text[16];
    int value = 0;
    for (auto _ : state)
    {
        std::snprintf(text, sizeof(text), "%d", 100000 + (value++ % 900000));
        label->setString(text);
        benchmark::DoNotOptimize(label->getContentSize());
    }
    state.SetItemsProcessed(state.iterations());
    label->release();
}
BENCHMARK(BM_LabelSetChangingNumber);

/// setString with the text the label already shows: must cost next to nothing.
void BM_LabelSetSameText(benchmark::State& state)
{
    eng::Label* label = eng::Label::create("00:00", "", 24.0f);
    label->retain();
    eng::ReleasePool::getInstance()->drain();
    const std::string text = "00:00";
    for (auto _ : state)
    {
        label->setString(text);
        benchmark::DoNotOptimize(label->getLayoutCount());
    }
    label->release();
}
BENCHMARK(BM_LabelSetSameText);

} // namespace
