#include "base/Ref.h"
#include "node/Node.h"
#include "node/Sprite.h"
#include "render/NullRenderer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

using namespace eng;

/// One frame of `sprites` sprites spread over `textures` textures, drawn in an order that
/// switches texture every `run` sprites; the null renderer does the batching and counts.
void frameOfSprites(benchmark::State& state)
{
    const int sprites = static_cast<int>(state.range(0));
    const int textures = static_cast<int>(state.range(1));
    const int run = static_cast<int>(state.range(2));
    std::vector<Texture2D*> pictures;
    for (int i = 0; i < textures; ++i)
    {
        Texture2D* texture = Texture2D::createWithPixels(std::vector<uint8_t>(16 * 16 * 4, 255), 16, 16);
        texture->retain();
        pictures.push_back(texture);
    }
    Node* root = Node::create();
    root->retain();
    for (int i = 0; i < sprites; ++i)
    {
        Sprite* sprite = Sprite::createWithTexture(pictures[static_cast<size_t>((i / run) % textures)]);
        sprite->setPosition(static_cast<float>(i % 40) * 24.0f, static_cast<float>(i / 40) * 24.0f);
        sprite->setRotation(static_cast<float>(i % 360));
        root->addChild(sprite);
    }
    ReleasePool::getInstance()->drain();

    NullRenderer renderer;
    renderer.setRecordVertices(false);
    renderer.setProjection(Rect(0, 0, 960, 640), Rect(0, 0, 960, 640), Size(960, 640));
    for (auto _ : state)
    {
        renderer.beginFrame(Color4F{});
        root->visit(renderer, AffineTransform::identity());
        renderer.endFrame();
    }
    state.counters["drawCalls"] = static_cast<double>(renderer.getLastFrameStats().drawCalls);
    state.SetItemsProcessed(state.iterations() * sprites);

    root->release();
    for (Texture2D* texture : pictures)
    {
        texture->release();
    }
}

BENCHMARK(frameOfSprites)
    ->ArgNames({"sprites", "textures", "run"})
    ->Args({500, 1, 1})  // one batch
    ->Args({500, 4, 50}) // a few batches
    ->Args({500, 4, 1}); // a flush for every sprite

} // namespace
